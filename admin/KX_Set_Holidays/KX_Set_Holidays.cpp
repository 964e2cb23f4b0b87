// KX_Set_Holidays: the public holiday calendar (a name per language and a
// half-day flag per holiday) and the two week-numbering settings that every
// calendar and week number uses, with country presets.
#include <set>

#include "KX_Global.h"

namespace {

// Words of this program.
constexpr unsigned kWordFailed = 1;       // a holiday could not be saved
constexpr unsigned kWordNewHoliday = 6;   // the name of a holiday not saved yet
constexpr unsigned kWordCopyFailed = 20;  // a day could not be copied

class SetHolidays {
public:
    int run();

private:
    void setHolidaysDispatch(const std::string& action);
    bool refuseUnlessAdministrator();
    void saveWeekSettings();
    void readHoliday();
    void storeHoliday();
    void removeHoliday();
    void copyYearHolidays();
    Sql holidayColumns(const char* prefix) const;
    void printYearOptions();
    void printWeekDayOptions();
    void printMinimalOptions();
    void printHolidayList();
    void printHolidayLanguages();
    void printCountrySettings();
    void printHolidayPage(const char* page);

    int year_ = 0, isHalf_ = 0, holidayId_ = 0, toYear_ = 0;
    int firstWeekDay_ = 1, minimalDays_ = 4;
    std::string holyDate_, holyName_, errorMsg_;
    std::vector<LanguageRecord> allLanguages_;
    WordList dayNames_;
};

// The pages read; the week settings, the copy of a year and a holiday's save
// and delete write.
const RequestKinds kRequests = {{{"Action",
                                  {"", "loadAdmTop", "loadCountries", "editWeekSettings", "loadHoliday",
                                   "loadCopyPopup", "backHoliday", "listHoliday", "editHoliday"},
                                  {"saveWeekSettings", "copyHoliday", "saveHoliday", "deleteHoliday"}}}};

void SetHolidays::setHolidaysDispatch(const std::string& action) {
    if (action == "loadAdmTop") {
        printHolidayPage("KX_Set_Firm_top.htm");
    } else if (action == "loadCountries") {
        printHolidayPage("KX_Adm_WeekSettings_countries.htm");
    } else if (action == "editWeekSettings") {
        firstWeekDay_ = getSettingInt("FirstWeekDay");
        minimalDays_ = getSettingInt("MinimalDaysInWeek1");
        printHolidayPage("KX_Adm_WeekSettings.htm");
    } else if (action == "saveWeekSettings") {
        saveWeekSettings();
        printHolidayPage("KX_Adm_WeekSettings.htm");
    } else if (action == "loadHoliday") {
        printHolidayPage("KX_Adm_Holidays_top.htm");
    } else if (action == "loadCopyPopup") {
        printHolidayPage("KX_Adm_Holidays_copy.htm");
    } else if (action == "copyHoliday") {
        if (!refuseUnlessAdministrator()) copyYearHolidays();
        printHolidayPage("KX_Adm_Holidays_top.htm");
    } else if (action == "backHoliday") {
        printHolidayPage("KX_Adm_Holidays_back.htm");
    } else if (action == "listHoliday") {
        printHolidayPage("KX_Adm_Holidays_list.htm");
    } else if (action == "editHoliday") {
        readHoliday();
        printHolidayPage("KX_Adm_Holidays_edit.htm");
    } else if (action == "saveHoliday") {
        if (!refuseUnlessAdministrator()) storeHoliday();
        readHoliday();
        printHolidayPage("KX_Adm_Holidays_edit.htm");
    } else if (action == "deleteHoliday") {
        if (!refuseUnlessAdministrator()) removeHoliday();
        printHolidayPage("KX_Adm_Holidays_top.htm");
    }
}

// True (and the refusal as the page's message) when the user may not write.
bool SetHolidays::refuseUnlessAdministrator() {
    if (isAdministrator()) return false;
    errorMsg_ = getWord(kRefusalWord);
    return true;
}

// Only the numbering schemes that week numbers know are stored.
void SetHolidays::saveWeekSettings() {
    int first = 1, minimal = 4;
    getFormInteger("FirstWeekDay", first, 1);
    getFormInteger("MinimalDaysInWeek1", minimal, 4);
    bool valid = (first == 0 || first == 1 || first == 6) && (minimal == 1 || minimal == 4 || minimal == 7);
    if (!isAdministrator() || !valid) {
        errorMsg_ = getWord(kRefusalWord);
        firstWeekDay_ = getSettingInt("FirstWeekDay");
        minimalDays_ = getSettingInt("MinimalDaysInWeek1");
        return;
    }
    DbTransaction tx;
    if (tx.started() && setSetting("FirstWeekDay", std::to_string(first)) == 0 &&
        setSetting("MinimalDaysInWeek1", std::to_string(minimal)) == 0 && tx.commit() == 0) {
        firstWeekDay_ = first;
        minimalDays_ = minimal;
        return;
    }
    tx.rollback();
    errorMsg_ = getWord(kRefusalWord);
    firstWeekDay_ = getSettingInt("FirstWeekDay");
    minimalDays_ = getSettingInt("MinimalDaysInWeek1");
}

void SetHolidays::readHoliday() {
    if (holidayId_ == 0) {
        holyName_ = getWord(kWordNewHoliday);
        isHalf_ = 0;
        return;
    }
    dbQuery(sqlf("SELECT HolidayDate, ?, IsHalfHoliday FROM KX_Holidays WHERE HolidayID = ?", languageColumn(),
                 holidayId_),
            [&](const DbRow& row) {
                holyDate_ = row.text(1, 30).substr(0, 10);
                holyName_ = row.text(2, 259);
                isHalf_ = row.integer(3);
            });
}

// Every language column: "EN, SE" or, with prefix "h.", "h.EN, h.SE".
Sql SetHolidays::holidayColumns(const char* prefix) const {
    Sql columns;
    for (const LanguageRecord& l : allLanguages_) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        if (!columns.empty()) columns.appendTrusted(", ");
        columns.append("?", sqlIdent(prefix + l.LanguageID));
    }
    return columns;
}

void SetHolidays::storeHoliday() {
    const bool isNew = holidayId_ == 0;
    if (!isValidSqlDate(holyDate_)) {
        errorMsg_ = getWord(kWordFailed);
        return;
    }
    DbTransaction tx;
    if (!tx.started()) {
        errorMsg_ = getWord(kWordFailed);
        return;
    }
    if (holidayId_ != 0) {
        if (dbExec(sqlf("UPDATE KX_Holidays SET HolidayDate = ?, IsHalfHoliday = ? WHERE HolidayID = ?",
                        sqlDate(holyDate_), isHalf_, holidayId_)) < 0) {
            errorMsg_ = getWord(kWordFailed);
            return;
        }
    } else {
        std::string name;
        getFormString("HolyName#" + languageColumn().text, name, 50);
        int id = 0;
        Sql values;
        for (const LanguageRecord& l : allLanguages_)
            if (isSqlIdentifier(l.LanguageID)) values.append(", ?", name);
        if (dbNextKey(SqlIdent{"KX_Holidays"}, SqlIdent{"HolidayID"}, Sql{}, id) != 0 ||
            dbExec(sqlf("INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, ?) VALUES (?, ?, ? ?)",
                        holidayColumns(""), id, sqlDate(holyDate_), isHalf_, values)) < 0) {
            errorMsg_ = getWord(kWordFailed);
            return;
        }
        holidayId_ = id;
    }
    // Each posted language's name, in one statement.
    Sql set = postedLanguageNames("HolyName", 254);
    if (!set.empty() && dbExec(sqlf("UPDATE KX_Holidays SET ? WHERE HolidayID = ?", set, holidayId_)) < 0) {
        errorMsg_ = getWord(kRefusalWord);
        if (isNew) holidayId_ = 0;
        return;
    }
    if (tx.commit() != 0) {
        errorMsg_ = getWord(kWordFailed);
        if (isNew) holidayId_ = 0;
    }
}

void SetHolidays::removeHoliday() {
    if (dbExec(sqlf("DELETE FROM KX_Holidays WHERE HolidayID = ?", holidayId_)) < 0) errorMsg_ = getWord(kRefusalWord);
}

// The year's holidays are copied to ToYear under new keys. A day the target
// year does not have (29 February) or already holds is not copied.
void SetHolidays::copyYearHolidays() {
    if (toYear_ == 0) return;
    struct Source {
        int id;
        std::string date;
    };
    std::vector<Source> sources;
    if (dbQuery(sqlf("SELECT HolidayID, HolidayDate FROM KX_Holidays WHERE HolidayDate BETWEEN ? AND ? "
                     "ORDER BY HolidayDate, HolidayID",
                     sqlDate(strPrintf("%04d-01-01", year_)), sqlDate(strPrintf("%04d-12-31", year_))),
                [&](const DbRow& row) { sources.push_back({row.integer(1), row.text(2, 30).substr(0, 10)}); }) != 0)
        return;
    Sql rows;
    std::set<std::string> dates;
    int n = 0;
    for (const Source& s : sources) {
        std::string date = strPrintf("%04d", toYear_) + (s.date.size() == 10 ? s.date.substr(4) : std::string());
        if (!isValidSqlDate(date)) {
            errorMsg_ = getWord(kWordCopyFailed);
            continue;
        }
        if (!dates.insert(date).second) continue;
        if (n > 0) rows.appendTrusted(", ");
        rows.append("(?, ?, CAST(? AS date))", ++n, s.id, sqlDate(date));
    }
    if (n > 0) {
        DbTransaction tx;
        int next = 0;
        bool ok = tx.started() && dbNextKey(SqlIdent{"KX_Holidays"}, SqlIdent{"HolidayID"}, Sql{}, next) == 0;
        ok = ok && dbExec(sqlf("INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, ?) "
                               "SELECT ? + ROW_NUMBER() OVER (ORDER BY v.n) - 1, v.d, h.IsHalfHoliday, ? "
                               "FROM (VALUES ?) AS v (n, id, d) JOIN KX_Holidays h ON h.HolidayID = v.id "
                               "WHERE NOT EXISTS (SELECT 1 FROM KX_Holidays x WHERE x.HolidayDate = v.d)",
                               holidayColumns(""), next, holidayColumns("h."), rows)) >= 0;
        if (!ok || tx.commit() != 0) errorMsg_ = getWord(kWordCopyFailed);
    }
    year_ = toYear_;
}

void SetHolidays::printYearOptions() {
    for (int y = year_ - 2; y <= year_ + 2; ++y)
        outPrintf("<option value='%d'%s>%d</option>\n", y, y == year_ ? " selected" : "", y);
}

const std::string& dayName(const WordList& days, int id) {
    static const std::string none;
    for (const Word& w : days)
        if (w.id == static_cast<unsigned>(id)) return w.text;
    return none;
}

void SetHolidays::printWeekDayOptions() {
    for (int id : {0, 1, 6}) {
        outPrintf("<option value=\"%d\"%s>", id, id == firstWeekDay_ ? " selected" : "");
        printHtml(dayName(dayNames_, id));
        outWrite("</option>\n");
    }
}

void SetHolidays::printMinimalOptions() {
    for (int n : {1, 4, 7})
        outPrintf("<option value=\"%d\"%s>%d</option>\n", n, n == minimalDays_ ? " selected" : "", n);
}

void SetHolidays::printHolidayList() {
    int line = 0;
    dbQuery(sqlf("SELECT HolidayID, HolidayDate, ? FROM KX_Holidays WHERE HolidayDate BETWEEN ? AND ? "
                 "ORDER BY HolidayDate, HolidayID",
                 languageColumn(), sqlDate(strPrintf("%04d-01-01", year_)), sqlDate(strPrintf("%04d-12-31", year_))),
            [&](const DbRow& row) {
                outPrintf("<tr class=\"listLine%d\"><td>\n<a href=\"javascript:void(0)\" onClick=\"return "
                          "editHoliday(%d)\">",
                          line++ % 2 + 1, row.integer(1));
                printHtml(row.text(2, 30));
                outWrite("</a></td>\n<td>");
                printHtml(row.text(3, 259));
                outWrite("</td></tr>\n");
            });
}

void SetHolidays::printHolidayLanguages() {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    std::vector<std::string> names(languages.size());
    if (holidayId_ != 0) {
        Sql columns;
        for (const LanguageRecord& l : languages) {
            if (!columns.empty()) columns.appendTrusted(", ");
            columns.append("?", isSqlIdentifier(l.LanguageID) ? sqlIdent(l.LanguageID) : SqlIdent{"NULL"});
        }
        if (!languages.empty())
            dbQuery(sqlf("SELECT ? FROM KX_Holidays WHERE HolidayID = ?", columns, holidayId_), [&](const DbRow& row) {
                for (size_t i = 0; i < names.size(); ++i) names[i] = row.text(static_cast<int>(i + 1), 259);
            });
    }
    for (size_t i = 0; i < languages.size(); ++i) {
        std::string id = htmlQuote(languages[i].LanguageID);
        outWrite("<tr><td valign=\"center\" class=\"viewLabel\">");
        printHtml(languages[i].name);
        outWrite(":</td>\n<td valign=\"top\" colspan=2><input type=\"text\" name=\"HolyName#" + id + "\" value=\"");
        printHtml(names[i]);
        outWrite("\" size=30><font class=\"boldRed\">*</font></td></tr>\n<input type=\"hidden\" name=\"LanguageID\" "
                 "value=\"" + id + "\">\n");
    }
}

void SetHolidays::printCountrySettings() {
    int line = 0;
    dbQuery(sqlf("SELECT FirstWeekDay, MinimalDaysInWeek1, ? FROM KX_CountrySettings ORDER BY ?", languageColumn(),
                 languageColumn()),
            [&](const DbRow& row) {
                int cls = line++ % 2 + 1, first = row.integer(1), minimal = row.integer(2);
                outPrintf("<tr><td class=\"listLine%d\" nowrap><a href=\"javascript:void(0)\" "
                          "onClick=\"setSettings(%d,%d)\">",
                          cls, first, minimal);
                printHtml(row.text(3, 255));
                outPrintf("</a></td><td class=\"listLine%d\">", cls);
                printHtml(dayName(dayNames_, first));
                outPrintf("</td><td class=\"listLine%d\">%d</td></tr>\n", cls, minimal);
            });
}

void SetHolidays::printHolidayPage(const char* page) {
    MarkerTable markers = {
        {"DayNameArray", [](std::string_view) { printDayNames(); }},
        {"FirstWeekDay", [&](std::string_view) { outPrintf("%d", firstWeekDay_); }},
        {"MinimalDaysInWeek1", [&](std::string_view) { outPrintf("%d", minimalDays_); }},
        {"HolidayID", [&](std::string_view) { outPrintf("%d", holidayId_); }},
        {"Year", [&](std::string_view) { outPrintf("%d", year_); }},
        {"HolyDate", [&](std::string_view) { printHtml(holyDate_); }},
        {"HolyName", [&](std::string_view) { printHtml(holyName_); }},
        {"ErrorMsg", [&](std::string_view) { printHtml(errorMsg_); }},
        {"YearOptions", [&](std::string_view) { printYearOptions(); }},
        {"WeekDayOptions", [&](std::string_view) { printWeekDayOptions(); }},
        {"MinimalOptions", [&](std::string_view) { printMinimalOptions(); }},
        {"HolidayList", [&](std::string_view) { printHolidayList(); }},
        {"MonthOptions", [](std::string_view) { printMonthOptions("KX_Months", 0); }},
        {"HolidayLanguages", [&](std::string_view) { printHolidayLanguages(); }},
        {"CountrySettings", [&](std::string_view) { printCountrySettings(); }},
        {"CheckIsHalf",
         [&](std::string_view arg) {
             if (!arg.empty() && std::atoi(std::string(arg).c_str()) == isHalf_) outWrite(" checked");
         }},
        {"DeleteButton",
         [&](std::string_view) {
             if (holidayId_ < 1) return;
             outWrite("<input type=\"button\" value=\"");
             printHtml(getWord(40004));
             outWrite("\" onClick=\"deleteHoliday()\">\n");
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(page, markers);
}

int SetHolidays::run() {
    std::string action;
    getFormString("Action", action, 31);
    getFormInteger("Year", year_, 0);
    getFormInteger("IsHalf", isHalf_, 0);
    getFormInteger("HolidayID", holidayId_, 0);
    getFormInteger("FirstWeekDay", firstWeekDay_, 1);
    getFormInteger("MinimalDaysInWeek1", minimalDays_, 4);
    getFormInteger("ToYear", toYear_, 0);
    getFormString("HolyDate", holyDate_, 31);
    DateRecord today;
    fillCurrentDate(today);
    if (holyDate_.empty()) holyDate_ = today.date;
    // Year 0 is the current year.
    if (year_ == 0) year_ = today.year;
    allLanguages_ = getLanguages("", false, false);
    dayNames_ = getWords("Nurv_Days", false);
    setHolidaysDispatch(action);
    return 0;
}

int setHolidaysMain() {
    SetHolidays request;
    return request.run();
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Holidays", kRequests, setHolidaysMain); });
}
