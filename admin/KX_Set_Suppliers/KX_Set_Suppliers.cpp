// KX_Set_Suppliers: the supplier register. Everybody searches and reads the
// cards; users of roles 1 and 2 save and delete suppliers and contacts.
#include "Suppliers.h"

namespace {

void refuseDeliverer(SuppliersRequest& req) {
    req.message = getWord(kRefusalWord);
    loadDeliverer(req);
    printDelivererPage(req, "deliverer.htm");
}

void refuseContact(SuppliersRequest& req) {
    req.message = getWord(kRefusalWord);
    loadDelivererContact(req);
    printDelivererPage(req, "deliverer_contact.htm");
}

void dispatch(SuppliersRequest& req) {
    req.posted = equalsNoCase(cgiEnv().REQUEST_METHOD, "post") != 0;
    getFormString("Action", req.action, 50);
    getFormInteger("DelivID", req.delivId, 0);
    getFormInteger("ContactID", req.contactId, 0);
    getFormString("SearchVar", req.searchVar, 255);
    const bool mayWrite = canLeadProjects() && req.posted;
    const std::string& action = req.action;

    if (action == "FreeSearch" || action == "Lettersearch") {
        printDelivererPage(req, "DelivererSearch2.htm");
    } else if (action == "GetDeliverer") {
        loadDeliverer(req);
        printDelivererPage(req, canLeadProjects() ? "adm_deliverer.htm" : "deliverer.htm");
    } else if (action == "SaveDeliverer") {
        if (!mayWrite || req.delivId < 0) return refuseDeliverer(req);
        storeDeliverer(req);
        loadDeliverer(req);
        printDelivererPage(req, "adm_deliverer.htm");
    } else if (action == "DeleteDeliverer") {
        if (!mayWrite || req.delivId <= 0) return refuseDeliverer(req);
        if (removeDeliverer(req) == 0) {
            printDelivererPage(req, "DelivererSearch2.htm");
            return;
        }
        loadDeliverer(req);
        printDelivererPage(req, "adm_deliverer.htm");
    } else if (action == "SaveContact") {
        if (!mayWrite || req.delivId <= 0 || req.contactId < 0) return refuseContact(req);
        storeDelivererContact(req);
        loadDelivererContact(req);
        printDelivererPage(req, "deliverer_contact_adm.htm");
    } else if (action == "DeleteContact") {
        if (!mayWrite || req.delivId <= 0 || req.contactId <= 0) return refuseContact(req);
        removeDelivererContact(req);
        req.contactId = 0;
        loadDeliverer(req);
        printDelivererPage(req, "adm_deliverer.htm");
    } else if (action == "AddContact") {
        loadDelivererContact(req);
        printDelivererPage(req, canLeadProjects() ? "deliverer_contact_adm.htm" : "deliverer_contact.htm");
    } else if (action == "GetExcel") {
        if (exportDeliverers(req)) printDelivererPage(req, "deliverer_excel.htm");
        else outWrite("ERROR to find excelpath");
    } else {
        printDelivererPage(req, "DelivererSearch.htm");
    }
}

int setSuppliersMain() {
    SuppliersRequest req;
    dispatch(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Suppliers", setSuppliersMain); });
}
