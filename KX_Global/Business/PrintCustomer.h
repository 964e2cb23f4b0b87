// The customer values that printed invoices and offers show, shared by the
// invoice page printer and the print layout pages.
#pragma once
#include <string>

struct PrintCustomer {
    int CustomerID = 0;
    std::string Title;            // up to 50
    std::string Company;          // up to 75
    std::string Name;             // up to 75
    std::string Address;          // up to 100
    std::string VisitAddress;     // up to 100
    std::string City;             // up to 50
    std::string Zipcode;          // up to 20
    std::string Country;          // up to 50
    std::string Phonenumber;      // up to 25
    std::string Fax;              // up to 25
    std::string Cellphonenumber;  // up to 25
    std::string WWWAddress;       // up to 150
    std::string Department;       // up to 100
};

// Reads the KX_Customers row. 0 read, 1 no such customer, -1 failure
// (failedStatement receives the statement).
int loadPrintCustomer(int customerId, PrintCustomer& customer, std::string& failedStatement);
