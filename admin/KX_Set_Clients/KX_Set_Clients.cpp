// KX_Set_Clients: the customer register. Everybody searches and reads the
// cards; users of roles 1 and 2 save and delete customers and contacts.
// Project pages open the card as a pop-up (FromProject).
#include "Clients.h"

const ContactRegister kClientsRegister = {
    .program = "KX_Set_Clients",
    .table = "KX_Customers",
    .key = "CustomerID",
    .alias = "cus",
    .name = {"Company", 75},
    .contactTable = "KX_Customer_Contacts",
    .positiveKeysOnly = false,
    .getAction = "GetCustomer",
    .saveAction = "SaveCustomer",
    .deleteAction = "DeleteCustomer",
    .searchPage = "CustomerSearch.htm",
    .resultsPage = "CustomerSearch2.htm",
    .resultRow = "CustomerResults.htm",
    .card = "Customer.htm",
    .adminCard = "adm_Customer.htm",
    .contactCard = "customer_contact.htm",
    .adminContactCard = "customer_contact_adm.htm",
    .exportPage = "customer_excel.htm",
    .keyMarker = "CustomerID",
    .rowKeyMarker = "CustomerID",
    .rowNameMarker = "Company",
    .newMarker = "NewCustomer",
    .deleteMarker = "DeleteCustomer",
    .deleteScript = "deleteCustomer",
    .newWord = kWordNew,
    .addContactWord = kWordAddContact,
    .deleteContactWord = kWordDeleteContact,
    .duplicateWord = kWordDuplicate,
    .duplicateContactWord = kWordDuplicateContact,
    .exportWords = {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 41},
    .exportColumns = {{"Company", 75},
                      {"Address", 100},
                      {"VisitAddress", 100},
                      {"Zipcode", 20},
                      {"City", 50},
                      {"Country", 50},
                      {"Phonenumber", 25},
                      {"Fax", 25},
                      {"WWWAddress", 150},
                      {"Department", 100}},
    .contactHeadingWord = 48,
    .references = {{"KX_Project", kWordHasProjects},
                   {"KX_Customer_Contacts", kWordHasContacts},
                   {"KX_Billing_Header", kWordHasInvoices},
                   {"KX_BillingBase_Header", kWordHasBases}},
    .contactDependents = {"KX_ClientContacts"},
};

const std::vector<RegisterText> kCustomerTexts = {
    {"Company", "Company", 75, kWordCompany, true},
    {"Title", "Title", 50, 17},
    {"Department", "Department", 100, 18},
    {"Address", "Address", 100, 19},
    {"VisitAddress", "VisitAddress", 100, 20},
    {"Zipcode", "Zipcode", 20, 21},
    {"City", "City", 50, 23},
    {"Country", "Country", 50, 24},
    {"Phonenumber", "Phonenumber", 25, 5},
    {"Cellphonenumber", "Cellphonenumber", 25, 25},
    {"Fax", "Fax", 25, 6},
    {"WWWAddress", "WWWAddress", 150, 7},
};

const std::vector<RegisterText> kCustomerTitleTexts = {
    {"Name", "Name", 75, kWordName, true},
    {"Path", "Path", 254, kWordPath, true},
};

void ClientsRequest::readRequest(FormCheck& check) {
    // 1: opened from a project's card.
    fromProject = check.integer("FromProject", 0, 1, Need::Optional).value_or(0);
    std::string setting;
    getSetting("AutoTitle_on", setting);
    autoTitle = setting == "1";
}

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return RegisterProgram<ClientsRequest>::run("KX_Set_Clients"); });
}
