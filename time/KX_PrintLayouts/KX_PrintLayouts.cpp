// KX_PrintLayouts: the page on which the layout of printed invoices and
// offers is set up and previewed, filled with one project and one customer
// (or blank ones), the month and day names and the week settings.
#include <climits>
#include <optional>

#include "Actions.h"
#include "FormFaults.h"
#include "KX_Global.h"

namespace {

constexpr unsigned kWordMissing = 18;
constexpr unsigned kWordBadKey = 41;

const FieldLabels kLabels = {{"ProjectID", 7}, {"CustomerID", 8}};

// The Code that prints the page; any other prints nothing.
constexpr int kCodePrintPage = 0;

struct LayoutRequest {
    int code = kCodePrintPage, projectId = -1, customerId = -1;
    std::string templateName;
    std::string error;
    PrintCustomer customer;
    ProjectInfo project;
};

// A project with every number 0, one payment, the session user as leader
// and the empty date span 2000-01-02 to 2000-01-01.
ProjectInfo newBlankProject() {
    ProjectInfo p;
    const UserRecord& u = sessionUser();
    p.NoOfPayments = 1;
    p.Project_Title = getWord(kWordMissing);
    p.ProjectLeader_UserName = u.UserName;
    p.User_FName = u.User_FName;
    p.User_LName = u.User_LName;
    p.DescLanguage = u.Language;
    p.ProjectStart = parseDate("2000-01-02");
    p.ProjectEnd = parseDate("2000-01-01");
    return p;
}

void loadProject(LayoutRequest& r) {
    r.project = newBlankProject();
    if (r.projectId < 0) return;
    std::vector<ProjectInfo> list;
    if (getProjectInfo({.projectId = r.projectId}, list).failed()) return;  // the blank project
    for (ProjectInfo& p : list) {
        if (p.ProjectID != r.projectId) continue;
        r.project = std::move(p);
        if (getProjectDescription(r.projectId, r.project.Description).failed())
            r.error = failureText(kRefusalWord);
        return;
    }
}

void loadCustomer(LayoutRequest& r) {
    if (r.customerId < 0) {
        r.customer.Company = getWord(kWordMissing);
        return;
    }
    std::string failed;
    int result = loadPrintCustomer(r.customerId, r.customer, failed);
    if (result < 0) {
        // The statement is in the SQL log; the page says only that it failed.
        r.customer = PrintCustomer{};
        r.error = failureText(kRefusalWord);
    } else if (result > 0) {
        r.customer.Company = getWord(kWordMissing);
    }
}

MarkerTable layoutMarkers(LayoutRequest& r) {
    auto text = [](const std::string& s) { return [&s](std::string_view) { printHtml(s); }; };
    auto number = [](const int& v) { return [&v](std::string_view) { outPrintf("%d", v); }; };
    auto money = [](double v) { return [v](std::string_view) { outPrintf("%.2f", v); }; };
    auto setting = [](const char* name) {
        return [name](std::string_view) {
            std::string value;
            getSetting(name, value);
            printHtml(value);
        };
    };
    const ProjectInfo& p = r.project;
    const PrintCustomer& c = r.customer;
    const FrameNames& f = frameNames();
    int timeFormat = sessionUser().TimeFormat;
    return {
        {"Leader", [](std::string_view) {
             if (isAdministrator()) outWrite("-1");
             else printHtml(sessionUser().UserName);
         }},
        {"FirstWeekDay", setting("FirstWeekDay")},
        {"MinimalDaysWeek1", setting("MinimalDaysInWeek1")},
        {"Language", [](std::string_view) { printHtml(sessionUser().Language); }},
        {"Month_Options", [](std::string_view) {
             DateRecord today;
             fillCurrentDate(today);
             printMonthOptions("Nurv_Months", today.month);
         }},
        {"Month_Array", [](std::string_view) { printMonthNames(0); }},
        {"Day_Array", [](std::string_view) { printDayNames(); }},
        {"ERRORMSG", text(r.error)},
        {"IsNetscape", [](std::string_view) {
             const BrowserFlags& b = browserFlags();
             outWrite(b.netscape || b.netscape6 ? Literal("1") : Literal("0"));
         }},
        {"HelpPage", [&f](std::string_view) { printHtml(f.helpKey); }},
        {"ProjectID", number(p.ProjectID)},
        {"Project_CustomerID", number(p.CustomerID)},
        {"Project_State", number(p.State)},
        {"Project_Projecttype", number(p.ProjectType)},
        {"Project_Costtype", number(p.CostType)},
        {"Project_Pricetype", number(p.PriceType)},
        {"Project_No_Of_Payments", number(p.NoOfPayments)},
        {"Project_Planned_Time", [&p, timeFormat](std::string_view) { printTimeValue(p.PlannedTime, timeFormat); }},
        {"Project_Real_Time", [&p, timeFormat](std::string_view) { printTimeValue(p.RegTime, timeFormat); }},
        {"Project_Cost_Per_Hour", money(p.CostPerHour)},
        {"Project_Price_Per_Hour", money(p.PricePerHour)},
        {"Project_Contract_Price", money(p.ContractPrice)},
        {"Project_Planned_Cost", money(p.PlannedCost)},
        {"Project_Real_Cost", money(p.RegCost)},
        {"Project_Planned_Price", money(p.PlannedPrice)},
        {"Project_Real_Price", money(p.RegPrice)},
        {"Project_Title", text(p.Project_Title)},
        {"Project_Leader", text(p.ProjectLeader_UserName)},
        {"Project_Description", text(p.Description)},
        {"Project_Desc_Language", text(p.DescLanguage)},
        {"Project_Leader_Name", [&p](std::string_view) { printHtml(p.User_FName + " " + p.User_LName); }},
        {"Project_Start", [&p](std::string_view) { outHtml(htmlf("?", tmDateText(p.ProjectStart))); }},
        {"Project_End", [&p](std::string_view) { outHtml(htmlf("?", tmDateText(p.ProjectEnd))); }},
        {"CustomerID", number(c.CustomerID)},
        {"Customer_Title", text(c.Title)},
        {"Customer_Company", text(c.Company)},
        {"Customer_Name", text(c.Name)},
        {"Customer_Address", text(c.Address)},
        {"Customer_VisitAddress", text(c.VisitAddress)},
        {"Customer_City", text(c.City)},
        {"Customer_Zipcode", text(c.Zipcode)},
        {"Customer_Country", text(c.Country)},
        {"Customer_Phonenumber", text(c.Phonenumber)},
        {"Customer_Fax", text(c.Fax)},
        {"Customer_Cellphonenumber", text(c.Cellphonenumber)},
        {"Customer_WWWAddress", text(c.WWWAddress)},
        {"Customer_Department", text(c.Department)},
    };
}

int printLayoutsDispatch() {
    LayoutRequest r;
    frameNames().helpKey = "KX_Reports";
    FormCheck codeCheck;
    r.code = codeCheck.integer("Code", 0, INT_MAX, Need::Optional).value_or(kCodePrintPage);
    if (!codeCheck.ok()) return answerBadRequest();
    getFormString("Template", r.templateName, 50);
    // The project and customer to show: -1 (or none sent) for blank ones; a
    // number that is malformed is told on the page, which shows blank ones.
    FormCheck check;
    if (std::optional<int> v = check.integer("ProjectID", -1, INT_MAX, Need::Optional)) r.projectId = *v;
    if (std::optional<int> v = check.integer("CustomerID", -1, INT_MAX, Need::Optional)) r.customerId = *v;
    if (!check.ok()) {
        r.projectId = r.customerId = -1;
        r.error = formFaultText(check, kWordBadKey, kLabels);
    }
    loadCustomer(r);
    loadProject(r);
    if (r.code == kCodePrintPage) fillTemplate(r.templateName, layoutMarkers(r));
    return 0;
}

// A refused user gets the refusal paragraph alone.
int printRefused() {
    printRefusal();
    return 0;
}

// The page only reads (the layout itself lives in a browser cookie), for
// the leaders.
const ActionTable kActions("", {{"", Access::Read, Who::Leaders, printLayoutsDispatch}}, Refusal{printRefused});

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        return runActions("KX_PrintLayouts", kActions, o);
    });
}
