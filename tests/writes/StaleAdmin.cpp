// Stale-save cases (see StaleForms.h): the administration programs' settings
// pages, definitions, user cards, articles, work days and the staff import.
#include <algorithm>
#include <regex>

#include "HtmlForms.h"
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
        for (size_t in = form.find("<input"); in != std::string::npos; in = form.find("<input", in + 1)) {
            std::string tag = form.substr(in, form.find('>', in) + 1 - in);
            std::string type = kxtest::tagAttribute(tag, "<input", "type"),
                        name = kxtest::tagAttribute(tag, "<input", "name");
            if (name.empty() || type == "button" || type == "submit") continue;
            if ((type == "radio" || type == "checkbox") && tag.find(" checked") == std::string::npos) continue;
            fields.emplace_back(name, kxtest::tagAttribute(tag, "<input", "value"));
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
    Fields named;
    for (const auto& [name, value] : set) {
        std::smatch m;
        bool day = std::regex_match(name, std::regex("Day[0-9]+")) &&
                   std::regex_search(page, m, std::regex("name=\"(Day_[0-9]+_" + name.substr(3) + ")\""));
        named.emplace_back(day ? m[1].str() : name, value);
    }
    return firstOfEachPost(page, named);
}

// An absence of the list: its edit link (or, on the refusal page, the retry
// button reopening what was typed) hands the form its dates, text, stamp and
// base.
std::string absencePost(const std::string& page, const Fields& set) {
    std::smatch m;
    // The retry button's call has blanks after its commas, the list's links none.
    static const std::regex retry(
        "editHoliday\\(191, '([0-9-]*)', '([0-9-]*)', '([^']*)', '([0-9a-f]*)', '([^']*)'\\)");
    static const std::regex link("editHoliday\\(191,'([0-9-]*)','([0-9-]*)','([^']*)','([0-9a-f]*)','([^']*)'\\)");
    Fields fields = {{"Action", "saveHoliday"}, {"TopAction", "loadHolidayMain"}, {"UserName", "X"},
                     {"UserGroupID", "-1"},     {"UserHolidayID", "191"}};
    if (std::regex_search(page, m, retry) || std::regex_search(page, m, link))
        fields.insert(fields.end(), {{"HolidayFrom", m[1].str()},
                                     {"HolidayTo", m[2].str()},
                                     {"UserText", unescape(m[3].str())},
                                     {"RowStamp", m[4].str()},
                                     {"RowStampBase", unescape(m[5].str())}});
    for (const auto& [name, value] : set) {
        auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        if (found != fields.end()) found->second = value;
        else fields.emplace_back(name, value);
    }
    return kxtest::formBody(fields);
}

// A third language, inactive and used by no one: every table with a column
// per language gets its column, holding the Swedish values.
const char* const kThirdLanguage =
    "DO $$ DECLARE t record; BEGIN "
    "FOR t IN SELECT c.table_name, c.character_maximum_length AS width FROM information_schema.columns c "
    "JOIN information_schema.tables b ON b.table_name = c.table_name AND b.table_schema = c.table_schema "
    "WHERE c.column_name = 'se' AND c.table_schema = current_schema() AND b.table_type = 'BASE TABLE' LOOP "
    "EXECUTE format('ALTER TABLE %I ADD COLUMN de varchar(%s)', t.table_name, COALESCE(t.width, 4000)); "
    "EXECUTE format('UPDATE %I SET de = se', t.table_name); END LOOP; END $$;"
    "INSERT INTO ELQ_Languages (LanguageID, Language, EN, SE, DE, Is_Default, Is_Active) "
    "VALUES ('DE', 'Deutsch', 'German', 'Tyska', 'Deutsch', 0, 0);";

}  // namespace

std::vector<StaleForm> adminForms() {
    return {
        {.row = "KX_Set_Firm|Action|saveBasic",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getBasic",
         .first = {{"City", "Lund"}},
         .second = {{"Phone", "08-2"}},
         .check = "SELECT City || '/' || Phone FROM KX_CompanyInfo",
         .kept = "Umea/08-3",
         .secondKept = "Kiruna/08-3",
         .third = {{"City", "Umea"}, {"Phone", "08-3"}},
         .clash = {{"City", "Kiruna"}},
         .bothKept = "Lund/08-2"},
        {.row = "KX_Set_Firm|Action|saveInvoices",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getInvoices",
         .first = {{"PaymentTerms", "20"}},
         .second = {{"ShipVia", "Post"}},
         .check = "SELECT PaymentTerms || '/' || ShipVia FROM KX_BillingInfo",
         .kept = "25/Rail",
         .secondKept = "45/Rail",
         .third = {{"PaymentTerms", "25"}, {"ShipVia", "Rail"}},
         .clash = {{"PaymentTerms", "45"}},
         .bothKept = "20/Post"},
        // The grid sends a column's cells under one name: the first is row 1's.
        {.row = "KX_Set_Firm|Action|saveAccounts",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getAccounts",
         .first = {{"InsideSE", "3001"}},
         .second = {{"InsideEU", "3101"}},
         .check = "SELECT InsideSE || '/' || InsideEU || '/' || OutsideEU FROM KX_ContoNumbers WHERE ContoID = 1",
         .kept = "3002/3101/3201",
         .secondKept = "3003/3101/3201",
         .buildPost = [](const std::string& page, const Fields& set) { return firstOfEachPost(page, set); },
         .third = {{"InsideSE", "3002"}, {"OutsideEU", "3201"}},
         .clash = {{"InsideSE", "3003"}},
         .bothKept = "3001/3101/3019"},
        // A third language, unused and inactive, gives the default three values.
        {.row = "KX_Set_Firm|Action|saveLanguages",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getLanguages",
         .first = {{"IsDefault", "SE"}},
         .second = {{"IsActive", "SE"}},
         .check = "SELECT string_agg(LanguageID || Is_Active || Is_Default, ',' ORDER BY LanguageID) FROM ELQ_Languages",
         .kept = "DE01,EN10,SE10",
         .secondKept = "DE00,EN11,SE10",
         .setupSql = kThirdLanguage,
         .third = {{"IsDefault", "DE"}, {"IsActive", "SE"}},
         .clash = {{"IsDefault", "EN"}},
         .bothKept = "DE00,EN10,SE11"},
        {.row = "KX_Set_Firm|Action|saveMinuteSettings",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getMinuteSettings",
         .check = "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'MinuteInterval'",
         .kept = "30",
         .secondKept = "10",
         .third = {{"MinuteInterval", "30"}},
         .clash = {{"MinuteInterval", "10"}}},
        {.row = "KX_Set_Firm|Action|saveTimeOrder",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getTimeTypes",
         .first = {{"TimeTypeOrder#1", "5"}},
         .second = {{"TimeTypeOrder#2", "6"}},
         .check = "SELECT string_agg(OrderBy::text, '/' ORDER BY TimeTypeID) FROM KX_TimeTypes WHERE TimeTypeID IN (1, 2)",
         .kept = "7/8",
         .secondKept = "9/8",
         .third = {{"TimeTypeOrder#1", "7"}, {"TimeTypeOrder#2", "8"}},
         .clash = {{"TimeTypeOrder#1", "9"}},
         .bothKept = "5/6"},
        // A list of names without keys: the list is one field.
        {.row = "KX_Set_Firm|Action|saveProjectFolders",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getProjectFolders",
         .check = "SELECT string_agg(FolderName, ',' ORDER BY FolderName) FROM KX_Project_Folders",
         .kept = "Alpha,Drawings,Reports",
         .secondKept = "Beta,Drawings,Reports",
         .buildPost = [](const std::string& page, const Fields& set) { return firstOfEachPost(page, set); },
         .third = {{"FolderName", "Alpha"}},
         .clash = {{"FolderName", "Beta"}}},
        {.row = "KX_Set_Firm|Action|saveCustomerFolders",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=getCustomerFolders",
         .first = {{"FolderName", "Alpha"}},
         .second = {{"ProductionPath_Server", "/srv/a"}},
         .check = "SELECT (SELECT string_agg(FolderName, ',' ORDER BY FolderName) FROM KX_Customer_Folders) || '/' || "
                  "(SELECT string_agg(SettingValue, '' ORDER BY SettingName) FROM KX_Settings "
                  "WHERE SettingName IN ('ProductionPath_Server', 'ProductionPath_User'))",
         .kept = "Beta,Correspondence//srv/aP:/b",
         .secondKept = "Correspondence,Gamma//srv/aP:/b",
         .buildPost = [](const std::string& page, const Fields& set) { return firstOfEachPost(page, set); },
         .third = {{"FolderName", "Beta"}, {"ProductionPath_User", "P:/b"}},
         .clash = {{"FolderName", "Gamma"}},
         .bothKept = "Alpha,Correspondence//srv/a"},
        {.row = "KX_Set_Firm|Action|saveTimeType",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=editTimeType&TimeTypeID=1",
         .first = {{"TimeName#EN", "Normal A"}},
         .second = {{"TypeNumber", "21"}},
         .check = "SELECT EN || '/' || TypeNumber || '/' || CostPerHour FROM KX_TimeTypes WHERE TimeTypeID = 1",
         .kept = "Normal B/22/5",
         .secondKept = "Normal C/22/5",
         .third = {{"TimeName#EN", "Normal B"}, {"TypeNumber", "22"}, {"CostPerHour", "5.00"}},
         .clash = {{"TimeName#EN", "Normal C"}},
         .bothKept = "Normal A/21/0"},
        {.row = "KX_Set_Firm|Action|saveResultUnit",
         .user = "admin",
         .page = "KX_Set_Firm.exe?Action=editResultUnit&ResultUnit=200",
         .first = {{"ResultUnit#EN", "Unit A"}},
         .second = {{"ResultUnit#SE", "Enhet A"}},
         .check = "SELECT EN || '/' || SE FROM KX_ResultUnit WHERE ResultUnit = '200'",
         .kept = "Unit B/Enhet B",
         .secondKept = "Unit C/Enhet B",
         .third = {{"ResultUnit#EN", "Unit B"}, {"ResultUnit#SE", "Enhet B"}},
         .clash = {{"ResultUnit#EN", "Unit C"}},
         .bothKept = "Unit A/Enhet A"},
        {.row = "KX_Set_Holidays|Action|saveWeekSettings",
         .user = "admin",
         .page = "KX_Set_Holidays.exe?Action=editWeekSettings",
         .first = {{"FirstWeekDay", "0"}},
         .second = {{"MinimalDaysInWeek1", "1"}},
         .check = "SELECT string_agg(SettingValue, '/' ORDER BY SettingName) FROM KX_Settings "
                  "WHERE SettingName IN ('FirstWeekDay', 'MinimalDaysInWeek1')",
         .kept = "6/4",
         .secondKept = "1/4",
         .third = {{"FirstWeekDay", "6"}, {"MinimalDaysInWeek1", "4"}},
         .clash = {{"FirstWeekDay", "1"}},
         .bothKept = "0/1"},
        {.row = "KX_Set_Holidays|Action|saveHoliday",
         .user = "admin",
         .page = "KX_Set_Holidays.exe?Action=editHoliday&HolidayID=2",
         .first = {{"HolyName#EN", "Epiphany A"}},
         .second = {{"HolyName#SE", "Trettondag A"}},
         .check = "SELECT EN || '/' || SE FROM KX_Holidays WHERE HolidayID = 2",
         .kept = "Epiphany B/Trettondag B",
         .secondKept = "Epiphany C/Trettondag B",
         .third = {{"HolyName#EN", "Epiphany B"}, {"HolyName#SE", "Trettondag B"}},
         .clash = {{"HolyName#EN", "Epiphany C"}},
         .bothKept = "Epiphany A/Trettondag A"},
        {.row = "KX_Set_Teams|Action|saveUserGroup",
         .user = "admin",
         .page = "KX_Set_Teams.exe?Action=editUserGroup&UserGroupID=1",
         .first = {{"UserGroup#EN", "Team A"}},
         .second = {{"UserGroup#SE", "Lag A"}},
         .check = "SELECT EN || '/' || SE FROM KX_UserGroups WHERE UserGroupID = 1",
         .kept = "Team B/Lag B",
         .secondKept = "Team C/Lag B",
         .third = {{"UserGroup#EN", "Team B"}, {"UserGroup#SE", "Lag B"}},
         .clash = {{"UserGroup#EN", "Team C"}},
         .bothKept = "Team A/Lag A"},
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
        // An untouched day keeps what is stored: the refusal's form stores
        // only the days its user changed.
        {.row = "KX_Set_WorkDays|Action|saveCalendar",
         .user = "admin",
         .page = "KX_Set_WorkDays.exe?Action=loadCalendarMain&UserName=bob&Year=2027&Month=9",
         .first = {{"Day15", "8"}},
         .second = {{"Day16", "6"}},
         .check = "SELECT string_agg(COALESCE((SELECT SUM(WorkingTime) FROM KX_UserCalendar WHERE UserName = 'bob' "
                  "AND CAST(RegDate AS date) = d), 0)::text, '/' ORDER BY d) FROM (VALUES (DATE '2027-09-15'), "
                  "(DATE '2027-09-16'), (DATE '2027-09-17')) AS days (d)",
         .kept = "420/360/300",
         .secondKept = "240/360/300",
         .buildPost = calendarPost,
         .third = {{"Day15", "7"}, {"Day17", "5"}},
         .clash = {{"Day15", "4"}},
         .bothKept = "480/360/0"},
        {.row = "KX_Set_WorkDays|Action|saveDefault",
         .user = "admin",
         .page = "KX_Set_WorkDays.exe?Action=loadHolidayMain&UserName=bob",
         .first = {{"Day0", "7"}},
         .second = {{"Day1", "6"}},
         .check = "SELECT Monday || '/' || Tuesday || '/' || Wednesday FROM KX_DefaultTimes WHERE UserName = 'bob'",
         .kept = "300/360/240",
         .secondKept = "180/360/240",
         .setupSql = "UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'FirstWeekDay'",
         .third = {{"Day0", "5"}, {"Day2", "4"}},
         .clash = {{"Day0", "3"}},
         .bothKept = "420/360/480"},
        {.row = "KX_Set_WorkDays|Action|saveHoliday",
         .user = "admin",
         .page = "KX_Set_WorkDays.exe?Action=loadHolidayMain&UserName=X&UserGroupID=-1&Year=2026&Month=7",
         .first = {{"UserText", "Summer A"}},
         .second = {{"HolidayTo", "2026-07-11"}},
         .check = "SELECT to_char(DateTo, 'YYYY-MM-DD') || '/' || UserText FROM KX_UserHolidays WHERE UserHolidayID = 191",
         .kept = "2026-07-12/Summer B",
         .secondKept = "2026-07-12/Summer C",
         .setupSql = "INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText) "
                     "VALUES (191, -1, 'X', '2026-07-06', '2026-07-10', 'Summer')",
         .buildPost = absencePost,
         .third = {{"UserText", "Summer B"}, {"HolidayTo", "2026-07-12"}},
         .clash = {{"UserText", "Summer C"}},
         .bothKept = "2026-07-11/Summer A"},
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
