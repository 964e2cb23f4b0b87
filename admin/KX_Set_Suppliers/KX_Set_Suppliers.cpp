// KX_Set_Suppliers: the supplier register. Everybody searches and reads the
// cards; users of roles 1 and 2 save and delete suppliers and contacts.
#include "Suppliers.h"

const ContactRegister kSuppliersRegister = {
    .program = "KX_Set_Suppliers",
    .table = "KX_Deliverers",
    .key = "DelivID",
    .alias = "d",
    .name = {"DelivName", 100},
    .contactTable = "KX_Deliverer_Contacts",
    .positiveKeysOnly = true,
    .getAction = "GetDeliverer",
    .saveAction = "SaveDeliverer",
    .deleteAction = "DeleteDeliverer",
    .searchPage = "DelivererSearch.htm",
    .resultsPage = "DelivererSearch2.htm",
    .resultRow = "DelivererResults.htm",
    .card = "deliverer.htm",
    .adminCard = "adm_deliverer.htm",
    .contactCard = "deliverer_contact.htm",
    .adminContactCard = "deliverer_contact_adm.htm",
    .exportPage = "deliverer_excel.htm",
    .keyMarker = "DelivID",
    .rowKeyMarker = "DelivererID",
    .rowNameMarker = "Deliverer",
    .newMarker = "NewDeliverer",
    .deleteMarker = "DeleteDeliverer",
    .deleteScript = "deleteDeliverer",
    .newWord = kWordNew,
    .addContactWord = kWordAddContact,
    .deleteContactWord = kWordDeleteContact,
    .duplicateWord = kWordDuplicate,
    .duplicateContactWord = kWordDuplicateContact,
    .searchError = "ERROR to do Deliverer search.",
    .contactLinksError = "ERROR to select Deliverer information 03.",
    .contactError = "ERROR to select Delivere contacts",
    .exportError = "ERROR to select Deliverer information 02.",
    .exportWords = {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 49, 50, 51, 52},
    .exportColumns = {{"DelivName", 100},
                      {"OrganisationNumber", 20},
                      {"Short_DelivName", 50},
                      {"Address", 100},
                      {"VisitAddress", 100},
                      {"Zipcode", 20},
                      {"City", 50},
                      {"Country", 50},
                      {"Phonenumber", 25},
                      {"Fax", 25},
                      {"WWWAddress", 150},
                      {"Email", 80},
                      {"Description", 255}},
    .contactHeadingWord = 53,
    .references = {{"KX_ArticlesAndServices", kWordInUse},
                   {"NURV_Extra", kWordInUse},
                   {"KX_Deliverer_Contacts", kWordHasContacts}},
    .contactDependents = {},
};

const std::vector<RegisterText> kDelivererTexts = {
    {"Company", "DelivName", 100, kWordSupplier, true},
    {"Short_DelivName", "Short_DelivName", 50, 26},
    {"OrganisationNumber", "OrganisationNumber", 20, 18},
    {"Address", "Address", 100, 19},
    {"VisitAddress", "VisitAddress", 100, 20},
    {"Zipcode", "Zipcode", 20, 21},
    {"City", "City", 50, 23},
    {"Country", "Country", 50, 24},
    {"Phonenumber", "Phonenumber", 25, 5},
    {"Cellphonenumber", "Cellphonenumber", 25, 25},
    {"Fax", "Fax", 25, 6},
    {"WWWAddress", "WWWAddress", 150, 7},
    {"Email", "Email", 80, 27},
    {"Description", "Description", 255, 41, false, true},
};

namespace {

int setSuppliersMain() {
    SuppliersRequest req;
    return runContactRegister(req);
}

}  // namespace

int main(int argc, char** argv) {
    static const RequestKinds kRequests = contactRegisterRequests(kSuppliersRegister);
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Suppliers", kRequests, setSuppliersMain); });
}
