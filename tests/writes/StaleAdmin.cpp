// Stale-save cases (see StaleForms.h): the administration programs' settings
// pages, definitions, user cards, articles, work days and the staff import.
#include <algorithm>
#include <regex>

#include "StaleForms.h"
#include "TestSupport.h"

namespace stale {

namespace {

std::string unescape(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), plain);
    return text;
}

std::string attribute(const std::string& tag, const char* name) {
    std::smatch m;
    return std::regex_search(tag, m, std::regex(std::string("\\b") + name + "=\"([^\"]*)\"", std::regex::icase))
               ? unescape(m[1].str())
               : std::string();
}

// The inputs of the page's form that holds field, in order, with the first
// of each set field replaced (or added): for forms whose fields repeat one
// name (a grid's column, a list of folder names), where setting one means
// setting its first occurrence.
std::string firstOfEachPost(const std::string& page, const Fields& set, const std::string& field = "RowStamp") {
    Fields fields;
    size_t at = page.find("name=\"" + field + "\"");
    if (at != std::string::npos) {
        size_t start = page.rfind("<form", at), end = page.find("</form>", at);
        std::string form = page.substr(start, end - start);
        static const std::regex input("<input[^>]*>", std::regex::icase);
        for (auto it = std::sregex_iterator(form.begin(), form.end(), input); it != std::sregex_iterator(); ++it) {
            std::string tag = it->str(), type = attribute(tag, "type"), name = attribute(tag, "name");
            if (name.empty() || type == "button" || type == "submit") continue;
            if ((type == "radio" || type == "checkbox") && tag.find(" checked") == std::string::npos) continue;
            fields.emplace_back(name, attribute(tag, "value"));
        }
    }
    for (const auto& [name, value] : set) {
        auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        if (found != fields.end()) found->second = value;
        else fields.emplace_back(name, value);
    }
    return kxtest::formBody(fields);
}

// The calendar grid: "Day15" stands for the field of the month's 15th.
std::string calendarPost(const std::string& page, const Fields& set) {
    std::smatch m;
    std::string day15 = std::regex_search(page, m, std::regex("name=\"(Day_[0-9]+_15)\"")) ? m[1].str() : "Day15";
    Fields named;
    for (const auto& [name, value] : set) named.emplace_back(name == "Day15" ? day15 : name, value);
    return firstOfEachPost(page, named);
}

// An absence of the list: its edit link (or, on the refusal page, the retry
// button reopening what was typed) hands the form its dates, text and stamp.
std::string absencePost(const std::string& page, const Fields& set) {
    std::smatch m;
    // The retry button's call has blanks after its commas, the list's links none.
    static const std::regex retry("editHoliday\\(191, '([0-9-]*)', '([0-9-]*)', '([^']*)', '([0-9a-f]*)'\\)");
    static const std::regex link("editHoliday\\(191,'([0-9-]*)','([0-9-]*)','([^']*)','([0-9a-f]*)'\\)");
    Fields fields = {{"Action", "saveHoliday"}, {"TopAction", "loadHolidayMain"}, {"UserName", "X"},
                     {"UserGroupID", "-1"},     {"UserHolidayID", "191"}};
    if (std::regex_search(page, m, retry) || std::regex_search(page, m, link))
        fields.insert(fields.end(), {{"HolidayFrom", m[1].str()},
                                     {"HolidayTo", m[2].str()},
                                     {"UserText", unescape(m[3].str())},
                                     {"RowStamp", m[4].str()}});
    for (const auto& [name, value] : set) {
        auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        if (found != fields.end()) found->second = value;
        else fields.emplace_back(name, value);
    }
    return kxtest::formBody(fields);
}

}  // namespace

std::vector<StaleForm> adminForms() {
    const std::string folders = "SELECT (SELECT COUNT(*) FROM KX_Project_Folders WHERE FolderName = 'Alpha') || '/' || "
                                "(SELECT COUNT(*) FROM KX_Project_Folders WHERE FolderName = 'Beta')";
    return {
        {"KX_Set_Firm|Action|saveBasic", "admin", "KX_Set_Firm.exe?Action=getBasic", "", {{"City", "Lund"}},
         {{"City", "Umea"}}, "SELECT City FROM KX_CompanyInfo", "Lund", "Umea", "", nullptr, ""},
        {"KX_Set_Firm|Action|saveInvoices", "admin", "KX_Set_Firm.exe?Action=getInvoices", "",
         {{"PaymentTerms", "20"}}, {{"PaymentTerms", "45"}}, "SELECT PaymentTerms FROM KX_BillingInfo", "20", "45", "", nullptr, ""},
        {"KX_Set_Firm|Action|saveAccounts", "admin", "KX_Set_Firm.exe?Action=getAccounts", "", {{"InsideSE", "3001"}},
         {{"InsideSE", "3002"}}, "SELECT InsideSE FROM KX_ContoNumbers WHERE ContoID = 1", "3001", "3002", "",
         [](const std::string& page, const Fields& set) { return firstOfEachPost(page, set); }, ""},
        {"KX_Set_Firm|Action|saveLanguages", "admin", "KX_Set_Firm.exe?Action=getLanguages", "",
         {{"IsDefault", "SE"}}, {{"IsDefault", "EN"}}, "SELECT LanguageID FROM ELQ_Languages WHERE Is_Default = 1",
         "SE", "EN", "", nullptr, ""},
        {"KX_Set_Firm|Action|saveMinuteSettings", "admin", "KX_Set_Firm.exe?Action=getMinuteSettings", "",
         {{"MinuteInterval", "30"}}, {{"MinuteInterval", "10"}},
         "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'MinuteInterval'", "30", "10", "", nullptr, ""},
        {"KX_Set_Firm|Action|saveTimeOrder", "admin", "KX_Set_Firm.exe?Action=getTimeTypes", "",
         {{"TimeTypeOrder#1", "5"}}, {{"TimeTypeOrder#1", "7"}},
         "SELECT OrderBy FROM KX_TimeTypes WHERE TimeTypeID = 1", "5", "7", "", nullptr, ""},
        {"KX_Set_Firm|Action|saveProjectFolders", "admin", "KX_Set_Firm.exe?Action=getProjectFolders", "",
         {{"FolderName", "Alpha"}}, {{"FolderName", "Beta"}}, folders, "1/0", "0/1", "",
         [](const std::string& page, const Fields& set) { return firstOfEachPost(page, set); }, ""},
        {"KX_Set_Firm|Action|saveCustomerFolders", "admin", "KX_Set_Firm.exe?Action=getCustomerFolders", "",
         {{"ProductionPath_Server", "/srv/a"}}, {{"ProductionPath_Server", "/srv/b"}},
         "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'ProductionPath_Server'", "/srv/a", "/srv/b", "",
         [](const std::string& page, const Fields& set) { return firstOfEachPost(page, set); }, ""},
        {"KX_Set_Firm|Action|saveTimeType", "admin", "KX_Set_Firm.exe?Action=editTimeType&TimeTypeID=1", "",
         {{"TimeName#EN", "Normal A"}}, {{"TimeName#EN", "Normal B"}},
         "SELECT EN FROM KX_TimeTypes WHERE TimeTypeID = 1", "Normal A", "Normal B", "", nullptr, ""},
        {"KX_Set_Firm|Action|saveResultUnit", "admin", "KX_Set_Firm.exe?Action=editResultUnit&ResultUnit=200", "",
         {{"ResultUnit#EN", "Unit A"}}, {{"ResultUnit#EN", "Unit B"}},
         "SELECT EN FROM KX_ResultUnit WHERE ResultUnit = '200'", "Unit A", "Unit B", "", nullptr, ""},
        {"KX_Set_Holidays|Action|saveWeekSettings", "admin", "KX_Set_Holidays.exe?Action=editWeekSettings", "",
         {{"FirstWeekDay", "0"}}, {{"FirstWeekDay", "6"}},
         "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'FirstWeekDay'", "0", "6", "", nullptr, ""},
        {"KX_Set_Holidays|Action|saveHoliday", "admin", "KX_Set_Holidays.exe?Action=editHoliday&HolidayID=2", "",
         {{"HolyName#EN", "Epiphany A"}}, {{"HolyName#EN", "Epiphany B"}},
         "SELECT EN FROM KX_Holidays WHERE HolidayID = 2", "Epiphany A", "Epiphany B", "", nullptr, ""},
        {"KX_Set_Teams|Action|saveUserGroup", "admin", "KX_Set_Teams.exe?Action=editUserGroup&UserGroupID=1", "",
         {{"UserGroup#EN", "Team A"}}, {{"UserGroup#EN", "Team B"}},
         "SELECT EN FROM KX_UserGroups WHERE UserGroupID = 1", "Team A", "Team B", "", nullptr, ""},
        // The card's form names its action by script.
        {.row = "KX_Set_Staff|Action|SaveUser",
         .user = "admin",
         .page = "KX_Set_Staff.exe?Action=GetUser&UserName=bob",
         .first = {{"Action", "SaveUser"}, {"City", "Kiruna"}},
         .second = {{"Action", "SaveUser"}, {"Email", "bob@b.example"}},
         .check = "SELECT City || '/' || Email || '/' || Zipcode FROM ELQ_Users WHERE UserName = 'bob'",
         .kept = "Visby/bob@b.example/621 00",
         .secondKept = "Falun/bob@b.example/621 00",
         .setupSql = "UPDATE ELQ_Users SET City = 'Lund', Email = 'bob@a.example', Zipcode = '222 22' "
                     "WHERE UserName = 'bob'",
         .third = {{"Action", "SaveUser"}, {"City", "Visby"}, {"Zipcode", "621 00"}},
         .clash = {{"Action", "SaveUser"}, {"City", "Falun"}},
         .bothKept = "Kiruna/bob@b.example/222 22"},
        {.row = "KX_Set_Goods|Action|saveArticle",
         .user = "leader",
         .page = "KX_Set_Goods.exe?Action=GetArticle&ArtID=9101",
         .first = {{"ArtNumber", "A-1"}},
         .second = {{"Unit", "kg"}},
         .check = "SELECT ArtNumber || '/' || Unit || '/' || ArtGroup FROM KX_ArticlesAndServices WHERE ArtID = 9101",
         .kept = "C-3/kg/G3",
         .secondKept = "D-4/kg/G3",
         .setupSql = "INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, ArtGroup, ArtNumber, Account_Code, Unit, "
                     "Art_Price, Art_Cost, DelivID, OnSalary, SalaryType) "
                     "VALUES (9101, 'Stale card', 'Gammalt kort', 'G0', 'N-0', '', 'st', 10, 5, 1, 0, 0)",
         .third = {{"ArtNumber", "C-3"}, {"ArtGroup", "G3"}},
         .clash = {{"ArtNumber", "D-4"}},
         .bothKept = "A-1/kg/G0"},
        {.row = "KX_Set_Goods|Action|updateLanguages",
         .user = "leader",
         .page = "KX_Set_Goods.exe?Action=loadLanguages&ArtID=9102",
         .first = {{"ArticleName#EN", "Name A"}},
         .second = {{"ArticleName#SE", "Namn B"}},
         .check = "SELECT EN || '/' || SE FROM KX_ArticlesAndServices WHERE ArtID = 9102",
         .kept = "Name C/Namn C",
         .secondKept = "Name D/Namn C",
         .setupSql = "INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, ArtGroup, ArtNumber, Account_Code, Unit, "
                     "Art_Price, Art_Cost, DelivID, OnSalary, SalaryType) "
                     "VALUES (9102, 'Name 0', 'Namn 0', 'G0', 'N-0', '', 'st', 10, 5, 1, 0, 0)",
         .third = {{"ArticleName#EN", "Name C"}, {"ArticleName#SE", "Namn C"}},
         .clash = {{"ArticleName#EN", "Name D"}},
         .bothKept = "Name A/Namn B"},
        {"KX_Set_WorkDays|Action|saveCalendar", "admin",
         "KX_Set_WorkDays.exe?Action=loadCalendarMain&UserName=bob&Year=2027&Month=9", "", {{"Day15", "8"}},
         {{"Day15", "6"}},
         "SELECT WorkingTime FROM KX_UserCalendar WHERE UserName = 'bob' AND RegDate = '2027-09-15'", "480", "360",
         "", calendarPost, ""},
        {"KX_Set_WorkDays|Action|saveDefault", "admin", "KX_Set_WorkDays.exe?Action=loadHolidayMain&UserName=bob",
         "", {{"Day0", "7"}}, {{"Day0", "6"}}, "SELECT Monday FROM KX_DefaultTimes WHERE UserName = 'bob'", "420",
         "360", "UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'FirstWeekDay'", nullptr, ""},
        {"KX_Set_WorkDays|Action|saveHoliday", "admin",
         "KX_Set_WorkDays.exe?Action=loadHolidayMain&UserName=X&UserGroupID=-1&Year=2026&Month=7", "",
         {{"UserText", "Summer A"}}, {{"UserText", "Summer B"}},
         "SELECT UserText FROM KX_UserHolidays WHERE UserHolidayID = 191", "Summer A", "Summer B",
         "INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText) "
         "VALUES (191, -1, 'X', '2026-07-06', '2026-07-10', 'Summer')",
         absencePost, ""},
        // The change page edits one field, the staged name.
        {.row = "KX_StaffImport|Action|SaveUploadUser",
         .user = "admin",
         .page = "KX_StaffImport.exe?Action=ChangeUploadUser&Cnt=901",
         .first = {{"newUserName", "stagea"}},
         .check = "SELECT UserName FROM TEMP_KX_Users WHERE Cnt = 901",
         .kept = "stagec",
         .secondKept = "staged",
         .setupSql = "INSERT INTO TEMP_KX_Users (Cnt, UploadID, UserName, UserRole, Duplicate) "
                     "VALUES (901, 'admin', 'stagee', 3, 0)",
         .third = {{"newUserName", "stagec"}},
         .clash = {{"newUserName", "staged"}}},
    };
}

}  // namespace stale
