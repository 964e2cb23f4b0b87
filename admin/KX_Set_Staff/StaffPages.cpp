// Pages of the user register: the shown user, the user lists, the role
// options, the export and the one filler of every template.
#include <cstdlib>
#include <vector>

#include "Html.h"
#include "RegisterExport.h"
#include "Staff.h"

namespace {

Sql searchCondition(const std::string& text) {
    if (text.empty()) return Sql();
    return sqlf(" AND ( ? OR ? OR ? )", sqlContains(sqlIdent("a.UserName"), text),
                sqlContains(sqlIdent("a.User_FName"), text), sqlContains(sqlIdent("a.User_LName"), text));
}

void printActiveUsers(const StaffRequest& req) {
    int line = 0;
    Sql s = sqlf("SELECT a.UserName, a.User_LName, a.User_FName, a.Phonenumber, a.Cellphonenumber, a.Email "
                 "FROM ELQ_Users a, KX_Users b WHERE a.UserName = b.UserName AND a.Active_Status > 0 AND "
                 "b.Active_Status > 0?  ORDER BY a.User_LName, a.User_FName",
                 searchCondition(req.searchText));
    DbResult r = dbQuery(s, [&](const DbRow& row) {
        std::string email = row.text(6, 100);
        // The user name goes into an onClick script string.
        outHtml(htmlf("<tr class=\"listLine?\"><td><a href=\"javascript:void(0)\" onClick=\"return loadUser('?')\">"
                      "?, ?</a>&nbsp;</td><td>?&nbsp;</td><td>?&nbsp;</td><td><a href=\"mailto:?\">?</a>&nbsp;</td>"
                      "</tr>\n",
                      line++ % 2 + 1, scriptQuote(row.text(1, 15)), row.text(2, 50), row.text(3, 50),
                      row.text(4, 25), row.text(5, 25), email, email));
    });
    if (!r.done()) printFailure();
}

// Login accounts without a user card (importUser) and removed users
// (activateUser); only administrators can act on them.
void printInactiveUsers(const StaffRequest& req) {
    if (!isAdministrator()) return;
    Sql condition = searchCondition(req.searchText);
    int line = 0;
    Sql s = sqlf("SELECT a.UserName, a.User_LName, a.User_FName, a.Email, 0 AS Flag FROM ELQ_Users a "
                 "WHERE a.Active_Status > 0 AND a.CompID = 1 AND NOT EXISTS (SELECT 1 FROM KX_Users b "
                 "WHERE b.UserName = a.UserName)? UNION SELECT a.UserName, a.User_LName, a.User_FName, a.Email, "
                 "1 AS Flag FROM ELQ_Users a, KX_Users b WHERE a.UserName = b.UserName AND b.Active_Status = 0? "
                 "ORDER BY 2, 3",
                 condition, condition);
    DbResult r = dbQuery(s, [&](const DbRow& row) {
        std::string name = row.text(1, 15);
        std::string email = row.text(4, 100);
        outHtml(htmlf("<tr class=\"listLine?\"><td><a href=\"javascript:void(0)\" onClick=\"return ?('?')\">?, ?"
                      "</a>&nbsp;</td><td>?</td><td><a href=\"mailto:?\">?</a>&nbsp;</td></tr>\n",
                      line++ % 2 + 1, row.integer(5) == 0 ? "importUser" : "activateUser", scriptQuote(name),
                      row.text(2, 50), row.text(3, 50), name, email, email));
    });
    if (!r.done()) printFailure();
}

// Every role for an administrator looking at another user; otherwise only
// the logged-in user's own role.
void printRoleOptions(const StaffRequest& req) {
    const UserRecord& me = sessionUser();
    bool all = isAdministrator() && req.user.UserName != me.UserName;
    SqlIdent name = sqlIdent("r." + languageColumn().text);
    if (all) {
        DbResult r = dbQuery(sqlf("SELECT r.User_Role, ? FROM KX_User_Roles r ORDER BY r.User_Role", name),
                        [&](const DbRow& row) {
                            int role = row.integer(1);
                            outHtml(htmlf("<option value=\"?\"?>?</option>\n", role,
                                          role == req.user.User_Role ? " selected" : "", row.text(2, 255)));
                        });
        if (!r.done()) printFailure();
        return;
    }
    DbResult r = dbQuery(sqlf("SELECT r.User_Role, ? FROM KX_User_Roles r WHERE r.User_Role = ?", name, me.User_Role),
                    [&](const DbRow& row) {
                        outHtml(htmlf("<option value='?' selected>?</option>", row.integer(1), row.text(2, 255)));
                    });
    if (!r.done()) printFailure();
}

// A number field's value: as typed when the save refused it, else the shown user's.
Html numberValue(const StaffRequest& req, std::string_view field, const std::string& shown) {
    auto typed = req.typed.find(field);
    return htmlf("?", typed != req.typed.end() ? typed->second : shown);
}

void printPricePerHour(const StaffRequest& req) {
    Html value = numberValue(req, "Priceperhour", strPrintf("%.2f", req.user.PricePerHour));
    if (isAdministrator()) {
        outWrite("<tr><td class=\"viewLabel\">");
        printWord(kWordPricePerHour);
        outHtml(htmlf(":</td><td><input type=\"text\" size=5 name=\"Priceperhour\" value=\"?\" maxlength=12>"
                      "</td></tr>\n",
                      value));
    } else {
        outHtml(htmlf("<input type=\"hidden\" name=\"Priceperhour\" value=\"?\">", value));
    }
}

// A button only administrators get, labelled with a word.
void printAdminButton(Html (*button)(const std::string& label), unsigned word) {
    if (isAdministrator()) outHtml(button(getWord(word)));
}

// A column of the export: its heading word, where it comes from, its width,
// and whether it is work contact data (exported to everybody) or the user's
// private data and role (exported to administrators only).
struct ExportColumn {
    unsigned word;
    const char* table;   // v the user, r his role, g his group
    const char* column;  // "": the name in the session language
    size_t width;
    bool work;
};

const ExportColumn kExportColumns[] = {
    {35, "v", "UserName", 15, true},
    {36, "v", "User_FName", 50, true},
    {37, "v", "User_LName", 50, true},
    {38, "v", "Address", 50, false},
    {39, "v", "Zipcode", 20, false},
    {40, "v", "City", 50, false},
    {41, "v", "Phonenumber", 25, true},
    {42, "v", "Cellphonenumber", 25, true},
    {43, "v", "Fax", 25, false},
    {44, "v", "Email", 100, true},
    {45, "r", "", 255, false},
    {46, "v", "Personal_Code_Number", 12, false},
    {12, "v", "ResultUnit", 8, true},
    {11, "g", "", 255, true},
};

}  // namespace

namespace {

// The values the card's form sends for what the logged-in user may change,
// as the card prints them: an administrator also sets the group, result
// unit, rates, employee number and another user's role.
FormValues userFormValues(const ShownUser& u) {
    FormValues v = {
        {"FName", u.User_FName},
        {"LName", u.User_LName},
        {"Adress", u.Address},
        {"Zipcode", u.Zipcode},
        {"City", u.City},
        {"Phonenumber", u.Phonenumber},
        {"Cellphonenumber", u.Cellphonenumber},
        {"Fax", u.Fax},
        {"Email", u.Email},
        {"Personal_Code_Number", u.Personal_Code_Number},
        {"UserLanguage", u.Language},
        {"ProjectOrder", std::to_string(u.ProjectOrder)},
        {"TimeFormat", std::to_string(u.TimeFormat)},
    };
    if (!isAdministrator()) return v;
    v.insert(v.end(), {
        {"UserGroup", std::to_string(u.UserGroupID)},
        {"Resultunit", u.ResultUnit},
        {"Costperhour", strPrintf("%.2f", u.CostPerHour)},
        {"Priceperhour", strPrintf("%.2f", u.PricePerHour)},
        {"EmployeNumber", std::to_string(u.EmployeNumber)},
    });
    if (u.UserName != sessionUser().UserName) v.push_back({"User_Role", std::to_string(u.User_Role)});
    return v;
}

// Reads the card of req.userName; its form too when form is given (the
// stamp first: a change between the two reads makes the base newer than
// the stamp, so its save merges).
DbResult loadUserCard(StaffRequest& req, StampedForm* form) {
    ShownUser& u = req.user;
    int role = u.User_Role, group = u.UserGroupID;
    u = ShownUser();
    u.User_Role = role;
    u.UserGroupID = group;
    u.UserName = req.userName;
    DbResult stamp = DbOutcome::NoRow;
    if (form) {
        *form = StampedForm{};
        stamp = loadRowStamp("ELQ_Users", sqlf("UserName = ?", req.userName), form->stamp);
        if (stamp.failed()) return stamp;
    }
    DbResult r = dbQuery(sqlf("SELECT User_FName, User_LName, Address, Zipcode, City, Phonenumber, Cellphonenumber, Fax, "
                         "Email, User_Role, Personal_Code_Number, ProjectOrder, ResultUnit, CostPerHour, "
                         "PricePerHour, Language, UserGroupID, TimeFormat, EmployeNumber FROM vw_ELQ_KX_Users "
                         "WHERE UserName = ?",
                         req.userName),
                    [&](const DbRow& row) {
                        u.User_FName = row.text(1, 50);
                        u.User_LName = row.text(2, 50);
                        u.Address = row.text(3, 50);
                        u.Zipcode = row.text(4, 20);
                        u.City = row.text(5, 50);
                        u.Phonenumber = row.text(6, 25);
                        u.Cellphonenumber = row.text(7, 25);
                        u.Fax = row.text(8, 25);
                        u.Email = row.text(9, 100);
                        u.User_Role = row.integer(10, u.User_Role);
                        u.Personal_Code_Number = row.text(11, 12);
                        u.ProjectOrder = row.integer(12);
                        u.ResultUnit = row.text(13, 8);
                        u.CostPerHour = row.real(14);
                        u.PricePerHour = row.real(15);
                        u.Language = row.text(16, 4);
                        u.UserGroupID = row.integer(17, u.UserGroupID);
                        u.TimeFormat = row.integer(18);
                        u.EmployeNumber = row.integer(19);
                    });
    if (r.failed()) return r;
    // Only a card its reader may save carries a form.
    if (form && stamp.done() && seesWholeCard(u.UserName)) form->base = userFormValues(u);
    return form ? stamp : DbResult(DbOutcome::Done);
}

}  // namespace

const FieldLabels& userLabels() {
    static const FieldLabels labels = {
        {"NewUserName", 29},  {"FName", 36},       {"LName", 37},         {"Adress", 38},
        {"Zipcode", 39},      {"City", 40},        {"Phonenumber", 41},   {"Cellphonenumber", 42},
        {"Fax", 43},          {"Email", 44},       {"Personal_Code_Number", 46},
        {"Password", 9},      {"UpdatePassWord", 10}, {"User_Role", 45},  {"UserGroup", 11},
        {"Resultunit", 12},   {"UserLanguage", 13}, {"Costperhour", 14},  {"Priceperhour", kWordPricePerHour},
        {"EmployeNumber", 23}, {"ProjectOrder", 16}, {"TimeFormat", 20},
    };
    return labels;
}

DbResult loadUserForm(StaffRequest& req, StampedForm& now) { return loadUserCard(req, &now); }

DbResult loadRequestedUserForm(StampedForm& now) {
    StaffRequest req;
    if (getFormString("UserName", req.userName, 16) != FORM_OK || req.userName.empty()) return DbOutcome::NoRow;
    return loadUserForm(req, now);
}

void loadShownUser(StaffRequest& req) {
    ShownUser& u = req.user;
    DbResult r = loadUserCard(req, &req.form);
    // Not a form without its stamp: the page shows the failure.
    if (r.failed()) req.formFailed = true;
    // Another user's card shows others his names and work contact data only.
    if (!seesWholeCard(u.UserName)) {
        u.Address.clear();
        u.Zipcode.clear();
        u.City.clear();
        u.Fax.clear();
        u.Personal_Code_Number.clear();
        u.CostPerHour = u.PricePerHour = 0;
        u.EmployeNumber = 0;
    }
}

void newShownUser(StaffRequest& req) {
    req.user = ShownUser();
    req.user.User_Role = RoleMember;
    req.user.UserGroupID = 0;
    req.user.Language = sessionUser().Language;
}

bool seesWholeCard(const std::string& userName) {
    return isAdministrator() || (!userName.empty() && userName == sessionUser().UserName);
}

bool exportUsers(StaffRequest&) {
    RegisterExport file;
    if (!file.open()) return false;
    const bool admin = isAdministrator();
    // Only the columns the user may read are selected at all.
    std::vector<const ExportColumn*> shown;
    Sql columns;
    for (const ExportColumn& c : kExportColumns) {
        if (!admin && !c.work) continue;
        std::string name = std::string(c.table) + "." + (*c.column ? c.column : languageColumn().text);
        if (!shown.empty()) columns.append(", ");
        columns.append("?", sqlIdent(name));
        shown.push_back(&c);
        file.word(c.word);
    }
    file.endHeading();
    // Every active user, also one whose role or group has no name; never passwords or rates.
    DbResult r = dbQuery(sqlf("SELECT ? FROM vw_ELQ_KX_Users v LEFT JOIN KX_User_Roles r ON v.User_Role = r.User_Role "
                         "LEFT JOIN KX_UserGroups g ON v.UserGroupID = g.UserGroupID WHERE v.Active_Status > 0 "
                         "ORDER BY v.User_LName, v.User_FName",
                         columns),
                    [&](const DbRow& row) {
                        for (size_t i = 0; i < shown.size(); ++i)
                            file.value(row.text(static_cast<int>(i) + 1, shown[i]->width));
                        file.endLine();
                    });
    if (!r.done()) {
        printFailure();
        return false;  // the rows are not all there: the previous file stays
    }
    return file.finish();
}

void printUserPage(StaffRequest& req, const std::string& fileName) {
    const ShownUser& u = req.user;
    const bool admin = isAdministrator();
    auto html = [](const std::string& text) { return [&text](std::string_view) { printHtml(text); }; };
    auto checkedIf = [](int value) {
        return [value](std::string_view arg) {
            if (!arg.empty() && std::atoi(std::string(arg).c_str()) == value) outWrite(" checked");
        };
    };
    if (req.formFailed) return printRefusalDocument();
    MarkerTable markers = {
        {"ErrorMsg", [&](std::string_view) { printHtml(req.error); }},
        {kRowStampField, stampedFormMarker(req.form)},
        // An administrator is told when a user has no working time this month.
        {"CalendarNote",
         [&](std::string_view) {
             if (!admin || u.UserName.empty() || hasWorkingTimeThisMonth(u.UserName)) return;
             outHtml(htmlf("<p class=\"error\">?</p>\n", getWord(kWordNoCalendar)));
         }},
        // One's own password is changed only with the current one.
        {"CurrentPassword",
         [&](std::string_view) {
             if (u.UserName.empty() || u.UserName != sessionUser().UserName) return;
             outHtml(htmlf("<tr><td class=\"viewLabel\">?:</td><td><input type=\"password\" size=\"15\" "
                           "name=\"CurrentPassword\" value=\"\" maxlength=\"15\"></td></tr>\n",
                           getWord(kWordCurrentPassword)));
         }},
        {"ProjectOrder", checkedIf(u.ProjectOrder)},
        {"TimeFormat", checkedIf(u.TimeFormat)},
        {"ListActive", [&](std::string_view) { printActiveUsers(req); }},
        {"ListInactive", [&](std::string_view) { printInactiveUsers(req); }},
        {"UserName", html(u.UserName)},
        {"Password", nullptr},
        {"EmployeNumber",
         [&](std::string_view) { outHtml(numberValue(req, "EmployeNumber", std::to_string(u.EmployeNumber))); }},
        {"FName", html(u.User_FName)},
        {"LName", html(u.User_LName)},
        {"Adress", html(u.Address)},
        {"Zipcode", html(u.Zipcode)},
        {"City", html(u.City)},
        {"Phonenumber", html(u.Phonenumber)},
        {"Cellphonenumber", html(u.Cellphonenumber)},
        {"Fax", html(u.Fax)},
        {"Email", html(u.Email)},
        {"Personal_Code_Number", html(u.Personal_Code_Number)},
        {"User_Role", [&](std::string_view) { printRoleOptions(req); }},
        {"UserGroup", [&](std::string_view) { printUserGroupOptions(u.UserGroupID, 0, true); }},
        {"Resultunit", [&](std::string_view) { printResultUnitOptions(u.ResultUnit, 0, true); }},
        {"LanguageOptions", [&](std::string_view) { printLanguageOptions(u.Language, 0); }},
        {"IsAdmin", [&](std::string_view) { outWrite(admin ? Literal("true") : Literal("false")); }},
        {"Costperhour",
         [&](std::string_view) { outHtml(numberValue(req, "Costperhour", strPrintf("%.2f", u.CostPerHour))); }},
        {"PricePerHour", [&](std::string_view) { printPricePerHour(req); }},
        {"SearchText", html(req.searchText)},
        {"NewUser",
         [](std::string_view) {
             printAdminButton(
                 [](const std::string& label) {
                     return htmlf("<input type=\"button\" value=\"?\" onClick=\"newUser(this.form)\">\n", label);
                 },
                 kWordNewUser);
         }},
        {"DeleteButton",
         [&](std::string_view) {
             if (u.UserName != sessionUser().UserName)
                 printAdminButton(
                     [](const std::string& label) {
                         return htmlf("<input type=\"button\" value=\"?\" onClick=\"deleteUser(this.form)\">\n",
                                      label);
                     },
                     kWordDelete);
         }},
        {"ImportButton",
         [](std::string_view) {
             printAdminButton(
                 [](const std::string& label) {
                     return htmlf("<input type=\"submit\" value=\"?\" name=\"Import\">\n", label);
                 },
                 kWordImport);
         }},
        {"ActivateButton",
         [](std::string_view) {
             printAdminButton(
                 [](const std::string& label) {
                     return htmlf("<input type=\"submit\" value=\"?\" name=\"SearchInactive\">\n", label);
                 },
                 kWordActivate);
         }},
        {"ExcelLink", [](std::string_view) { printHtml(exportLinkName()); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
        {"ExampleFile", [](std::string_view) { printHtml("users_" + sessionUser().Language + ".xls"); }},
    };
    fillTemplate(fileName, markers);
}
