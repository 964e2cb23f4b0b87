// Stale-save cases (see StaleForms.h): the customer and supplier cards and
// their contact persons. Each case has rows of its own; the loads change the
// city, the phone number and the address, so the check shows which load's
// change was kept.
#include "StaleForms.h"

namespace stale {

namespace {

// A card's case: first the city, second the phone number, third the city
// and the address, the clash the city again.
StaleForm card(std::string row, std::string page, std::string table, std::string where, std::string setupSql) {
    return {.row = std::move(row),
            .user = "leader",
            .page = std::move(page),
            .first = {{"City", "Uppsala"}},
            .second = {{"Phonenumber", "08-222"}},
            .check = "SELECT City || '/' || Phonenumber || '/' || Address FROM " + table + " WHERE " + where,
            .kept = "Malmo/08-222/Kungsgatan 2",
            .secondKept = "Kiruna/08-222/Kungsgatan 2",
            .setupSql = std::move(setupSql),
            .third = {{"City", "Malmo"}, {"Address", "Kungsgatan 2"}},
            .clash = {{"City", "Kiruna"}},
            .bothKept = "Uppsala/08-222/Storgatan 1"};
}

}  // namespace

std::vector<StaleForm> registerForms() {
    return {
        card("KX_Set_Clients|Action|SaveCustomer", "KX_Set_Clients.exe?Action=GetCustomer&CustomerID=9101",
             "KX_Customers", "CustomerID = 9101",
             "INSERT INTO KX_Customers (CustomerID, Company, City, Phonenumber, Address, CountryGroup) "
             "VALUES (9101, 'Stale Customer AB', 'Lund', '08-111', 'Storgatan 1', 0);"),
        card("KX_Set_Clients|Action|SaveContact", "KX_Set_Clients.exe?Action=AddContact&CustomerID=9102&ContactID=1",
             "KX_Customer_Contacts", "CustomerID = 9102 AND ContactID = 1",
             "INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES (9102, 'Stale Contacts AB', 0);"
             "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName, City, Phonenumber, Address) "
             "VALUES (9102, 1, 'Stina', 'Stale', 'Lund', '08-111', 'Storgatan 1');"),
        card("KX_Set_Suppliers|Action|SaveDeliverer", "KX_Set_Suppliers.exe?Action=GetDeliverer&DelivID=9101",
             "KX_Deliverers", "DelivID = 9101",
             "INSERT INTO KX_Deliverers (DelivID, DelivName, City, Phonenumber, Address) "
             "VALUES (9101, 'Stale Supplies AB', 'Lund', '08-111', 'Storgatan 1');"),
        card("KX_Set_Suppliers|Action|SaveContact", "KX_Set_Suppliers.exe?Action=AddContact&DelivID=9102&ContactID=1",
             "KX_Deliverer_Contacts", "DelivID = 9102 AND ContactID = 1",
             "INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES (9102, 'Stale Contact Supplies AB');"
             "INSERT INTO KX_Deliverer_Contacts (DelivID, ContactID, FName, LName, City, Phonenumber, Address) "
             "VALUES (9102, 1, 'Sven', 'Stale', 'Lund', '08-111', 'Storgatan 1');"),
    };
}

}  // namespace stale
