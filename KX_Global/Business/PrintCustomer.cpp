// The customer of printed documents (see PrintCustomer.h).
#include "PrintCustomer.h"

#include "Db.h"

int loadPrintCustomer(int customerId, PrintCustomer& c, std::string& failedStatement) {
    Sql q = sqlf("SELECT CustomerID, Title, Company, Name, Address, VisitAddress, City, Zipcode, Country, Phonenumber, "
                 "Fax, Cellphonenumber, WWWAddress, Department FROM KX_Customers WHERE CustomerID = ?",
                 customerId);
    bool found = false;
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        if (found) return;
        found = true;
        c.CustomerID = row.integer(1);
        c.Title = row.text(2, 50);
        c.Company = row.text(3, 75);
        c.Name = row.text(4, 75);
        c.Address = row.text(5, 100);
        c.VisitAddress = row.text(6, 100);
        c.City = row.text(7, 50);
        c.Zipcode = row.text(8, 20);
        c.Country = row.text(9, 50);
        c.Phonenumber = row.text(10, 25);
        c.Fax = row.text(11, 25);
        c.Cellphonenumber = row.text(12, 25);
        c.WWWAddress = row.text(13, 150);
        c.Department = row.text(14, 100);
    });
    if (!r.done()) {
        failedStatement = q.logText();
        return -1;
    }
    return found ? 0 : 1;
}
