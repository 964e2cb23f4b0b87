// KX_ProjectCard pages: the dispatcher, the blank project record, the
// project type page and the one filler of every template of the program.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "KX_GlobalPrint.h"
#include "ProjectCard.h"

CardState& card() {
    return requestLocal<CardState>();  // one per request: a worker serves many
}

namespace {

// The day of t at midnight, local time.
std::tm localDay(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    return local;
}

std::string todayText() {
    DateRecord today;
    fillCurrentDate(today);
    return today.date;
}

// The record the create form starts from.
void newProjectRecord() {
    const UserRecord& user = sessionUser();
    ProjectInfo p;
    p.NoOfPayments = 1;
    p.ProjectGroup = kInternalGroup;
    p.ProjectLeader_UserName = user.UserName;
    p.User_FName = user.User_FName;
    p.User_LName = user.User_LName;
    p.DescLanguage = user.Language;
    p.ResultUnit = user.ResultUnit;
    // A new project starts today and is planned to end the same day: the
    // ready date is never before the start date.
    p.ProjectStart = localDay(std::time(nullptr));
    p.ProjectEnd = p.ProjectStart;
    card().project = std::move(p);
}

void loadProjectTypeText(int typeId) {
    SqlIdent name = languageColumn();
    SqlIdent description = sqlIdent(name.text + "_Description");
    bool found = false;
    DbResult r = dbQuery(sqlf("SELECT ?, ? FROM KX_Project_Type WHERE TypeID = ?", name, description, typeId),
                    [&](const DbRow& row) {
                        if (found) return;
                        found = true;
                        card().typeName = row.text(1, 259);
                        card().typeDescription = row.text(2, 4999);
                    });
    if (!r.done() || !found) printFailure();
}

void loadPhaseDateRange(int projectId) {
    std::string start, end;
    // Without the phases' range the page would check the dates wrongly.
    if (dbQuery(sqlf("SELECT MIN(StartDate), MAX(EndDate) FROM KX_Project_Phase WHERE ProjectID = ?", projectId),
                [&](const DbRow& row) {
                    if (row.isNull(1)) return;
                    start = formatTimestampDate(row.timestamp(1));
                    end = row.isNull(2) ? start : formatTimestampDate(row.timestamp(2));
                })
            .failed() &&
        card().errorHtml.empty())
        card().errorHtml = htmlf("?", failureText(kRefusalWord));
    if (start.empty()) start = end = todayText();
    card().minStartDate = start;
    card().minEndDate = end;
}

// Two radios to a table row; a lone last cell is closed with an empty one.
void printProjectTypeRadios() {
    const ProjectInfo& p = card().project;
    int cells = 0;
    DbResult r = dbQuery(sqlf("SELECT TypeID, ? FROM KX_Project_Type WHERE Active_Status > 0 OR TypeID = ? ORDER BY TypeID",
                 languageColumn(), p.ProjectType),
            [&](const DbRow& row) {
                int id = row.integer(1);
                if (cells % 2 == 0) outWrite("<tr>");
                outHtml(htmlf("<td><input type=\"radio\" value=\"?\" name=\"ProjectType\"?>" "<a href=\"javascript:void(0)\" onClick=\"return openProjectType(?)\">", id, id == p.ProjectType ? htmlf(" checked") : htmlf(""), id));
                printHtml(row.text(2, 256));
                outWrite("</a></td>\n");
                if (++cells % 2 == 0) outWrite("</tr>\n");
            });
    if (cells % 2 == 1) outWrite("<td>&nbsp;</td></tr>\n<td></td></tr>\n");
    if (r.failed()) printFailure();
}

void printNonMemberOptions() {
    DbResult r = dbQuery(sqlf("SELECT UserName, User_FName, User_LName FROM vw_ELQ_KX_Users WHERE Active_Status > 0 AND "
                 "UserName NOT IN (SELECT UserName FROM KX_Project_Members WHERE ProjectID = ?) "
                 "ORDER BY User_LName, User_FName",
                 card().ProjectID),
            [](const DbRow& row) {
                outWrite("<option value=\"");
                printHtml(row.text(1, 15));
                outWrite("\">");
                printHtml(row.text(3, 50));
                outWrite(", ");
                printHtml(row.text(2, 50));
                outWrite("</option>\n");
            });
    if (r.failed()) outHtml(htmlf("<option value=\"\">?</option>\n", failureText(kRefusalWord)));
}

void printCustomerContacts() {
    const ProjectInfo& p = card().project;
    DbResult r = dbQuery(sqlf("SELECT a.ContactID, b.FName, b.LName, b.Email FROM KX_ClientContacts a, KX_Customer_Contacts b "
                 "WHERE a.ContactID = b.ContactID AND a.CustomerID = b.CustomerID AND a.CustomerID = ? "
                 "AND a.ProjectID = ?",
                 p.CustomerID, p.ProjectID),
            [](const DbRow& row) {
                std::string email = row.text(4, 100);
                outHtml(htmlf("<tr>\n<td width=\"50%\">\n<a href=\"javascript:void(0)\" "
                              "onclick=\"return viewCustomerContact('?')\">? ?</a>\n</td>\n<td width=\"50%\">\n"
                              "<a href=\"mailto:?\">?</a>\n</td>\n</tr>\n",
                              row.integer(1), row.text(2, 50), row.text(3, 50), email, email));
            });
    if (r.failed()) outHtml(htmlf("<tr><td>?</td></tr>\n", failureText(kRefusalWord)));
}

void printCustomerFolderSelect() {
    outWrite("<tr><td>");
    printWord(53);
    outWrite("</td>\n<td><select name=\"CustomerFolder\">\n<option value=\"\"></option>\n");
    DbResult r = dbQuery(sqlf("SELECT FolderName FROM KX_Customer_Folders ORDER BY FolderName"), [](const DbRow& row) {
        std::string name = row.text(1, 50);
        outHtml(htmlf("<option value=\"?\">?</option>\n", name, name));
    });
    if (r.failed()) outHtml(htmlf("<option value=\"\">?</option>\n", failureText(kRefusalWord)));
    outWrite("</select><font class=\"boldRed\">*</font></td></tr>\n");
}

// A row's price: as posted for the row after a refused save, else stored.
Html priceText(int phaseId, int partId, double stored) {
    if (card().keepInput)
        if (std::optional<std::string> typed = typedRowPrice(phaseId, partId)) return htmlf("?", *typed);
    return htmlf("?", strPrintf("%.2f", stored));
}

// The price rows of the per-phase and per-part models.
void printPhasePrices() {
    for (const PhaseInfo& phase : card().project.phases) {
        outHtml(htmlf("<tr><td><input type=\"hidden\" name=\"PhaseID\" value=\"?\">?</td><td><input type=\"text\" "
                      "name=\"?\" value=\"?\" size=\"5\"></td></tr>\n",
                      phase.PhaseID, phase.name, rowPriceField(phase.PhaseID, 0), priceText(phase.PhaseID, 0, phase.PricePerHour)));
    }
}

void printPartPrices() {
    for (const PhaseInfo& phase : card().project.phases) {
        outWrite("<tr><td class=\"listLabel\" colspan=\"2\">");
        printHtml(phase.name);
        outWrite("</td></tr>\n");
        for (const PartInfo& part : phase.parts) {
            outHtml(htmlf("<tr><td><input type=\"hidden\" name=\"PhaseID\" value=\"?\">"
                          "<input type=\"hidden\" name=\"PartID\" value=\"?\">?</td><td><input type=\"text\" "
                          "name=\"?\" value=\"?\" size=\"5\"></td></tr>\n",
                          part.PhaseID, part.PartID, part.name, rowPriceField(part.PhaseID, part.PartID),
                          priceText(part.PhaseID, part.PartID, part.PricePerHour)));
        }
    }
}

int markerNumber(std::string_view arg) { return std::atoi(std::string(arg).c_str()); }

// After a refused save the form shows what was posted: texts as typed,
// lists at the posted choice. (Dates are printed from the posted texts.)
void keepPostedHead(ProjectInfo& p) {
    auto text = [](const char* field, std::string& out) {
        std::string v;
        if (getFormString(field, v, 6000) != FORM_MISSING) out = v;
    };
    // A number that does not read keeps the record's (the save names it).
    auto number = [](const char* field, int& out) {
        FormCheck one;
        if (std::optional<int> v = one.integer(field, INT_MIN, INT_MAX, Need::Optional)) out = *v;
    };
    text("Project_Title", p.Project_Title);
    text("PLeader", p.ProjectLeader_UserName);
    text("ProjectID2", p.ProjectID2);
    text("OrderNumber", p.OrderNumber);
    text("Description", p.Description);
    text("ResultUnit", p.ResultUnit);
    text("DescLang", p.DescLanguage);
    number("Customer", p.CustomerID);
    number("ProjectType", p.ProjectType);
    number("Status", p.State);
    number("ProjectGroup", p.ProjectGroup);
    number("CostType", p.CostType);
    number("PriceType", p.PriceType);
}

// The head form's fields as the stale notice names them.
std::vector<std::pair<std::string, std::string>> headLabels() {
    return {{"Project_Title", getWord(3)}, {"PLeader", getWord(4)},     {"Customer", getWord(5)},
            {"StartDate", getWord(7)},     {"ReadyDate", getWord(8)},   {"Status", getWord(9)},
            {"ProjectGroup", getWord(40020)}, {"ResultUnit", getWord(10)}, {"DescLang", getWord(11)},
            {"ProjectID2", getWord(12)},   {"OrderNumber", getWord(13)}, {"CostType", getWord(14)},
            {"PriceType", getWord(15)},    {"Description", getWord(16)}};
}

// A date field: as posted after a refused save, else the record's date.
void printDateField(const char* field, const std::tm& date) {
    std::string posted;
    if (card().keepInput && getFormString(field, posted, 40) != FORM_MISSING) printHtml(posted);
    else printDate(date);
}

}  // namespace

Html staleFormNotice(const StampedForm& now, const std::vector<std::pair<std::string, std::string>>& labels) {
    StaleRow row;
    row.current = now.stamp;
    for (const auto& [field, stored] : now.base) {
        std::string typed, label = field;
        std::vector<std::string> values;
        getFormStringMultiple(field.c_str(), values);
        for (const std::string& v : values) typed += (typed.empty() ? "" : ", ") + v;
        for (const auto& [name, text] : labels)
            if (name == field) label = text;
        row.fields.push_back({label, stored, typed, {field}});
    }
    return staleNotice(row);
}

void startCardRequest() {
    CardState& c = card();
    if (c.started) return;
    c.started = true;
    std::string autoTitle;
    FormCheck& check = c.pageCheck;
    // 0 or less (-1 after a failed creation) asks for a new project.
    c.ProjectID = check.integer("ProjectID", -1, INT_MAX, Need::Optional).value_or(-1);
    int error = check.integer("Error", 0, 1, Need::Optional).value_or(0);
    c.reloadUpper = check.integer("ReloadUpper", 0, 1, Need::Optional).value_or(0);
    getSetting("AutoTitle_on", autoTitle);
    c.autoTitle = autoTitle == "1";
    if (error != 0) c.errorHtml = htmlf("?", failureText(kRefusalWord));
}

bool badPageRequest(const std::vector<std::string_view>& saveFields) {
    startCardRequest();
    for (const FieldFault& f : card().pageCheck.faults())
        if (std::find(saveFields.begin(), saveFields.end(), f.field) == saveFields.end()) {
            answerBadRequest();
            return true;
        }
    return false;
}

int saveHead() {
    if (badPageRequest({"ProjectID"})) return 0;
    CardState& c = card();
    c.saveChecked = true;
    bool isNew = c.ProjectID <= 0;
    int saved = saveProjectHead();
    if (saved > 0) c.errorHtml = htmlf("?", failureText(kRefusalWord));
    // A project just made: the page shows it in the navigation.
    if (saved == 0 && isNew && c.ProjectID > 0) c.reloadUpper = 1;
    return 0;
}

int showProjectType() {
    if (badPageRequest({})) return 0;
    FormCheck check;
    int typeId = check.integer("ProjectType", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    loadProjectTypeText(typeId);
    fillCardTemplate("show_ptypedescription.htm");
    card().pageDone = true;
    return 0;
}

// The head page, or the create form for a new project.
int headPage() {
    CardState& c = card();
    if (c.ProjectID > 0) {
        std::vector<ProjectInfo> list;
        if (getProjectInfo({.projectId = c.ProjectID, .withTime = true}, list).failed()) {
            printRefusalDocument();
            return 0;
        }
        if (list.empty()) {
            fillCardTemplate("wrong.htm");
            return 0;
        }
        const UserRecord& user = sessionUser();
        if (user.UserName == list.front().ProjectLeader_UserName || isAdministrator()) {
            c.project = std::move(list.front());
            if (getProjectDescription(c.ProjectID, c.project.Description).failed()) {
                printRefusalDocument();
                return 0;
            }
            if (c.staleHead) {
                // A save from an older page: the form keeps what was typed
                // (merged with what others changed), beside what is stored
                // now, with the current stamp and base.
                keepPostedHead(c.project);
                if (headForm(c.ProjectID, c.form).failed()) {
                    printRefusalDocument();
                    return 0;
                }
                c.staleHtml = staleFormNotice(c.form, headLabels());
            } else if (c.keepInput) {
                keepPostedHead(c.project);
                c.form = postedForm();
            } else if (!headForm(c.ProjectID, c.form).done()) {
                printRefusalDocument();
                return 0;
            }
            loadPhaseDateRange(c.ProjectID);
            fillCardTemplate("KX_ProjectCard.htm");
            return 0;
        }
        c.reloadUpper = 1;
    }
    if (c.headDeleted) {
        // The project of the save is gone: what was typed, as a new one.
        c.staleHtml = staleNotice(StaleRow{});
        c.ProjectID = -1;
        c.reloadUpper = 0;
    }
    newProjectRecord();
    if (c.keepInput) keepPostedHead(c.project);
    fillCardTemplate("KX_CreateHead.htm");
    return 0;
}

int showHeadPage() {
    CardState& c = card();
    if (badPageRequest(c.saveChecked ? std::vector<std::string_view>{"ProjectID"} : std::vector<std::string_view>{}) ||
        c.pageDone)
        return 0;
    return headPage();
}

namespace {
// The price model the page shows; -1 when it does not read (the page then
// holds only its error).
FormCheck readPriceType() {
    FormCheck check;
    card().priceType = check.integer("PriceType", kRateNone, kRateActivity, Need::Optional).value_or(-1);
    return check;
}
}  // namespace

int showPrices() {
    if (badPageRequest({}) || card().pageDone) return 0;
    if (!readPriceType().ok()) return answerBadRequest();
    showPricePage(true);
    return 0;
}

int saveAndShowPrices() {
    // The save names a project or model that does not read itself.
    if (badPageRequest({"ProjectID"}) || card().pageDone) return 0;
    readPriceType();
    savePrices();
    showPricePage(true);
    return 0;
}

// A refused or unknown request: the head page with the refusal.
int printRefusedCard() {
    startCardRequest();
    card().errorHtml = htmlf("?", failureText(kRefusalWord));
    return headPage();
}

// A refused head save: the head as the refused save left it.
int printRefusedHeadSave() {
    startCardRequest();
    CardState& c = card();
    c.errorHtml = htmlf("?", failureText(kRefusalWord));
    if (c.ProjectID <= 0) c.ProjectID = -1;
    return headPage();
}

// A refused price request: the price page, empty.
int printRefusedPrices() {
    startCardRequest();
    card().errorHtml = htmlf("?", failureText(kRefusalWord));
    readPriceType();
    showPricePage(false);
    return 0;
}

void fillCardTemplate(const std::string& fileName) {
    const CardState& c = card();
    const ProjectInfo& p = c.project;
    auto html = [](const std::string& text) { return [&text](std::string_view) { printHtml(text); }; };
    auto number = [](const int& n) { return [&n](std::string_view) { outPrintf("%d", n); }; };
    // After a refused price save the fields show what was posted.
    auto posted = [&](const char* field, std::string& out) {
        return c.keepInput && getFormString(field, out, 100) != FORM_MISSING;
    };
    auto money = [&](const char* field, const double& v) {
        return [&, field](std::string_view) {
            std::string text;
            if (posted(field, text)) printHtml(text);
            else outPrintf("%.2f", v);
        };
    };
    MarkerTable markers = {
        {"ErrorMsg", [&](std::string_view) { outHtml(c.errorHtml); }},
        {"StaleNotice", [&](std::string_view) { outHtml(c.staleHtml); }},
        {kRowStampField, stampedFormMarker(c.form)},
        {"Project_Title", html(p.Project_Title)},
        {"Project_Title_Auto", [&](std::string_view) { outWrite(c.autoTitle ? Literal(" disabled") : Literal("")); }},
        {"ProjectLeader", html(p.ProjectLeader_UserName)},
        {"ProjectID2", html(p.ProjectID2)},
        {"OrderNumber", html(p.OrderNumber)},
        {"ProjectID", number(c.ProjectID)},
        {"CustomerID", number(p.CustomerID)},
        {"ProjectType", number(p.ProjectType)},
        {"ProjectTypeTitle",
         [&](std::string_view) {
             outPrintf("<a href=\"javascript:void(0)\" onClick=\"return openProjectType(%d)\">", p.ProjectType);
             printHtml(p.ProjectTypeName);
             outWrite("</a>\n");
         }},
        {"LeaderOptions", [&](std::string_view) { printLeaderOptions(p.ProjectLeader_UserName, 0, false); }},
        {"LanguageOptions", [&](std::string_view) { printLanguageOptions(p.DescLanguage, 0); }},
        {"StatusOptions", [&](std::string_view) { printProjectStatusOptions(p.State, 0); }},
        {"CustomerOptions", [&](std::string_view) { printCompanyOptions(p.CustomerID, 60); }},
        {"ProjectTypeOptions", [](std::string_view) { printProjectTypeRadios(); }},
        {"ResultUnitOptions", [&](std::string_view) { printResultUnitOptions(p.ResultUnit, 0, false); }},
        {"CostTypeOptions", [&](std::string_view) { printCostTypeOptions(p.CostType, 0); }},
        {"PriceTypeOptions", [&](std::string_view) { printPriceTypeOptions(p.PriceType, 0); }},
        {"AllUsers", [](std::string_view) { printNonMemberOptions(); }},
        {"ProjectMembers", [](std::string_view) { printNonMemberOptions(); }},
        {"PhasePrices", [](std::string_view) { printPhasePrices(); }},
        {"PartPrices", [](std::string_view) { printPartPrices(); }},
        {"CostType", [](std::string_view) { outWrite("0"); }},
        {"PriceType", number(c.priceType)},
        {"CostName", nullptr},
        {"PriceName", html(c.priceName)},
        {"ContractPrice", money("ContractPrice", p.ContractPrice)},
        {"PricePerHour", money("PricePerHour", p.PricePerHour)},
        {"NoOfPayments",
         [&](std::string_view) {
             std::string text;
             if (posted("NoOfPayments", text)) printHtml(text);
             else outPrintf("%d", p.NoOfPayments);
         }},
        {"CheckGroup",
         [&](std::string_view arg) { outWrite(markerNumber(arg) == p.ProjectGroup ? Literal(" checked") : Literal("")); }},
        {"DeleteProject",
         [&](std::string_view) {
             if (c.ProjectID <= 0) return;
             outWrite("<input type=\"button\" value=\"");
             printWord(40004);
             outWrite("\" onClick=\"deleteProject()\">\n");
         }},
        {"ReloadUpper", number(c.reloadUpper)},
        {"ProjectState", number(p.State)},
        {"StartDate", [&](std::string_view) { printDateField("StartDate", p.ProjectStart); }},
        {"ReadyDate", [&](std::string_view) { printDateField("ReadyDate", p.ProjectEnd); }},
        {"MinStartDate", html(c.minStartDate)},
        {"MinEndDate", html(c.minEndDate)},
        {"Months", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"TextareaValue", html(p.Description)},
        {"PType_Name", html(c.typeName)},
        {"PType_Description", html(c.typeDescription)},
        {"ContactPerson", [](std::string_view) { printCustomerContacts(); }},
        {"CustomerFolders",
         [&](std::string_view) {
             if (c.autoTitle) printCustomerFolderSelect();
         }},
    };
    fillTemplate(fileName, markers);
}

