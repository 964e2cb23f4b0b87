// KX_Set_Firm: request entry, the action table and the page markers.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Actions.h"
#include "SetFirm.h"

namespace {
void printAmount(double value) { outPrintf("%g", value); }
}  // namespace

namespace {

// Reads the request's fields and fills the row's page. A write of a time
// type reads its key itself and answers its fault on its own page.
int serve(void (*page)(SetFirm&), bool keyByWrite = false) {
    SetFirm request;
    if (!request.readRequest(keyByWrite)) return answerBadRequest();
    page(request);
    return 0;
}

const ActionTable& firmActions();

// A refused save or delete: when only the user's rights refused it, the
// page of its form with the refusal, drawn by the read pages' printing
// whatever the request was sent; else the refusal page. Nothing is saved.
int refuse(void (*page)(SetFirm&)) {
    if (!refusedByRights(firmActions())) {
        printRefusalPage();
        return 0;
    }
    SetFirm request;
    (void)request.readRequest(true);
    request.errorMsg = getWord(kRefusalWord);
    page(request);
    return 0;
}

// The settings pages with the stamp of their rows: the reads show them, and
// the refusals of their saves.
void printTimeTypeList(SetFirm& f) {
    f.showForm(loadTimeOrderForm);
    f.printPage("KX_Adm_TimeTypes_list.htm");
}
void printCustomerFolders(SetFirm& f) {
    f.showForm(loadCustomerFoldersForm);
    f.printPage("KX_Adm_CustomerFolders.htm");
}
void printProjectFolders(SetFirm& f) {
    f.showForm(loadProjectFoldersForm);
    f.printPage("KX_Adm_ProjectFolders.htm");
}
// The stored step, or the posted one while the page keeps a refused input.
void printMinutes(SetFirm& f) {
    f.minuteInterval = getSettingInt("MinuteInterval");
    std::string posted;
    if (f.keepInput && getFormString("MinuteInterval", posted, 10) == FORM_OK)
        f.minuteInterval = std::atoi(posted.c_str());
    f.showForm(loadMinutesForm);
    f.printPage("KX_Adm_MinuteSettings.htm");
}
void printBasic(SetFirm& f) {
    f.loadCompany();
    f.showForm(loadBasicForm);
    f.printPage("KX_Set_Firm_Basic.htm");
}
void printAccounts(SetFirm& f) {
    f.loadAccounts();
    f.showForm(loadAccountsForm);
    f.printPage("KX_Set_Firm_Accounts.htm");
}
void printInvoices(SetFirm& f) {
    f.loadNumbering();
    f.showForm(loadInvoicesForm);
    f.printPage("KX_Set_Firm_Invoices.htm");
}
void printLanguages(SetFirm& f) {
    f.showForm(loadLanguagesForm);
    f.printPage("KX_Adm_Languages.htm");
}
void printResultUnitList(SetFirm& f) { f.printPage("KX_Adm_ResultUnits_list.htm"); }

void editTimeType(SetFirm& f) {
    if (f.timeType.TimeTypeID < 0) f.newTimeType();
    else f.loadTimeType();
}

// The pages read and anyone opens them; every save and delete writes and is
// the administrator's. A refused save or delete shows its form's page.
const ActionTable kActions{"Action", {
    // The pages post only with an action: a post without one is a save that
    // lost it.
    {"", Access::Read, Who::AnyUser, [] {
         if (isPostRequest()) return answerBadRequest();
         return serve([](SetFirm& f) { f.printPage("KX_Set_Firm_top.htm"); });
     }},
    {"getBasicTop", Access::Read, Who::AnyUser,
     [] { return serve([](SetFirm& f) { f.printPage("KX_Set_Firm_top.htm"); }); }},
    {"getBasic", Access::Read, Who::AnyUser, [] { return serve(printBasic); }},
    {"getAccounts", Access::Read, Who::AnyUser, [] { return serve(printAccounts); }},
    {"getInvoices", Access::Read, Who::AnyUser, [] { return serve(printInvoices); }},
    {"getLanguages", Access::Read, Who::AnyUser, [] { return serve(printLanguages); }},
    {"getTimeTop", Access::Read, Who::AnyUser,
     [] { return serve([](SetFirm& f) { f.printPage("KX_Adm_TimeTypes_top.htm"); }); }},
    {"getTimeTypes", Access::Read, Who::AnyUser, [] { return serve(printTimeTypeList); }},
    {"goBackToStart", Access::Read, Who::AnyUser, [] { return serve(printTimeTypeList); }},
    {"editTimeType", Access::Read, Who::AnyUser, [] {
         return serve([](SetFirm& f) {
             editTimeType(f);
             f.printPage("KX_Adm_Timetypes_edit.htm");
         });
     }},
    {"reloadTimeType", Access::Read, Who::AnyUser, [] {
         return serve([](SetFirm& f) {
             f.timeTypeFromForm();
             f.form = postedForm();
             f.formKept = true;
             f.printPage("KX_Adm_TimeTypes_edit.htm");
         });
     }},
    {"fixSortOrder", Access::Read, Who::AnyUser, [] {
         return serve([](SetFirm& f) {
             f.fixSortOrder = true;
             printTimeTypeList(f);
         });
     }},
    {"getResultTop", Access::Read, Who::AnyUser,
     [] { return serve([](SetFirm& f) { f.printPage("KX_Adm_ResultUnits_top.htm"); }); }},
    {"getResultUnits", Access::Read, Who::AnyUser, [] { return serve(printResultUnitList); }},
    {"editResultUnit", Access::Read, Who::AnyUser, [] {
         return serve([](SetFirm& f) {
             f.showResultUnitForm();
             f.printPage("KX_Adm_ResultUnits_edit.htm");
         });
     }},
    {"getMinuteSettings", Access::Read, Who::AnyUser, [] { return serve(printMinutes); }},
    {"getCustomerFolders", Access::Read, Who::AnyUser, [] { return serve(printCustomerFolders); }},
    {"getProjectFolders", Access::Read, Who::AnyUser, [] { return serve(printProjectFolders); }},
    {"saveBasic", Writes::stamped("RowStamp", loadBasicForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveCompany();
             printBasic(f);
         });
     }, Refusal{[] { return refuse(printBasic); }}},
    {"saveAccounts", Writes::stamped("RowStamp", loadAccountsForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveAccounts();
             f.loadAccounts();
             f.showForm(loadAccountsForm);
             if (f.keepInput) f.keepPostedAccounts();
             f.printPage("KX_Set_Firm_Accounts.htm");
         });
     }, Refusal{[] { return refuse(printAccounts); }}},
    {"saveInvoices", Writes::stamped("RowStamp", loadInvoicesForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveNumbering();
             printInvoices(f);
         });
     }, Refusal{[] { return refuse(printInvoices); }}},
    {"saveLanguages", Writes::stamped("RowStamp", loadLanguagesForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveLanguages();
             printLanguages(f);
         });
     }, Refusal{[] { return refuse(printLanguages); }}},
    {"saveTimeType", Writes::stamped("RowStamp", loadTimeTypeForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             if (!f.saveTimeType()) {
                 printTimeTypeList(f);
                 return;
             }
             f.printPage("KX_Adm_TimeTypes_edit.htm");
         }, true);
     }, Refusal{[] {
         return refuse([](SetFirm& f) {
             editTimeType(f);
             f.printPage("KX_Adm_TimeTypes_edit.htm");
         });
     }}},
    {"deleteTimeType", Writes::noEdit("deletes an unused time type by key"), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.deleteTimeType();
             printTimeTypeList(f);
         }, true);
     }, Refusal{[] { return refuse(printTimeTypeList); }}},
    {"saveTimeOrder", Writes::stamped("RowStamp", loadTimeOrderForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveTimeOrder();
             printTimeTypeList(f);
         });
     }, Refusal{[] { return refuse(printTimeTypeList); }}},
    {"saveResultUnit", Writes::stamped("RowStamp", loadResultUnitForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             if (!f.saveResultUnit()) {
                 printResultUnitList(f);
                 return;
             }
             f.printPage("KX_Adm_ResultUnits_edit.htm");
         });
     }, Refusal{[] {
         return refuse([](SetFirm& f) {
             f.resultUnit = f.shownUnit = f.oldUnit;
             f.showResultUnitForm();
             f.printPage("KX_Adm_ResultUnits_edit.htm");
         });
     }}},
    {"deleteResultUnit", Writes::noEdit("deletes an unused result unit by code"), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.deleteResultUnit();
             printResultUnitList(f);
         });
     }, Refusal{[] { return refuse(printResultUnitList); }}},
    {"saveMinuteSettings", Writes::stamped("RowStamp", loadMinutesForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveMinuteSettings();
             printMinutes(f);
         });
     }, Refusal{[] { return refuse(printMinutes); }}},
    {"saveCustomerFolders", Writes::stamped("RowStamp", loadCustomerFoldersForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveFolders(true);
             printCustomerFolders(f);
         });
     }, Refusal{[] { return refuse(printCustomerFolders); }}},
    {"saveProjectFolders", Writes::stamped("RowStamp", loadProjectFoldersForm), Who::Administrator, [] {
         return serve([](SetFirm& f) {
             f.saveFolders(false);
             printProjectFolders(f);
         });
     }, Refusal{[] { return refuse(printProjectFolders); }}},
}};

const ActionTable& firmActions() { return kActions; }

}  // namespace

// A refused input: the error word with each field and what is wrong with
// it, and the page keeps what was posted, with the stamp and base it was
// posted with.
void SetFirm::inputFaults(const FormCheck& check, const FieldLabels& labels) {
    errorMsg = formFaultText(check, kWordFailed, labels);
    keepInput = true;
    form = postedForm();
    formKept = true;
}

void SetFirm::showForm(FirmFormLoader loader) {
    if (formKept) return;
    form = StampedForm{};
    if (loader(form).failed()) {
        form = StampedForm{};
        errorMsg = getWord(kWordFailed);
    }
}

MarkerPrinter SetFirm::kept(const char* field, MarkerPrinter stored) {
    return [this, field, stored](std::string_view arg) {
        const FormEntry* posted = keepInput ? findFormEntry(field) : nullptr;
        if (posted) printHtml(posted->value.substr(0, 300));
        else stored(arg);
    };
}

MarkerTable SetFirm::markers() {
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    CompanyData& c = company;
    Numbering& n = numbering;
    MarkerTable m = {
        {"ErrorMsg", [this](std::string_view) { printHtml(errorMsg); }},
        {kRowStampField, stampedFormMarker(form)},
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
        {"FixSortOrder", [this](std::string_view) { outWrite(fixSortOrder ? Literal("1") : Literal("0")); }},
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

bool SetFirm::readRequest(bool keyByWrite) {
    if (getFormString("Anchor", anchor, 50) != FORM_OK) anchor = "Company";
    getFormString("ResultUnit", resultUnit, 9);
    getFormString("OldUnit", oldUnit, 9);
    shownUnit = resultUnit;
    FormCheck check, key;
    // -1 is a new type.
    timeType.TimeTypeID = (keyByWrite ? key : check).integer("TimeTypeID", -1, INT_MAX, Need::Optional).value_or(0);
    return check.ok();
}

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Set_Firm", kActions); });
}
