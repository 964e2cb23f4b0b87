// The invoicing pages: the template named by the request (or the fixed page
// after an annulment) filled with the current document and request values.
#include "Billing.h"

void printInvoicePage(BillingRequest& req, const std::string& templateName) {
    const InvoiceHeader& d = req.doc;
    auto number = [](int v) { return [v](std::string_view) { outPrintf("%d", v); }; };
    MarkerTable markers = {
        {"ERROR_MSG", [&](std::string_view) { printHtml(req.errorText); }},
        {"CODE", number(req.newCode)},
        {"INVOICE_NUMBER", number(req.refused ? 0 : (req.haveDoc ? d.number : req.invoiceNumber))},
        {"INVOICE_STATUS", number(req.refused ? 0 : (req.haveDoc ? d.InvoiceStatus : req.invoiceStatus))},
        {"CUSTOMER_ID", number(req.refused ? 0 : (req.haveDoc ? d.CustomerID : req.customer))},
        {"JOURNAL_NUMBER", number(req.journalNumber)},
    };
    fillTemplate(templateName, markers);
}
