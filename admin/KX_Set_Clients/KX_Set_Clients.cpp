// KX_Set_Clients: the customer register. Everybody searches and reads the
// cards; users of roles 1 and 2 save and delete customers and contacts.
// Project pages open the card as a pop-up (FromProject).
#include "Clients.h"

namespace {

// A refused write changes nothing and shows the read-only card.
void refuseCustomer(ClientsRequest& req) {
    req.message = getWord(kRefusalWord);
    loadCustomer(req);
    printCustomerPage(req, "Customer.htm");
}

void refuseContact(ClientsRequest& req) {
    req.message = getWord(kRefusalWord);
    loadCustomerContact(req);
    printCustomerPage(req, "customer_contact.htm");
}

void dispatch(ClientsRequest& req) {
    req.posted = equalsNoCase(cgiEnv().REQUEST_METHOD, "post") != 0;
    getFormString("Action", req.action, 50);
    getFormInteger("FromProject", req.fromProject, 0);
    getFormInteger("CustomerID", req.customerId, 0);
    getFormInteger("ContactID", req.contactId, 0);
    getFormString("SearchVar", req.searchVar, 255);
    std::string autoTitle;
    getSetting("AutoTitle_on", autoTitle);
    req.autoTitle = autoTitle == "1";
    const bool mayWrite = canLeadProjects() && req.posted;
    const std::string& action = req.action;

    if (action == "FreeSearch" || action == "Lettersearch") {
        printCustomerPage(req, "CustomerSearch2.htm");
    } else if (action == "GetCustomer") {
        loadCustomer(req);
        printCustomerPage(req, canLeadProjects() ? "adm_Customer.htm" : "Customer.htm");
    } else if (action == "SaveCustomer") {
        if (!mayWrite || req.customerId < 0) return refuseCustomer(req);
        storeCustomer(req);
        loadCustomer(req);
        printCustomerPage(req, "adm_Customer.htm");
    } else if (action == "DeleteCustomer") {
        if (!mayWrite || req.customerId <= 0) return refuseCustomer(req);
        if (removeCustomer(req) == 0) {
            printCustomerPage(req, "CustomerSearch2.htm");
            return;
        }
        loadCustomer(req);
        printCustomerPage(req, "adm_Customer.htm");
    } else if (action == "SaveContact") {
        if (!mayWrite || req.customerId <= 0 || req.contactId < 0) return refuseContact(req);
        storeCustomerContact(req);
        loadCustomerContact(req);
        printCustomerPage(req, "customer_contact_adm.htm");
    } else if (action == "DeleteContact") {
        if (!mayWrite || req.customerId <= 0 || req.contactId <= 0) return refuseContact(req);
        removeCustomerContact(req);
        req.contactId = 0;
        loadCustomer(req);
        printCustomerPage(req, "adm_Customer.htm");
    } else if (action == "AddContact") {
        loadCustomerContact(req);
        printCustomerPage(req, canLeadProjects() ? "customer_contact_adm.htm" : "customer_contact.htm");
    } else if (action == "GetExcel") {
        if (exportCustomers(req)) printCustomerPage(req, "customer_excel.htm");
        else outWrite("ERROR to find excelpath");
    } else {
        printCustomerPage(req, "CustomerSearch.htm");
    }
}

int setClientsMain() {
    ClientsRequest req;
    dispatch(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Clients", setClientsMain); });
}
