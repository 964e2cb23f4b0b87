// KX_Set_Clients: the customer register with its contact persons. The
// request's state lives in one ClientsRequest made per request.
#pragma once
#include <string>

#include "KX_Global.h"

struct Customer {
    int CustomerID = 0, CountryGroup = 0;
    std::string Company, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, Cellphonenumber, Name,
        WWWAddress, Department, Title, Path;
};

struct CustomerContact {
    int ContactID = 0;
    std::string FName, LName, Title, Address, Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber, Email;
};

struct ClientsRequest {
    std::string action, searchVar;
    int fromProject = 0, customerId = 0, contactId = 0;
    bool autoTitle = false;  // the setting AutoTitle_on is "1"
    bool posted = false;
    Customer customer;
    CustomerContact contact;
    std::string message;  // ErrorMsg, printed quoted
};

// Word numbers of the program.
inline constexpr unsigned kWordAddContact = 14, kWordNew = 15, kWordHasProjects = 22, kWordHasContacts = 47,
                          kWordDeleteContact = 61, kWordHasInvoices = 67, kWordHasBases = 68, kWordName = 69,
                          kWordNameTaken = 70, kWordPath = 71, kWordPathTaken = 74;

// 0 saved; 1 the key or the update failed; 2 the insert failed; 3 refused.
int storeCustomer(ClientsRequest& req);
// 0 saved; 1 the key read failed; 2 the insert failed; 3 the update failed
// (or the customer or contact does not exist).
int storeCustomerContact(ClientsRequest& req);
// 0 deleted; 1 refused or failed (the message says which).
int removeCustomer(ClientsRequest& req);
int removeCustomerContact(ClientsRequest& req);

void loadCustomer(ClientsRequest& req);
void loadCustomerContact(ClientsRequest& req);
// False when the export file could not be opened.
bool exportCustomers(ClientsRequest& req);
void printCustomerPage(ClientsRequest& req, const std::string& fileName);
