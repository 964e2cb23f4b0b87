// KX_Set_Firm: request entry, the dispatch on Action and the page markers.
#include <algorithm>
#include <cstdlib>

#include "SetFirm.h"

namespace {
void printAmount(double value) { outPrintf("%g", value); }
}  // namespace

// The pages read; every save and delete writes.
const RequestKinds kRequests = {{{"Action",
                                  {"", "getBasicTop", "getBasic", "getAccounts", "getInvoices", "getLanguages",
                                   "getTimeTop", "getTimeTypes", "goBackToStart", "editTimeType", "reloadTimeType",
                                   "fixSortOrder", "getResultTop", "getResultUnits", "editResultUnit",
                                   "getMinuteSettings", "getCustomerFolders", "getProjectFolders"},
                                  {"saveBasic", "saveAccounts", "saveInvoices", "saveLanguages", "saveTimeType",
                                   "deleteTimeType", "saveTimeOrder", "saveResultUnit", "deleteResultUnit",
                                   "saveMinuteSettings", "saveCustomerFolders", "saveProjectFolders"}}}};

// A write by someone who is not an administrator changes nothing.
bool SetFirm::refused() {
    if (isAdministrator()) return false;
    errorMsg = getWord(kRefusalWord);
    return true;
}

// A refused input: the error word with each field and what is wrong with
// it, and the page keeps what was posted.
void SetFirm::inputFaults(const FormCheck& check, const FieldLabels& labels) {
    errorMsg = formFaultText(check, kWordFailed, labels);
    keepInput = true;
}

MarkerPrinter SetFirm::kept(const char* field, MarkerPrinter stored) {
    return [this, field, stored](std::string_view arg) {
        const FormEntry* posted = keepInput ? findFormEntry(field) : nullptr;
        if (posted) printHtml(posted->value.substr(0, 300));
        else stored(arg);
    };
}

void SetFirm::dispatch(const std::string& action) {
    if (action.empty() || action == "getBasicTop") {
        printPage("KX_Set_Firm_top.htm");
    } else if (action == "getBasic") {
        loadCompany();
        printPage("KX_Set_Firm_Basic.htm");
    } else if (action == "saveBasic") {
        if (!refused()) saveCompany();
        loadCompany();
        printPage("KX_Set_Firm_Basic.htm");
    } else if (action == "getAccounts") {
        loadAccounts();
        printPage("KX_Set_Firm_Accounts.htm");
    } else if (action == "saveAccounts") {
        if (!refused()) saveAccounts();
        loadAccounts();
        if (keepInput) keepPostedAccounts();
        printPage("KX_Set_Firm_Accounts.htm");
    } else if (action == "getInvoices") {
        loadNumbering();
        printPage("KX_Set_Firm_Invoices.htm");
    } else if (action == "saveInvoices") {
        if (!refused()) saveNumbering();
        loadNumbering();
        printPage("KX_Set_Firm_Invoices.htm");
    } else if (action == "getLanguages") {
        printPage("KX_Adm_Languages.htm");
    } else if (action == "saveLanguages") {
        if (!refused()) saveLanguages();
        printPage("KX_Adm_Languages.htm");
    } else if (action == "getTimeTop") {
        printPage("KX_Adm_TimeTypes_top.htm");
    } else if (action == "getTimeTypes" || action == "goBackToStart") {
        printPage("KX_Adm_TimeTypes_list.htm");
    } else if (action == "editTimeType") {
        if (timeType.TimeTypeID < 0) newTimeType();
        else loadTimeType();
        printPage("KX_Adm_Timetypes_edit.htm");
    } else if (action == "reloadTimeType") {
        timeTypeFromForm();
        FormCheck stamp;
        pageStamp = readRowStamp(stamp);
        printPage("KX_Adm_TimeTypes_edit.htm");
    } else if (action == "saveTimeType") {
        if (refused()) {
            if (timeType.TimeTypeID < 0) newTimeType();
            else loadTimeType();
        } else if (!saveTimeType()) {
            printPage("KX_Adm_TimeTypes_list.htm");
            return;
        }
        printPage("KX_Adm_TimeTypes_edit.htm");
    } else if (action == "deleteTimeType") {
        if (!refused()) deleteTimeType();
        printPage("KX_Adm_TimeTypes_list.htm");
    } else if (action == "saveTimeOrder") {
        if (!refused()) saveTimeOrder();
        printPage("KX_Adm_TimeTypes_list.htm");
    } else if (action == "fixSortOrder") {
        fixSortOrder = true;
        printPage("KX_Adm_TimeTypes_list.htm");
    } else if (action == "getResultTop") {
        printPage("KX_Adm_ResultUnits_top.htm");
    } else if (action == "getResultUnits") {
        printPage("KX_Adm_ResultUnits_list.htm");
    } else if (action == "editResultUnit") {
        loadResultUnitStamp();
        printPage("KX_Adm_ResultUnits_edit.htm");
    } else if (action == "saveResultUnit") {
        if (refused()) {
            resultUnit = shownUnit = oldUnit;
            loadResultUnitStamp();
        } else if (!saveResultUnit()) {
            printPage("KX_Adm_ResultUnits_list.htm");
            return;
        }
        printPage("KX_Adm_ResultUnits_edit.htm");
    } else if (action == "deleteResultUnit") {
        if (!refused()) deleteResultUnit();
        printPage("KX_Adm_ResultUnits_list.htm");
    } else if (action == "getMinuteSettings") {
        minuteInterval = getSettingInt("MinuteInterval");
        printPage("KX_Adm_MinuteSettings.htm");
    } else if (action == "saveMinuteSettings") {
        if (!refused()) saveMinuteSettings();
        minuteInterval = getSettingInt("MinuteInterval");
        printPage("KX_Adm_MinuteSettings.htm");
    } else if (action == "getCustomerFolders") {
        printPage("KX_Adm_CustomerFolders.htm");
    } else if (action == "saveCustomerFolders") {
        if (!refused()) saveFolders(true);
        printPage("KX_Adm_CustomerFolders.htm");
    } else if (action == "getProjectFolders") {
        printPage("KX_Adm_ProjectFolders.htm");
    } else if (action == "saveProjectFolders") {
        if (!refused()) saveFolders(false);
        printPage("KX_Adm_ProjectFolders.htm");
    }
}

MarkerTable SetFirm::markers() {
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    CompanyData& c = company;
    Numbering& n = numbering;
    MarkerTable m = {
        {"ErrorMsg", text(errorMsg)},
        {kRowStampField, rowStampMarker(pageStamp)},
        {"Anchor", text(anchor)},
        {"CompanyName", kept("CompanyName", text(c.CompanyName))},
        {"Address", kept("Address", text(c.Address))},
        {"ZipCode", kept("ZipCode", text(c.ZipCode))},
        {"City", kept("City", text(c.City))},
        {"Country", kept("Country", text(c.Country))},
        {"VisitAddress", kept("VisitAddress", text(c.VisitAddress))},
        {"Phone", kept("Phone", text(c.Phone))},
        {"Fax", kept("Fax", text(c.Fax))},
        {"Email", kept("Email", text(c.Email))},
        {"WWWAddress", kept("WWWAddress", text(c.WWWAddress))},
        {"PostGiro", kept("PostGiro", text(c.PostGiro))},
        {"BankGiro", kept("BankGiro", text(c.BankGiro))},
        {"TaxNumber", kept("TaxNumber", text(c.TaxNumber))},
        {"BasePrefix", kept("BasePrefix", text(n.BasePrefix))},
        {"InvoicePrefix", kept("InvoicePrefix", text(n.InvoicePrefix))},
        {"JournalPrefix", kept("JournalPrefix", text(n.JournalPrefix))},
        {"BaseSuffix", kept("BaseSuffix", [&n](std::string_view) { outPrintf("%d", n.LastBaseNumber + 1); })},
        {"InvoiceSuffix", kept("InvoiceSuffix", [&n](std::string_view) { outPrintf("%d", n.LastInvoiceNumber + 1); })},
        {"JournalSuffix", kept("JournalSuffix", [&n](std::string_view) { outPrintf("%d", n.LastJournalNumber + 1); })},
        {"PaymentTerms", kept("PaymentTerms", [&n](std::string_view) { outPrintf("%d", n.PaymentTerms); })},
        {"DeliveryTerms", kept("DeliveryTerms", text(n.DeliveryTerms))},
        {"ShipVia", kept("ShipVia", text(n.ShipVia))},
        {"VATPercent", kept("VATPercent", [&n](std::string_view) { printAmount(n.VATPercent); })},
        {"OverdueInterest", kept("OverdueInterest", [&n](std::string_view) { printAmount(n.OverdueInterest); })},
        {"LanguageChoices", [this](std::string_view) { printLanguageChoices(); }},
        {"CheckMinutes",
         [this](std::string_view arg) {
             if (!arg.empty() && std::atoi(std::string(arg).c_str()) == minuteInterval) outWrite(" checked");
         }},
        {"CustomerFolders", [this](std::string_view) { printFolders(true); }},
        {"ProjectFolders", [this](std::string_view) { printFolders(false); }},
        {"ProductionPath_Server", kept("ProductionPath_Server",
                                       [](std::string_view) {
                                           std::string v;
                                           getSetting("ProductionPath_Server", v);
                                           printHtml(v);
                                       })},
        {"ProductionPath_User", kept("ProductionPath_User",
                                     [](std::string_view) {
                                         std::string v;
                                         getSetting("ProductionPath_User", v);
                                         printHtml(v);
                                     })},
        {"ResultUnit", text(resultUnit)},
        {"OldUnit", text(shownUnit)},
        {"ResultUnits", [this](std::string_view) { printResultUnitList(); }},
        {"ResultUnitLanguages", [this](std::string_view) { printResultUnitLanguages(); }},
        {"UnitHeader",
         [this](std::string_view) { printHtml(getWord(shownUnit.empty() ? kWordNewUnitHeader : kWordUnitHeader)); }},
        {"DeleteResultUnit",
         [](std::string_view) {
             outWrite("<input type=\"button\" value=\"");
             printHtml(getWord(40004));
             outWrite("\" onClick=\"deleteResultUnit()\">\n");
         }},
        {"TimeTypeID", [this](std::string_view) { outPrintf("%d", timeType.TimeTypeID); }},
        {"TypeNumber", kept("TypeNumber", [this](std::string_view) { outPrintf("%d", timeType.TypeNumber); })},
        {"TimeTypeName", text(timeType.name)},
        {"CostPercent", kept("CostPercent", [this](std::string_view) { outPrintf("%.2f", timeType.CostPercent); })},
        {"CostPerHour", kept("CostPerHour", [this](std::string_view) { outPrintf("%.2f", timeType.CostPerHour); })},
        {"PricePercent", kept("PricePercent", [this](std::string_view) { outPrintf("%.2f", timeType.PricePercent); })},
        {"PricePerHour", kept("PricePerHour", [this](std::string_view) { outPrintf("%.2f", timeType.PricePerHour); })},
        {"IsDebitable", [this](std::string_view) { if (timeType.IsDebitable) outWrite(" checked"); }},
        {"OnSalary", [this](std::string_view) { if (timeType.OnSalary) outWrite(" checked"); }},
        {"CalculatePrice", [this](std::string_view) { printCalculatePrice(); }},
        {"TimeTypes", [this](std::string_view) { printTimeTypeList(); }},
        {"TimeTypeLanguages", [this](std::string_view) { printTimeTypeLanguages(); }},
        {"FixSortOrder", [this](std::string_view) { outWrite(fixSortOrder ? "1" : "0"); }},
        {"DeleteTimeType",
         [this](std::string_view) {
             if (timeType.TimeTypeID < 1) return;
             outWrite("<input type=\"button\" value=\"");
             printHtml(getWord(40004));
             outWrite("\" onClick=\"deleteTimeType()\">\n");
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    // InsideSE:<n>, InsideEU:<n>, OutsideEU:<n>: the account of row n.
    const char* accountColumns[] = {"InsideSE", "InsideEU", "OutsideEU"};
    for (int column = 0; column < 3; ++column) {
        m.push_back({accountColumns[column], [this, column](std::string_view arg) {
                         int row = std::atoi(std::string(arg).c_str());
                         if (!arg.empty() && row >= 0 && row < 7) printHtml(accounts[row][column]);
                     }});
    }
    return m;
}

void SetFirm::printPage(const char* page) { fillTemplate(page, markers()); }

int SetFirm::run() {
    std::string action;
    getFormString("Action", action, 20);
    if (getFormString("Anchor", anchor, 50) != FORM_OK) anchor = "Company";
    getFormString("ResultUnit", resultUnit, 9);
    getFormString("OldUnit", oldUnit, 9);
    shownUnit = resultUnit;
    getFormInteger("TimeTypeID", timeType.TimeTypeID, 0);
    dispatch(action);
    return 0;
}

namespace {
int setFirmMain() {
    SetFirm request;
    return request.run();
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Firm", kRequests, setFirmMain); });
}
