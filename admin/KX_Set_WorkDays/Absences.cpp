// KX_Set_WorkDays: absence periods and default weeks of the scope, and the
// absence list of the absence page.
#include <climits>
#include <cstdlib>

#include "WorkDays.h"

namespace {

const char* const kWeekColumns = "Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday";

Sql weekColumns() {
    Sql s;
    s.appendTrusted(kWeekColumns);
    return s;
}

// The scope's own default-week row(s).
Sql defaultWeekOwner(const WorkDaysRequest& r) {
    if (r.scope == Scope::User) return sqlf("UserName = ?", r.userName);
    return sqlf("UserGroupID = ? AND UserName = 'X'", ownerGroup(r));
}

// The stamp of the scope's default week.
Sql weekStamp() {
    return rowsStamp({"UserGroupID", "UserName", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                      "Saturday"},
                     {"UserGroupID", "UserName"});
}

// The scope's own absence rows: the user's, the group's or everybody's.
Sql absenceOwner(const WorkDaysRequest& r) {
    if (r.scope == Scope::User) return sqlf("UserName = ?", r.userName);
    if (r.scope == Scope::Group) return sqlf("UserGroupID = ? AND UserName = 'X'", r.userGroupId);
    return sqlf("UserGroupID < 0");
}

// An update or delete of an absence that changed no row: changed when the
// scope's row is there with another stamp, refused when the row exists in
// another scope, not found when it does not.
WriteEnd notChanged(const WorkDaysRequest& r, int userHolidayId) {
    int count = 0, own = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserHolidays WHERE UserHolidayID = ?", userHolidayId), count).done() ||
        !dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserHolidays WHERE UserHolidayID = ? AND ?", userHolidayId,
                        absenceOwner(r)),
                   own).done())
        return WriteEnd::Failed;
    if (own > 0 && r.absenceStamp) return WriteEnd::Changed;
    return count == 0 ? WriteEnd::NotFound : WriteEnd::Failed;
}

// A date of a year that a write may name.
bool inYears(const std::string& date) {
    int year = std::atoi(date.substr(0, 4).c_str());
    return year >= kFirstYear && year <= kLastYear;
}

// "YYYY-MM-DD" of a loaded date.
std::string dateText(const std::tm& t) { return tmDateText(t); }

// A heading row; its text is made of words and quoted names.
void printHeading(const Html& text) { outHtml(htmlf("<tr><td width=\"100%\"><b>?</b></td></tr>\n", text)); }

// An absence's base as its form sends it.
FormValues absenceBase(const std::string& from, const std::string& to, const std::string& text) {
    return {{"HolidayFrom", from}, {"HolidayTo", to}, {"UserText", text}};
}

// One period: its dates, and the links that edit and delete it (with the
// row's stamp, hex digits only, and the edit with its base, url-encoded).
void printPeriod(const WorkDaysRequest& r, const UserHoliday& h, bool links) {
    std::string from = dateText(h.DateFrom), to = dateText(h.DateTo);
    outHtml(htmlf("<tr><td>? - ?", from, to));
    if (links) {
        auto found = r.absenceStamps.find(h.UserHolidayID);
        std::string stamp = found != r.absenceStamps.end() ? found->second : std::string();
        std::string base = stamp.empty() ? std::string() : encodeFormValues(absenceBase(from, to, h.UserText));
        // The texts go into onClick script strings; words print as they are.
        outHtml(htmlf("&nbsp;&nbsp;<a href=\"javascript:void(0)\" onClick=\"return editHoliday(?,'?','?','?','?','?')\">?"
                      "</a>&nbsp;&nbsp;<a href=\"javascript:void(0)\" onClick=\"return deleteHoliday(?,'?','?','?')\">?",
                      h.UserHolidayID, from, to, scriptQuote(h.UserText), stamp, base, trustedHtml(getWord(kWordEdit)),
                      h.UserHolidayID, from, to, stamp, trustedHtml(getWord(kWordDelete))));
        outWrite("</a>");
    }
    outWrite("</td></tr>\n");
}

template <class Keep>
void printPeriods(const WorkDaysRequest& r, bool links, Keep keep) {
    bool any = false;
    for (const UserHoliday& h : r.absences)
        if (keep(h)) {
            printPeriod(r, h, links);
            any = true;
        }
    if (!any) {
        outWrite("<tr><td>");
        printWord(kWordNoAbsence);
        outWrite("</td></tr>\n");
    }
}

}  // namespace

void loadDefaultWeek(WorkDaysRequest& r) {
    r.defaultWeek.fill(0);
    bool read = false;
    // An empty week would be saved back over the stored one: the page says so.
    if (dbQuery(sqlf("SELECT ? FROM KX_DefaultTimes WHERE ?", weekColumns(), defaultWeekOwner(r)),
                [&](const DbRow& row) {
                    if (read) return;
                    for (int d = 0; d < 7; ++d) r.defaultWeek[static_cast<size_t>(d)] = row.integer(d + 1);
                    read = true;
                })
            .failed())
        r.error = failureText(kWordFailed);
}

// The default week's base: Day0 to Day6 from the first weekday, as the page
// prints them (a scope without its own row shows zeros).
DbResult loadWeekFormOf(const WorkDaysRequest& r, StampedForm& now) {
    DbResult stamp = loadRowStamp("KX_DefaultTimes", defaultWeekOwner(r), now.stamp, weekStamp());
    if (stamp.failed()) return stamp;
    std::array<int, 7> week{};
    bool read = false;
    DbResult values = dbQuery(sqlf("SELECT ? FROM KX_DefaultTimes WHERE ?", weekColumns(), defaultWeekOwner(r)),
                              [&](const DbRow& row) {
                                  if (read) return;
                                  for (int d = 0; d < 7; ++d) week[static_cast<size_t>(d)] = row.integer(d + 1);
                                  read = true;
                              });
    if (values.failed()) return values;
    for (int n = 0; n < 7; ++n)
        now.base.push_back({strPrintf("Day%d", n),
                            formatTimeValue(week[static_cast<size_t>(((r.firstWeekDay + n) % 7 + 7) % 7)],
                                            r.timeFormat)});
    return DbResult(DbOutcome::Done);
}

void loadWeekStamp(WorkDaysRequest& r) {
    if (r.keptStamps) return;
    r.weekForm = StampedForm{};
    if (loadWeekFormOf(r, r.weekForm).failed()) {
        r.weekForm = StampedForm{};
        r.error = failureText(kWordFailed);
    }
}

WriteEnd saveHoliday(WorkDaysRequest& r, FormCheck& check) {
    checkScope(check, r, true);
    std::optional<int> id = check.integer("UserHolidayID", 0, INT_MAX);
    if (id && *id > 0) {
        r.absenceStamp = readRowStamp(check);
        r.absenceForm = postedForm();
    }
    std::optional<std::string> from = check.date("HolidayFrom"), to = check.date("HolidayTo");
    std::optional<std::string> text = check.text("UserText", 50, Need::Optional);
    if (from && !inYears(*from)) check.fault("HolidayFrom", FieldState::OutOfRange);
    if (to && !inYears(*to)) check.fault("HolidayTo", FieldState::OutOfRange);
    if (from && to && *to < *from) check.fault("HolidayTo", FieldState::OutOfRange);
    if (!check.ok()) {
        r.keptAbsence = true;
        return WriteEnd::Faults;
    }

    if (*id == 0) {
        DbTransaction tx;
        int key = 0;
        if (!tx.started() || !dbNextKey(sqlIdent("KX_UserHolidays"), sqlIdent("UserHolidayID"), Sql(), key).done())
            return WriteEnd::Failed;
        // A second submit of the same new absence finds the first one.
        int same = 0;
        if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserHolidays WHERE ? AND UserGroupID = ? AND DateFrom = ?"
                            " AND DateTo = ? AND COALESCE(UserText, '') = ?",
                            absenceOwner(r), ownerGroup(r), sqlDate(*from), sqlDate(*to), text.value_or("")),
                       same).done())
            return WriteEnd::Failed;
        if (same > 0) return WriteEnd::Done;
        if (dbExec(sqlf("INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText)"
                        " VALUES (?, ?, ?, ?, ?, ?)",
                        key, ownerGroup(r), ownerName(r), sqlDate(*from), sqlDate(*to), text.value_or(""))).failed())
            return WriteEnd::Failed;
        return tx.commit().done() ? WriteEnd::Done : WriteEnd::Failed;
    }
    // A description not sent keeps the stored one.
    Sql setText = text ? sqlf(", UserText = ?", *text) : Sql();
    DbResult rc = dbExec(sqlf("UPDATE KX_UserHolidays SET UserGroupID = ?, UserName = ?, DateFrom = ?, DateTo = ??"
                         " WHERE UserHolidayID = ? AND ??",
                         ownerGroup(r), ownerName(r), sqlDate(*from), sqlDate(*to), setText, *id, absenceOwner(r),
                         rowStampCondition(r.absenceStamp)));
    if (rc.failed()) return WriteEnd::Failed;
    if (rc.done()) return WriteEnd::Done;
    WriteEnd why = notChanged(r, *id);
    if (why == WriteEnd::NotFound && r.absenceStamp) {
        // Deleted since its page showed it: the retry reopens what was
        // typed, with no stamp.
        r.keptAbsence = true;
        r.absenceForm = StampedForm{};
        return WriteEnd::Deleted;
    }
    if (why != WriteEnd::Changed) return why;
    // The retry reopens what was typed with the absence as loaded now, so
    // that saving it stores what this user changed; the notice shows the
    // stored one, before the page.
    r.keptAbsence = true;
    r.absenceForm = StampedForm{};
    if (loadAbsenceFormOf(r, *id, r.absenceForm).failed()) {
        r.absenceForm = StampedForm{};
        return WriteEnd::Failed;
    }
    StaleRow row;
    row.current = r.absenceForm.stamp;
    for (const auto& [field, stored] : r.absenceForm.base) {
        const std::string* typed = field == "HolidayFrom" ? &*from : field == "HolidayTo" ? &*to : text ? &*text : nullptr;
        if (!typed) continue;
        unsigned label = field == "HolidayFrom" ? kWordFrom : field == "HolidayTo" ? kWordTo : kWordDescription;
        row.fields.push_back({getWord(label), stored, *typed, {field}});
    }
    setPageNotice(staleNotice(row));
    r.staleNoticed = true;
    return why;
}

WriteEnd deleteHoliday(WorkDaysRequest& r, FormCheck& check) {
    checkScope(check, r, false);
    std::optional<int> id = check.integer("UserHolidayID", 1, INT_MAX);
    r.absenceStamp = readRowStamp(check);
    if (!check.ok()) return WriteEnd::Faults;
    DbResult rc = dbExec(sqlf("DELETE FROM KX_UserHolidays WHERE UserHolidayID = ? AND ??", *id, absenceOwner(r),
                         rowStampCondition(r.absenceStamp)));
    if (rc.failed()) return WriteEnd::Failed;
    return rc.done() ? WriteEnd::Done : notChanged(r, *id);
}

WriteEnd saveDefault(WorkDaysRequest& r, FormCheck& check) {
    checkScope(check, r, false);
    r.weekStamp = readRowStamp(check, kWeekStampField);
    r.keptStamps = true;
    r.weekForm = postedForm(kWeekStampField);
    // Posted positions run from the first weekday; the rows from Sunday. A
    // day not sent keeps its stored time.
    loadDefaultWeek(r);
    std::array<int, 7> week = r.defaultWeek;
    WordList dayNames = getWords("Nurv_Days", false);
    for (int n = 0; n < 7; ++n) {
        size_t weekday = static_cast<size_t>(((r.firstWeekDay + n) % 7 + 7) % 7);
        std::string label = weekday < dayNames.size() ? dayNames[weekday].text : std::string();
        std::optional<int> minutes = readDayTime(check, strPrintf("Day%d", n), label, r.keptWeek[static_cast<size_t>(n)]);
        if (minutes) week[weekday] = *minutes;
    }
    std::optional<int> allGroups = check.integer("AllGroups", 0, 1, Need::Optional);
    std::optional<int> allUsers = check.integer("AllUsers", 0, 1, Need::Optional);
    if (!check.ok()) return WriteEnd::Faults;

    Sql values;
    for (int d = 0; d < 7; ++d) {
        if (d) values.append(", ");
        values.append("?", week[static_cast<size_t>(d)]);
    }
    // The spreading options exist only for an administrator, in the scopes
    // whose page offers them.
    bool toGroups = allGroups.value_or(0) != 0 && isAdministrator() && r.scope == Scope::Everybody;
    bool toUsers = allUsers.value_or(0) != 0 && isAdministrator() && r.scope != Scope::User;

    DbTransaction tx;
    if (!tx.started()) return WriteEnd::Failed;
    RowClaim claim = claimRows("KX_DefaultTimes", defaultWeekOwner(r), r.weekStamp, weekStamp());
    if (claim == RowClaim::Changed) {
        // The week keeps what was typed; the notice shows the stored week
        // beside it, before the page, and the form takes the week as loaded now.
        tx.rollback();
        loadDefaultWeek(r);
        r.weekForm = StampedForm{};
        if (!r.error.empty() || loadWeekFormOf(r, r.weekForm).failed()) {
            r.weekForm = StampedForm{};
            return WriteEnd::Failed;
        }
        StaleRow row;
        row.current = r.weekForm.stamp;
        for (int n = 0; n < 7; ++n) {
            size_t weekday = static_cast<size_t>(((r.firstWeekDay + n) % 7 + 7) % 7);
            if (!r.keptWeek[static_cast<size_t>(n)]) continue;
            row.fields.push_back({weekday < dayNames.size() ? dayNames[weekday].text : std::string(),
                                  formatTimeValue(r.defaultWeek[weekday], r.timeFormat),
                                  formatTimeValue(week[weekday], r.timeFormat), {strPrintf("Day%d", n)}});
        }
        setPageNotice(staleNotice(row));
        r.staleNoticed = true;
        return WriteEnd::Changed;
    }
    if (claim != RowClaim::Claimed) return WriteEnd::Failed;
    r.keptWeek = {};
    r.keptStamps = false;
    if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE ?", defaultWeekOwner(r))).failed()) return WriteEnd::Failed;
    if (dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, ?) VALUES (?, ?, ?)", weekColumns(),
                    ownerGroup(r), ownerName(r), values)).failed())
        return WriteEnd::Failed;
    if (toGroups) {
        if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserGroupID >= 0 AND UserName = 'X'")).failed() ||
            dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, ?) SELECT UserGroupID, 'X', ?"
                        " FROM KX_UserGroups WHERE UserGroupID >= 0",
                        weekColumns(), values)).failed())
            return WriteEnd::Failed;
    }
    if (toUsers) {
        Sql groups = r.scope == Scope::Group ? sqlf("UserGroupID = ?", r.userGroupId) : sqlf("UserGroupID >= 0");
        if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserName <> 'X' AND ?", groups)).failed() ||
            dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, ?) SELECT UserGroupID, UserName, ?"
                        " FROM KX_Users WHERE UserName <> 'X' AND ?",
                        weekColumns(), values, groups)).failed())
            return WriteEnd::Failed;
    }
    return tx.commit().done() ? WriteEnd::Done : WriteEnd::Failed;
}

// The stamps of the listed absences, in one query.
void loadAbsenceStamps(WorkDaysRequest& r) {
    Sql ids;
    for (const UserHoliday& h : r.absences) {
        if (!ids.empty()) ids.append(", ");
        ids.append("?", h.UserHolidayID);
    }
    if (ids.empty()) return;
    // Without them the absences' links carry no stamp and every change is refused.
    if (dbQuery(sqlf("SELECT UserHolidayID, ? FROM KX_UserHolidays WHERE UserHolidayID IN (?)", xminStamp(), ids),
                [&](const DbRow& row) { r.absenceStamps[row.integer(1)] = row.text(2, 32); })
            .failed())
        r.error = failureText(kWordFailed);
}

void printAbsenceList(const WorkDaysRequest& r) {
    printHeading(trustedHtml(getWord(kWordAbsences)));
    printHeading(trustedHtml(getWord(kWordEverybody)));
    printPeriods(r, r.scope == Scope::Everybody, [](const UserHoliday& h) { return h.UserGroupID < 0; });
    if (r.scope == Scope::Everybody) return;
    printHeading(htmlf("?: ?", trustedHtml(getWord(kWordGroupOf)), r.groupName));
    printPeriods(r, r.scope == Scope::Group,
                 [](const UserHoliday& h) { return h.UserGroupID >= 0 && h.UserName == "X"; });
    if (r.scope != Scope::User) return;
    printHeading(htmlf("?: ?", trustedHtml(getWord(kWordUserOf)), r.fullName));
    printPeriods(r, true, [&](const UserHoliday& h) { return h.UserName == r.userName; });
}

void printAbsenceRetry(const WorkDaysRequest& r) {
    if (!r.keptAbsence) {
        outWrite("0, '', '', '', '', ''");
        return;
    }
    // Script strings inside the page's markup.
    const bool stamped = r.userHolidayId > 0 && r.absenceForm.stamp;
    outHtml(htmlf("?, '?', '?', '?', '?', '?'", r.userHolidayId > 0 ? r.userHolidayId : 0, scriptQuote(r.holidayFrom),
                  scriptQuote(r.holidayTo), scriptQuote(r.userText), stamped ? *r.absenceForm.stamp : std::string(),
                  stamped ? encodeFormValues(r.absenceForm.base) : std::string()));
}

DbResult loadAbsenceFormOf(const WorkDaysRequest& r, int userHolidayId, StampedForm& now) {
    if (userHolidayId <= 0) return DbResult(DbOutcome::NoRow);
    DbResult read = dbQuery(sqlf("SELECT ?, to_char(DateFrom, 'YYYY-MM-DD'), to_char(DateTo, 'YYYY-MM-DD'), UserText"
                                 " FROM KX_UserHolidays WHERE UserHolidayID = ? AND ?",
                                 xminStamp(), userHolidayId, absenceOwner(r)),
                            [&](const DbRow& row) {
                                if (now.stamp) return;
                                now.stamp = row.text(1, 32);
                                now.base = absenceBase(row.text(2, 10), row.text(3, 10), row.text(4, 50));
                            });
    if (read.failed()) return read;
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}
