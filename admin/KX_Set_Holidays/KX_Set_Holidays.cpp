// KX_Set_Holidays: the public holiday calendar (a name per language and a
// half-day flag per holiday) and the two week-numbering settings that every
// calendar and week number uses, with country presets.
#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "Actions.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"

namespace {

// Words of this program.
constexpr unsigned kWordFailed = 1;       // a holiday could not be saved
constexpr unsigned kWordNewHoliday = 6;   // the name of a holiday not saved yet
constexpr unsigned kWordCopyFailed = 20;  // a day could not be copied
constexpr unsigned kWordDateHeld = 24;    // another holiday falls on the date

// Years a write may name.
constexpr int kFirstYear = 1901, kLastYear = 2099;
constexpr size_t kNameWidth = 254;

// Field labels of the fault texts.
const FieldLabels kLabels = {{"HolidayID", 2}, {"Year", 3},         {"ToYear", 11},
                             {"HolyDate", 7},  {"IsHalf", 9},       {"FirstWeekDay", 14},
                             {"MinimalDaysInWeek1", 15}};

bool inYears(const std::string& date) {
    int year = std::atoi(date.substr(0, 4).c_str());
    return year >= kFirstYear && year <= kLastYear;
}

// The forms' loaders (Writes::stamped): the week settings, and the holiday
// whose HolidayID the request names.
DbResult loadWeekForm(StampedForm& now);
DbResult loadHolidayForm(StampedForm& now);
DbResult loadHolidayFormOf(int holidayId, StampedForm& now);

class SetHolidays {
public:
    // The action table: the pages read, for everybody; the week settings,
    // the copy of a year and a holiday's save and delete write and are the
    // administrator's.
    static const ActionTable& actions();

private:
    // Reads the request's fields and fills the row's page.
    // A write reads ownFields itself and answers their faults on its page.
    static int serve(void (*page)(SetHolidays&), std::initializer_list<std::string_view> ownFields = {});
    // A refused write: when only the user's rights refused it, the page of
    // its form with the refusal, whatever it was sent; else the refusal
    // page. Nothing is saved.
    static int refuse(void (*page)(SetHolidays&));
    bool readRequest(std::initializer_list<std::string_view> ownFields);
    void saveWeekSettings();
    // The page's form as loaded now, unless the page keeps a refused
    // save's; a failed read shows the failure and no form stamp.
    void showForm(DbResult (*loader)(StampedForm&));
    void keepPostedForm();
    void readHoliday();
    void storeHoliday();
    bool readNames(FormCheck& check, std::map<std::string, std::string>& names);
    void refuseStale(const std::string& date, std::optional<int> isHalf,
                     const std::map<std::string, std::string>& names);
    int heldDate(const std::string& date, int otherThan, const std::map<std::string, std::string>& names,
                 std::optional<int> isHalf, bool& same);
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
    // A refused save shows what was typed.
    bool keepInput_ = false;
    // The stamp a save was posted with.
    RowStamp stamp_;
    // The stamp and base the page's form carries; formKept_: a refused
    // save's, which showForm leaves.
    StampedForm form_;
    bool formKept_ = false;
    std::vector<LanguageRecord> allLanguages_;
    WordList dayNames_;
};

const ActionTable& SetHolidays::actions() {
    static const ActionTable table{"Action", {
        {"loadAdmTop", Access::Read, Who::AnyUser,
         [] { return serve([](SetHolidays& h) { h.printHolidayPage("KX_Set_Firm_top.htm"); }); }},
        {"loadCountries", Access::Read, Who::AnyUser,
         [] { return serve([](SetHolidays& h) { h.printHolidayPage("KX_Adm_WeekSettings_countries.htm"); }); }},
        {"editWeekSettings", Access::Read, Who::AnyUser, [] {
             return serve([](SetHolidays& h) {
                 h.firstWeekDay_ = getSettingInt("FirstWeekDay");
                 h.minimalDays_ = getSettingInt("MinimalDaysInWeek1");
                 h.showForm(loadWeekForm);
                 h.printHolidayPage("KX_Adm_WeekSettings.htm");
             });
         }},
        {"loadHoliday", Access::Read, Who::AnyUser,
         [] { return serve([](SetHolidays& h) { h.printHolidayPage("KX_Adm_Holidays_top.htm"); }); }},
        {"loadCopyPopup", Access::Read, Who::AnyUser,
         [] { return serve([](SetHolidays& h) { h.printHolidayPage("KX_Adm_Holidays_copy.htm"); }); }},
        {"backHoliday", Access::Read, Who::AnyUser,
         [] { return serve([](SetHolidays& h) { h.printHolidayPage("KX_Adm_Holidays_back.htm"); }); }},
        {"listHoliday", Access::Read, Who::AnyUser,
         [] { return serve([](SetHolidays& h) { h.printHolidayPage("KX_Adm_Holidays_list.htm"); }); }},
        {"editHoliday", Access::Read, Who::AnyUser, [] {
             return serve([](SetHolidays& h) {
                 h.readHoliday();
                 h.printHolidayPage("KX_Adm_Holidays_edit.htm");
             });
         }},
        {"saveWeekSettings", Writes::stamped("RowStamp", loadWeekForm), Who::Administrator, [] {
             return serve([](SetHolidays& h) {
                 h.saveWeekSettings();
                 h.printHolidayPage("KX_Adm_WeekSettings.htm");
             }, {"FirstWeekDay", "MinimalDaysInWeek1"});
         }, Refusal{[] {
             return refuse([](SetHolidays& h) {
                 h.firstWeekDay_ = getSettingInt("FirstWeekDay");
                 h.minimalDays_ = getSettingInt("MinimalDaysInWeek1");
                 h.showForm(loadWeekForm);
                 h.printHolidayPage("KX_Adm_WeekSettings.htm");
             });
         }}},
        {"copyHoliday", Writes::insertsOnly(), Who::Administrator, [] {
             return serve([](SetHolidays& h) {
                 h.copyYearHolidays();
                 h.printHolidayPage("KX_Adm_Holidays_top.htm");
             }, {"Year", "ToYear"});
         }, Refusal{[] { return refuse([](SetHolidays& h) { h.printHolidayPage("KX_Adm_Holidays_top.htm"); }); }}},
        {"saveHoliday", Writes::stamped("RowStamp", loadHolidayForm), Who::Administrator, [] {
             return serve([](SetHolidays& h) {
                 h.storeHoliday();
                 h.readHoliday();
                 h.printHolidayPage("KX_Adm_Holidays_edit.htm");
             }, {"HolidayID", "IsHalf"});
         }, Refusal{[] {
             return refuse([](SetHolidays& h) {
                 h.readHoliday();
                 h.printHolidayPage("KX_Adm_Holidays_edit.htm");
             });
         }}},
        {"deleteHoliday", Writes::noEdit("deletes a holiday by key"), Who::Administrator, [] {
             return serve([](SetHolidays& h) {
                 h.removeHoliday();
                 h.printHolidayPage("KX_Adm_Holidays_top.htm");
             }, {"HolidayID"});
         }, Refusal{[] { return refuse([](SetHolidays& h) { h.printHolidayPage("KX_Adm_Holidays_top.htm"); }); }}},
    }};
    return table;
}

const std::string& dayName(const WordList& days, int id);

// The two settings rows of the week page and their stamp.
const Sql& weekSettingsRows() {
    static const Sql rows = sqlf("SettingName IN ('FirstWeekDay', 'MinimalDaysInWeek1')");
    return rows;
}
Sql weekSettingsStamp() { return rowsStamp({"SettingName", "SettingValue"}, {"SettingName"}); }

// The week page's form: the two settings as its choices show them.
DbResult loadWeekForm(StampedForm& now) {
    DbResult stamp = loadRowStamp("KX_Settings", weekSettingsRows(), now.stamp, weekSettingsStamp());
    if (!stamp.done()) return stamp;
    for (const char* name : {"FirstWeekDay", "MinimalDaysInWeek1"}) {
        std::string value;
        bool first = true;
        DbResult read = dbQuery(sqlf("SELECT SettingValue FROM KX_Settings WHERE SettingName = ?", name),
                                [&](const DbRow& row) {
                                    if (first) value = row.text(1, 259);
                                    first = false;
                                });
        if (read.failed()) return read;
        now.base.push_back({name, std::to_string(std::atoi(value.c_str()))});
    }
    return stamp;
}

// A holiday's edit form: its date, half-day flag and a name per active
// language, as the page prints them.
DbResult loadHolidayFormOf(int holidayId, StampedForm& now) {
    if (holidayId <= 0) return DbResult(DbOutcome::NoRow);
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    Sql columns;
    for (const LanguageRecord& l : languages)
        columns.append(", ?", isSqlIdentifier(l.LanguageID) ? sqlIdent(l.LanguageID) : SqlIdent{"NULL"});
    DbResult read = dbQuery(sqlf("SELECT ?, HolidayDate, IsHalfHoliday? FROM KX_Holidays WHERE HolidayID = ?",
                                 xminStamp(), columns, holidayId),
                            [&](const DbRow& row) {
                                if (now.stamp) return;
                                now.stamp = row.text(1, 32);
                                now.base.push_back({"HolyDate", row.text(2, 30).substr(0, 10)});
                                now.base.push_back({"IsHalf", std::to_string(row.integer(3))});
                                for (size_t i = 0; i < languages.size(); ++i)
                                    now.base.push_back({"HolyName#" + languages[i].LanguageID,
                                                        row.text(static_cast<int>(i + 4), 259)});
                            });
    if (read.failed()) return read;
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

DbResult loadHolidayForm(StampedForm& now) {
    FormCheck key;
    std::optional<int> id = key.integer("HolidayID", 1, INT_MAX);
    return id ? loadHolidayFormOf(*id, now) : DbResult(DbOutcome::NoRow);
}

void SetHolidays::showForm(DbResult (*loader)(StampedForm&)) {
    if (formKept_) return;
    form_ = StampedForm{};
    if (loader(form_).failed()) {
        form_ = StampedForm{};
        errorMsg_ = getWord(kRefusalWord);
    }
}

// A save refused for its fields carries the stamp and base it was posted with.
void SetHolidays::keepPostedForm() {
    form_ = postedForm();
    formKept_ = true;
}

// Only the numbering schemes that week numbers know are stored; a setting
// the page did not send keeps its value.
void SetHolidays::saveWeekSettings() {
    firstWeekDay_ = getSettingInt("FirstWeekDay");
    minimalDays_ = getSettingInt("MinimalDaysInWeek1");
    FormCheck check;
    stamp_ = readRowStamp(check);
    std::optional<std::string> first = check.choice("FirstWeekDay", {"0", "1", "6"}, Need::Optional);
    std::optional<std::string> minimal = check.choice("MinimalDaysInWeek1", {"1", "4", "7"}, Need::Optional);
    if (!check.ok()) {
        errorMsg_ = formFaultText(check, kRefusalWord, kLabels);
        keepPostedForm();
        return;
    }
    DbTransaction tx;
    RowClaim claim = tx.started() ? claimRows("KX_Settings", weekSettingsRows(), stamp_, weekSettingsStamp())
                                  : RowClaim::Failed;
    if (claim == RowClaim::Claimed && (!first || setSetting("FirstWeekDay", *first) == 0) &&
        (!minimal || setSetting("MinimalDaysInWeek1", *minimal) == 0) && tx.commit().done()) {
        if (first) firstWeekDay_ = std::atoi(first->c_str());
        if (minimal) minimalDays_ = std::atoi(minimal->c_str());
        showForm(loadWeekForm);
        return;
    }
    tx.rollback();
    if (claim != RowClaim::Changed) {
        errorMsg_ = getWord(kRefusalWord);
        firstWeekDay_ = getSettingInt("FirstWeekDay");
        minimalDays_ = getSettingInt("MinimalDaysInWeek1");
        showForm(loadWeekForm);
        return;
    }
    // The page keeps the typed settings, shows the stored ones beside them
    // (before the page, never inside its error paragraph) and carries the
    // form as loaded now.
    showForm(loadWeekForm);
    formKept_ = true;
    StaleRow row;
    row.current = form_.stamp;
    firstWeekDay_ = getSettingInt("FirstWeekDay");
    minimalDays_ = getSettingInt("MinimalDaysInWeek1");
    if (first)
        row.fields.push_back({getWord(14), dayName(dayNames_, firstWeekDay_),
                              dayName(dayNames_, std::atoi(first->c_str())), {"FirstWeekDay"}});
    if (minimal)
        row.fields.push_back({getWord(15), std::to_string(minimalDays_), *minimal, {"MinimalDaysInWeek1"}});
    if (first) firstWeekDay_ = std::atoi(first->c_str());
    if (minimal) minimalDays_ = std::atoi(minimal->c_str());
    if (errorMsg_.empty()) setPageNotice(staleNotice(row));
}

// The holiday shown; after a refused save only its title, the rest as typed.
void SetHolidays::readHoliday() {
    if (holidayId_ <= 0) {
        holyName_ = getWord(kWordNewHoliday);
        if (!keepInput_) isHalf_ = 0;
        return;
    }
    DbResult read =
        dbQuery(sqlf("SELECT HolidayDate, ?, IsHalfHoliday, ? FROM KX_Holidays WHERE HolidayID = ?", languageColumn(),
                     xminStamp(), holidayId_),
                [&](const DbRow& row) {
                    holyName_ = row.text(2, 259);
                    if (keepInput_) return;
                    holyDate_ = row.text(1, 30).substr(0, 10);
                    isHalf_ = row.integer(3);
                });
    if (read.failed()) errorMsg_ = getWord(kRefusalWord);
    if (formKept_) return;
    form_ = StampedForm{};
    if (loadHolidayFormOf(holidayId_, form_).failed()) {
        form_ = StampedForm{};
        errorMsg_ = getWord(kRefusalWord);
    }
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

// The names sent, by language column: each posted language's own, and for a
// new holiday the user's language's name in every other column. Each must
// hold more than blanks.
bool SetHolidays::readNames(FormCheck& check, std::map<std::string, std::string>& names) {
    auto read = [&](const std::string& id) -> std::optional<std::string> {
        FormCheck one;
        std::optional<std::string> name = one.text("HolyName#" + id, kNameWidth);
        if (one.ok()) return name;
        std::string label = id;
        for (const LanguageRecord& l : allLanguages_)
            if (l.LanguageID == id && !l.name.empty()) label = l.name;
        check.fault(label, one.first()->state);
        return std::nullopt;
    };
    if (holidayId_ == 0) {
        std::string own = languageColumn().text;
        std::optional<std::string> name = read(own);
        for (const LanguageRecord& l : allLanguages_)
            if (isSqlIdentifier(l.LanguageID)) names[l.LanguageID] = name.value_or("");
    }
    for (const std::string& id : postedLanguageIds())
        if (std::optional<std::string> name = read(id)) names[id] = *name;
    return check.ok();
}

// The holiday other than otherThan that falls on date (0 when none); same
// tells whether it holds the names and half-day flag sent.
int SetHolidays::heldDate(const std::string& date, int otherThan, const std::map<std::string, std::string>& names,
                          std::optional<int> isHalf, bool& same) {
    Sql equal = sqlf("1 = 1");
    for (const auto& [id, name] : names) equal.append(" AND ? = ?", sqlIdent(id), name);
    if (isHalf) equal.append(" AND IsHalfHoliday = ?", *isHalf);
    int held = 0;
    same = false;
    if (!dbQuery(sqlf("SELECT HolidayID, CASE WHEN ? THEN 1 ELSE 0 END FROM KX_Holidays WHERE HolidayDate = ?"
                     " AND HolidayID <> ? ORDER BY HolidayID",
                     equal, sqlDate(date), otherThan),
                [&](const DbRow& row) {
                    if (held != 0) return;
                    held = row.integer(1);
                    same = row.integer(2) == 1;
                }).done())
        return -1;
    return held;
}

// A holiday's save. Every field is read first; on any fault nothing is
// stored and the page shows what was typed. A date holds one holiday: the
// same new holiday sent again answers with the first one, another one on a
// held date is refused.
void SetHolidays::storeHoliday() {
    FormCheck check;
    std::optional<int> id = check.integer("HolidayID", 0, INT_MAX, Need::Optional);
    holidayId_ = id.value_or(holidayId_ < 0 ? 0 : holidayId_);
    if (holidayId_ != 0) stamp_ = readRowStamp(check);
    std::optional<std::string> date = check.date("HolyDate");
    if (date && !inYears(*date)) check.fault("HolyDate", FieldState::OutOfRange);
    std::optional<int> isHalf = check.integer("IsHalf", 0, 1, Need::Optional);
    std::map<std::string, std::string> names;
    readNames(check, names);
    auto refuse = [&](std::string message) {
        errorMsg_ = std::move(message);
        keepInput_ = true;
        getFormString("HolyDate", holyDate_, 31);
        if (!formKept_) keepPostedForm();
    };
    if (!check.ok()) {
        const FieldFault* dateFault = nullptr;
        for (const FieldFault& f : check.faults())
            if (f.field == "HolyDate" && f.state != FieldState::OutOfRange) dateFault = &f;
        refuse(formFaultText(check, dateFault ? kWordFailed : kRefusalWord, kLabels));
        return;
    }
    const bool isNew = holidayId_ == 0;
    DbTransaction tx;
    int key = 0;
    // The key's lock also keeps two saves from taking one date.
    if (!tx.started() || !dbNextKey(SqlIdent{"KX_Holidays"}, SqlIdent{"HolidayID"}, Sql{}, key).done()) {
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    if (!isNew) {
        // A holiday changed since the page read it is left as it is.
        RowClaim claim = claimRow("KX_Holidays", "HolidayID", sqlf("HolidayID = ?", holidayId_), stamp_);
        if (claim == RowClaim::Failed) {
            errorMsg_ = getWord(kRefusalWord);
            return;
        }
        if (claim == RowClaim::Changed) {
            tx.rollback();
            refuseStale(*date, isHalf, names);
            return;
        }
        if (claim != RowClaim::Claimed) {
            // Deleted since its page showed it: what was typed stays on the
            // page, with no stamp.
            formKept_ = true;
            refuse(stamp_ ? rowDeletedText() : failureText(kWordNotFound));
            return;
        }
    }
    bool same = false;
    int held = heldDate(*date, holidayId_, names, isNew ? std::optional<int>(isHalf.value_or(0)) : isHalf, same);
    if (held < 0) {
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    if (held > 0 && isNew && same) {
        holidayId_ = held;
        return;
    }
    if (held > 0) {
        check.fault("HolyDate", FieldState::OutOfRange);
        refuse(formFaultText(check, kWordDateHeld, kLabels));
        return;
    }
    DbResult rc = DbOutcome::Done;
    if (isNew) {
        Sql columns, values;
        for (const auto& [language, name] : names) {
            columns.append(", ?", sqlIdent(language));
            values.append(", ?", name);
        }
        rc = dbExec(sqlf("INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday?) VALUES (?, ?, ?" "?)", columns,
                         key, sqlDate(*date), isHalf.value_or(0), values));
    } else {
        // A field not sent keeps its stored value.
        Sql set = sqlf("HolidayDate = ?", sqlDate(*date));
        if (isHalf) set.append(", IsHalfHoliday = ?", *isHalf);
        for (const auto& [language, name] : names) set.append(", ? = ?", sqlIdent(language), name);
        rc = dbExec(sqlf("UPDATE KX_Holidays SET ? WHERE HolidayID = ?", set, holidayId_));
    }
    if (rc.failed() || tx.commit().failed()) {
        refuse(getWord(kRefusalWord));
        return;
    }
    if (isNew) holidayId_ = key;
}

// A holiday changed since the page read it: the page keeps what was typed,
// shows the stored holiday beside it and carries its current stamp, so that
// saving the page again stores the typed holiday.
void SetHolidays::refuseStale(const std::string& date, std::optional<int> isHalf,
                              const std::map<std::string, std::string>& names) {
    keepInput_ = true;
    getFormString("HolyDate", holyDate_, 31);
    StaleRow row;
    DbResult read = dbQuery(
        sqlf("SELECT HolidayDate, IsHalfHoliday, ?, ? FROM KX_Holidays WHERE HolidayID = ?", xminStamp(),
             holidayColumns(""), holidayId_),
        [&](const DbRow& stored) {
            row.current = stored.text(3, 32);
            row.fields.push_back({getWord(7), stored.text(1, 30).substr(0, 10), date, {"HolyDate"}});
            if (isHalf)
                row.fields.push_back(
                    {getWord(9), std::to_string(stored.integer(2)), std::to_string(*isHalf), {"IsHalf"}});
            int column = 4;
            for (const LanguageRecord& l : allLanguages_) {
                if (!isSqlIdentifier(l.LanguageID)) continue;
                auto typed = names.find(l.LanguageID);
                if (typed != names.end())
                    row.fields.push_back({l.name.empty() ? l.LanguageID : l.name, stored.text(column, 259),
                                          typed->second, {"HolyName#" + l.LanguageID}});
                ++column;
            }
        });
    if (read.failed()) row.fields.clear();
    // The form carries the holiday as loaded now; the notice stands before the page.
    form_ = StampedForm{};
    formKept_ = true;
    if (read.failed() || loadHolidayFormOf(holidayId_, form_).failed()) {
        form_ = StampedForm{};
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    setPageNotice(staleNotice(row));
}

void SetHolidays::removeHoliday() {
    FormCheck check;
    std::optional<int> id = check.integer("HolidayID", 1, INT_MAX);
    RowStamp stamp = readRowStamp(check);
    if (!check.ok()) {
        errorMsg_ = formFaultText(check, kRefusalWord, kLabels);
        return;
    }
    // Only the holiday as the page showed it is deleted.
    DbResult rc = dbExec(sqlf("DELETE FROM KX_Holidays WHERE HolidayID = ??", *id, rowStampCondition(stamp)));
    if (rc.noRow()) {
        RowClaim why = unclaimedRow("KX_Holidays", sqlf("HolidayID = ?", *id));
        errorMsg_ = why == RowClaim::Changed   ? rowChangedText()
                    : why == RowClaim::Missing ? failureText(kWordNotFound)
                                               : getWord(kRefusalWord);
    } else if (!rc.done()) {
        errorMsg_ = getWord(kRefusalWord);
    }
}

// The year's holidays are copied to ToYear under new keys. A day the target
// year does not have (29 February) or already holds is not copied.
void SetHolidays::copyYearHolidays() {
    FormCheck check;
    check.integer("Year", kFirstYear, kLastYear);
    check.integer("ToYear", kFirstYear, kLastYear);
    if (!check.ok()) {
        errorMsg_ = formFaultText(check, kRefusalWord, kLabels);
        return;
    }
    struct Source {
        int id;
        std::string date;
    };
    std::vector<Source> sources;
    if (!dbQuery(sqlf("SELECT HolidayID, HolidayDate FROM KX_Holidays WHERE HolidayDate BETWEEN ? AND ? "
                     "ORDER BY HolidayDate, HolidayID",
                     sqlDate(strPrintf("%04d-01-01", year_)), sqlDate(strPrintf("%04d-12-31", year_))),
                [&](const DbRow& row) { sources.push_back({row.integer(1), row.text(2, 30).substr(0, 10)}); }).done())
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
        bool ok = tx.started() && dbNextKey(SqlIdent{"KX_Holidays"}, SqlIdent{"HolidayID"}, Sql{}, next).done();
        ok = ok && !dbExec(sqlf("INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, ?) "
                               "SELECT ? + ROW_NUMBER() OVER (ORDER BY v.n) - 1, v.d, h.IsHalfHoliday, ? "
                               "FROM (VALUES ?) AS v (n, id, d) JOIN KX_Holidays h ON h.HolidayID = v.id "
                               "WHERE NOT EXISTS (SELECT 1 FROM KX_Holidays x WHERE x.HolidayDate = v.d)",
                               holidayColumns(""), next, holidayColumns("h."), rows)).failed();
        if (!ok || tx.commit().failed()) errorMsg_ = getWord(kWordCopyFailed);
    }
    year_ = toYear_;
}

void SetHolidays::printYearOptions() {
    for (int y = year_ - 2; y <= year_ + 2; ++y)
        outHtml(htmlf("<option value='?'?>?</option>\n", y, y == year_ ? htmlf(" selected") : Html(), y));
}

const std::string& dayName(const WordList& days, int id) {
    static const std::string none;
    for (const Word& w : days)
        if (w.id == static_cast<unsigned>(id)) return w.text;
    return none;
}

void SetHolidays::printWeekDayOptions() {
    for (int id : {0, 1, 6}) {
        outHtml(htmlf("<option value=\"?\"?>", id, id == firstWeekDay_ ? htmlf(" selected") : Html()));
        printHtml(dayName(dayNames_, id));
        outWrite("</option>\n");
    }
}

void SetHolidays::printMinimalOptions() {
    for (int n : {1, 4, 7})
        outHtml(htmlf("<option value=\"?\"?>?</option>\n", n, n == minimalDays_ ? htmlf(" selected") : Html(), n));
}

void SetHolidays::printHolidayList() {
    int line = 0;
    DbResult read = dbQuery(sqlf("SELECT HolidayID, HolidayDate, ? FROM KX_Holidays WHERE HolidayDate BETWEEN ? AND ? "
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
    // A list cut short says so where it stands.
    if (read.failed()) printHtml(getWord(kRefusalWord));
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
        // Empty names would be saved over the stored ones: no fields then.
        if (!languages.empty() &&
            dbQuery(sqlf("SELECT ? FROM KX_Holidays WHERE HolidayID = ?", columns, holidayId_), [&](const DbRow& row) {
                for (size_t i = 0; i < names.size(); ++i) names[i] = row.text(static_cast<int>(i + 1), 259);
            }).failed()) {
            printHtml(getWord(kRefusalWord));
            return;
        }
    }
    if (keepInput_)
        for (size_t i = 0; i < languages.size(); ++i)
            if (const FormEntry* e = findFirstEntry("HolyName#" + languages[i].LanguageID)) names[i] = e->value;
    for (size_t i = 0; i < languages.size(); ++i) {
        const std::string& id = languages[i].LanguageID;
        outHtml(htmlf("<tr><td valign=\"center\" class=\"viewLabel\">?:</td>\n<td valign=\"top\" colspan=2><input "
                      "type=\"text\" name=\"HolyName#?\" value=\"?\" size=30><font class=\"boldRed\">*</font></td>"
                      "</tr>\n<input type=\"hidden\" name=\"LanguageID\" value=\"?\">\n",
                      languages[i].name, id, names[i], id));
    }
}

void SetHolidays::printCountrySettings() {
    int line = 0;
    DbResult read = dbQuery(
        sqlf("SELECT FirstWeekDay, MinimalDaysInWeek1, ? FROM KX_CountrySettings ORDER BY ?", languageColumn(),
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
    if (read.failed()) printHtml(getWord(kRefusalWord));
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
        {kRowStampField, stampedFormMarker(form_)},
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

int SetHolidays::serve(void (*page)(SetHolidays&), std::initializer_list<std::string_view> ownFields) {
    SetHolidays request;
    if (!request.readRequest(ownFields)) return answerBadRequest();
    page(request);
    return 0;
}

int SetHolidays::refuse(void (*page)(SetHolidays&)) {
    if (!refusedByRights(actions())) {
        printRefusalPage();
        return 0;
    }
    SetHolidays request;
    (void)request.readRequest({});
    request.errorMsg_ = getWord(kRefusalWord);
    page(request);
    return 0;
}

// False when a page parameter other than the write's own fields does not read.
bool SetHolidays::readRequest(std::initializer_list<std::string_view> ownFields) {
    FormCheck check;
    // Year 0 is the current year.
    auto year = [&](const char* field) {
        int y = check.integer(field, 0, kLastYear, Need::Optional).value_or(0);
        if (y > 0 && y < kFirstYear) check.fault(field, FieldState::OutOfRange);
        return y < kFirstYear ? 0 : y;
    };
    year_ = year("Year");
    toYear_ = year("ToYear");
    isHalf_ = check.integer("IsHalf", 0, 1, Need::Optional).value_or(0);
    holidayId_ = check.integer("HolidayID", 0, INT_MAX, Need::Optional).value_or(0);
    firstWeekDay_ = check.integer("FirstWeekDay", 0, 6, Need::Optional).value_or(1);
    minimalDays_ = check.integer("MinimalDaysInWeek1", 1, 7, Need::Optional).value_or(4);
    getFormString("HolyDate", holyDate_, 31);
    DateRecord today;
    fillCurrentDate(today);
    if (holyDate_.empty()) holyDate_ = today.date;
    if (year_ == 0) year_ = today.year;
    allLanguages_ = getLanguages("", false, false);
    dayNames_ = getWords("Nurv_Days", false);
    return std::ranges::all_of(check.faults(), [&](const FieldFault& f) {
        return std::ranges::find(ownFields, f.field) != ownFields.end();
    });
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Set_Holidays", SetHolidays::actions()); });
}
