// Stale-save cases (see StaleForms.h): the customer and supplier cards and
// their contact persons. Each case has rows of its own; the first save
// changes the city, the stale one the phone number, so the check shows
// which save's form was stored whole.
#include "StaleForms.h"

namespace stale {

std::vector<StaleForm> registerForms() {
    return {
        {.row = "KX_Set_Clients|Action|SaveCustomer",
         .user = "leader",
         .page = "KX_Set_Clients.exe?Action=GetCustomer&CustomerID=9101",
         .first = {{"City", "Uppsala"}},
         .second = {{"Phonenumber", "08-222"}},
         .check = "SELECT City || '/' || Phonenumber FROM KX_Customers WHERE CustomerID = 9101",
         .kept = "Uppsala/08-111",
         .secondKept = "Lund/08-222",
         .setupSql = "INSERT INTO KX_Customers (CustomerID, Company, City, Phonenumber, CountryGroup) "
                     "VALUES (9101, 'Stale Customer AB', 'Lund', '08-111', 0);"},
        {.row = "KX_Set_Clients|Action|SaveContact",
         .user = "leader",
         .page = "KX_Set_Clients.exe?Action=AddContact&CustomerID=9102&ContactID=1",
         .first = {{"City", "Uppsala"}},
         .second = {{"Phonenumber", "08-222"}},
         .check = "SELECT City || '/' || Phonenumber FROM KX_Customer_Contacts WHERE CustomerID = 9102 AND ContactID = 1",
         .kept = "Uppsala/08-111",
         .secondKept = "Lund/08-222",
         .setupSql = "INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES (9102, 'Stale Contacts AB', 0);"
                     "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName, City, Phonenumber) "
                     "VALUES (9102, 1, 'Stina', 'Stale', 'Lund', '08-111');"},
        {.row = "KX_Set_Suppliers|Action|SaveDeliverer",
         .user = "leader",
         .page = "KX_Set_Suppliers.exe?Action=GetDeliverer&DelivID=9101",
         .first = {{"City", "Uppsala"}},
         .second = {{"Phonenumber", "08-222"}},
         .check = "SELECT City || '/' || Phonenumber FROM KX_Deliverers WHERE DelivID = 9101",
         .kept = "Uppsala/08-111",
         .secondKept = "Lund/08-222",
         .setupSql = "INSERT INTO KX_Deliverers (DelivID, DelivName, City, Phonenumber) "
                     "VALUES (9101, 'Stale Supplies AB', 'Lund', '08-111');"},
        {.row = "KX_Set_Suppliers|Action|SaveContact",
         .user = "leader",
         .page = "KX_Set_Suppliers.exe?Action=AddContact&DelivID=9102&ContactID=1",
         .first = {{"City", "Uppsala"}},
         .second = {{"Phonenumber", "08-222"}},
         .check = "SELECT City || '/' || Phonenumber FROM KX_Deliverer_Contacts WHERE DelivID = 9102 AND ContactID = 1",
         .kept = "Uppsala/08-111",
         .secondKept = "Lund/08-222",
         .setupSql = "INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES (9102, 'Stale Contact Supplies AB');"
                     "INSERT INTO KX_Deliverer_Contacts (DelivID, ContactID, FName, LName, City, Phonenumber) "
                     "VALUES (9102, 1, 'Sven', 'Stale', 'Lund', '08-111');"},
    };
}

}  // namespace stale
