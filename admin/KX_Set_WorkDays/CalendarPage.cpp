// KX_Set_WorkDays: the calendar grid of the period (one column per week) and
// the save of a user's typed working time with its re-planning.
#include <map>

#include "KX_GlobalPrint.h"
#include "WorkDays.h"

namespace {

constexpr size_t kInsertBatch = 1000;

// The time sources a dimension is computed from (its value slot needs them
// all; the percentages and differences name two).
TimeSources sourcesOf(int dimensionId) {
    return dimensionId >= 1 && dimensionId <= 17 ? timeSourcesOf(dimensionId) : TimeSources{};
}

// The shown value of every loaded day, by day number.
std::map<std::int64_t, int> dayValues(const WorkDaysRequest& r) {
    std::map<std::int64_t, int> values;
    if (r.dimensionId < 1 || r.dimensionId > 17) return values;
    for (const DaySums& d : r.days) values[tmToSeconds(d.date) / kDay] = d.sums[static_cast<size_t>(r.dimensionId)];
    // A refused grid shows what was typed.
    for (const auto& [day, minutes] : r.keptMinutes) values[day] = minutes;
    return values;
}

int valueOf(const std::map<std::int64_t, int>& values, std::int64_t dayValue) {
    auto it = values.find(dayValue / kDay);
    return it == values.end() ? 0 : it->second;
}

const std::string& dayName(const WorkDaysRequest& r, int weekday) {
    static const std::string none;
    return weekday >= 0 && weekday < static_cast<int>(r.dayNames.size()) ? r.dayNames[static_cast<size_t>(weekday)].text
                                                                          : none;
}

// The user's calendar rows of the shown period, and their stamp.
Sql calendarRows(const WorkDaysRequest& r) {
    return sqlf("UserName = ? AND RegDate >= ? AND RegDate < ?", r.userName, sqlDate(r.period.dateFrom),
                sqlDate(timeToDateText(r.period.lastDay + kDay)));
}
Sql calendarStamp() { return rowsStamp({"RegDate", "WorkingTime"}, {"RegDate", "WorkingTime"}); }

// The stored working time of each day of the period, by day number.
std::map<std::int64_t, int> storedDays(const WorkDaysRequest& r, bool& ok) {
    std::map<std::int64_t, int> stored;
    ok = dbQuery(sqlf("SELECT CAST(RegDate AS date), SUM(WorkingTime) FROM KX_UserCalendar WHERE ? GROUP BY 1",
                      calendarRows(r)),
                 [&](const DbRow& row) { stored[row.dayValue(1) / kDay] = row.integer(2); }).done();
    return stored;
}

}  // namespace

// The grid's base: each shown day's field as the page prints it.
DbResult loadCalendarFormOf(const WorkDaysRequest& r, StampedForm& now) {
    if (!r.editable || r.period.weeks <= 0) return DbResult(DbOutcome::NoRow);
    DbResult stamp = loadRowStamp("KX_UserCalendar", calendarRows(r), now.stamp, calendarStamp());
    if (!stamp.done()) return stamp;
    WorkDaysRequest shown;
    shown.dimensionId = r.dimensionId;
    const MonthPeriod& p = r.period;
    DbResult read = getTimePerDay({.userGroupId = -1, .userName = r.userName, .dateFrom = p.dateFrom, .dateTo = p.dateTo},
                                  sourcesOf(r.dimensionId), shown.days);
    if (read.failed()) return read;
    std::map<std::int64_t, int> values = dayValues(shown);
    for (int col = 0; col < p.weeks; ++col)
        for (int i = 0; i < 7; ++i) {
            std::int64_t day = p.columnStart(col) + i * kDay;
            now.base.push_back({strPrintf("Day_%d_%d", p.firstWeek + col, timeToTm(day).tm_mday),
                                formatTimeValue(valueOf(values, day), r.timeFormat)});
        }
    return stamp;
}

void loadCalendarStamp(WorkDaysRequest& r) {
    if (r.keptStamps || !r.editable) return;
    r.calendarForm = StampedForm{};
    if (loadCalendarFormOf(r, r.calendarForm).failed()) {
        r.calendarForm = StampedForm{};
        r.error = failureText(kWordFailed);
    }
}

void loadCalendar(WorkDaysRequest& r) {
    const MonthPeriod& p = r.period;
    std::string user = r.scope == Scope::User ? r.userName : "X";
    int group = r.scope == Scope::Group ? r.userGroupId : -1;
    noteReadFailure(getTimePerDay({.userGroupId = group, .userName = user, .dateFrom = p.dateFrom, .dateTo = p.dateTo},
                                  sourcesOf(r.dimensionId), r.days),
                    r.error);
    noteReadFailure(getHolidays(sessionUser().Language, p.dateFrom, p.dateTo, r.holidays), r.error);
    noteReadFailure(getUserHolidays(ownerGroup(r), ownerName(r), p.dateFrom, p.dateTo, r.absences), r.error);
}

int monthTime(const WorkDaysRequest& r) {
    int sum = 0;
    for (const auto& [day, value] : dayValues(r))
        if (r.period.inMonth(day * kDay)) sum += value;
    return sum;
}

void printCalendar(const WorkDaysRequest& r) {
    const MonthPeriod& p = r.period;
    if (p.weeks <= 0) return;
    std::map<std::int64_t, int> values = dayValues(r);
    for (int col = 0; col < p.weeks; ++col) {
        std::int64_t start = p.columnStart(col);
        int key = p.firstWeek + col;
        outHtml(htmlf("<td width=\"?%\" valign=\"top\">\n<table width=\"100%\" cellspacing=0 cellpadding=0 border=0>\n" "<tr><td width=\"100%\" colspan=4 align=\"center\" class=\"listHdr\">\n? ?</td></tr>\n" "<tr><td width=\"40%\" class=\"listLabel\" align=\"center\" colspan=2>?</td>\n" "<td width=\"60%\" class=\"listLabel\" align=\"center\" colspan=2>?</td>\n</tr>\n", 100 / p.weeks, trustedHtml(getWord(kWordWeek)), weekOfYear(start, r.firstWeekDay, r.minimalDays), trustedHtml(getWord(kWordDay)), trustedHtml(getWord(kWordTime))));
        int weekSum = 0;
        for (int i = 0; i < 7; ++i) {
            std::int64_t day = start + i * kDay;
            std::tm t = timeToTm(day);
            const Holiday* holiday = findHoliday(t, r.holidays);
            const char* cls = !p.inMonth(day) ? " class=\"grey\""
                              : (t.tm_wday == 0 || holiday) ? " class=\"red\""
                                                            : "";
            outHtml(htmlf("<tr><td class=\"listLine2\" align=\"right\" height=26><font?>?</font></td>\n" "<td class=\"listLine2\" align=\"center\"><font?>", trustedHtml(cls), t.tm_mday, trustedHtml(cls)));
            printHtml(dayName(r, t.tm_wday));
            outWrite("</font>");
            const UserHoliday* absence = holiday ? nullptr : findUserHoliday(t, r.absences);
            if (holiday || absence) {
                outWrite("<img src=\"../images/holidayinfo.gif\" alt=\"");
                printHtml(holiday ? holiday->name : absence->UserText);
                outWrite("\">");
            }
            outWrite("</td>\n<td class=\"listLine2\" align=\"right\">");
            int value = valueOf(values, day);
            weekSum += value;
            std::string text = formatTimeValue(value, r.timeFormat);
            if (r.editable) {
                std::string field = strPrintf("Day_%d_%d", key, t.tm_mday);
                auto kept = r.keptDays.find(field);
                if (kept != r.keptDays.end()) text = kept->second;
                outHtml(htmlf("<input type=\"text\" name=\"?\" value=\"?\" size=\"2\" maxlength=\"6\" "
                              "onChange=\"changeDay(this)\">\n",
                              field, text));
            } else {
                outHtml(htmlf("<font?>?</font>", p.inMonth(day) ? htmlf("") : htmlf(" class=\"grey\""), value == 0 ? htmlf("&nbsp;") : htmlf("?", text)));
            }
            outWrite("</td>\n<td class=\"listLine2\">&nbsp;</td></tr>\n");
        }
        outHtml(htmlf("<tr><td class=\"listLabel\" align=\"center\" colspan=2 height=26><font class=\"small\">?</font></td>\n" "<td class=\"listLabel\" align=\"right\">", trustedHtml(getWord(kWordSum))));
        std::string sum = formatTimeValue(weekSum, r.timeFormat);
        if (r.editable)
            outHtml(htmlf("<input class=\"bold\" type=\"text\" name=\"Week_?\" value=\"?\" size=\"2\" " "onchange=\"recalcAll(false)\">\n", key, sum));
        else
            outHtml(htmlf("<b>?</b>", sum));
        outWrite("</td><td class=\"listLabel\">&nbsp;</td></tr>\n</table></td>\n");
    }
}

WriteEnd saveCalendar(WorkDaysRequest& r, FormCheck& check) {
    checkScope(check, r, false);
    checkMonth(check);
    r.calendarStamp = readRowStamp(check);
    r.keptStamps = true;
    r.calendarForm = postedForm();
    const MonthPeriod& p = r.period;
    // The days sent: blank is no working time; a day not sent keeps its row.
    std::vector<std::pair<std::int64_t, int>> days;
    std::map<std::int64_t, std::string> fields;  // a sent day's field
    if (r.scope == Scope::User)
        for (std::int64_t day = p.firstDay; day <= p.lastDay; day += kDay) {
            std::string field = strPrintf("Day_%d_%d", p.weekKey(day), timeToTm(day).tm_mday);
            std::optional<std::string> kept;
            std::optional<int> minutes = readDayTime(check, field, timeToDateText(day), kept);
            if (kept) r.keptDays[field] = *kept;
            if (minutes) {
                days.push_back({day, *minutes});
                fields[day] = field;
                r.keptMinutes[day / kDay] = *minutes;
            }
        }
    if (!check.ok()) return WriteEnd::Faults;
    // Only a user's grid is typed.
    if (r.scope != Scope::User) {
        r.keptDays.clear();
        r.keptMinutes.clear();
        return WriteEnd::Done;
    }

    Sql sent;
    for (size_t i = 0; i < days.size(); ++i) {
        if (i) sent.append(", ");
        sent.append("?", sqlDate(timeToDateText(days[i].first)));
    }
    DbTransaction tx;
    if (!tx.started()) return WriteEnd::Failed;
    RowClaim claim = claimRows("KX_UserCalendar", calendarRows(r), r.calendarStamp, calendarStamp());
    if (claim == RowClaim::Changed) {
        // The grid keeps what was typed (the user's changes over what is
        // stored now); the notice shows the stored days beside it, before
        // the page, and the form takes the grid as loaded now.
        tx.rollback();
        bool ok = false;
        std::map<std::int64_t, int> stored = storedDays(r, ok);
        r.calendarForm = StampedForm{};
        if (!ok || loadCalendarFormOf(r, r.calendarForm).failed()) {
            r.calendarForm = StampedForm{};
            return WriteEnd::Failed;
        }
        StaleRow row;
        row.current = r.calendarForm.stamp;
        for (const auto& [day, minutes] : days) {
            auto s = stored.find(day / kDay);
            int before = s == stored.end() ? 0 : s->second;
            if (before != minutes)
                row.fields.push_back({timeToDateText(day), formatTimeValue(before, r.timeFormat),
                                      formatTimeValue(minutes, r.timeFormat), {fields[day]}});
        }
        setPageNotice(staleNotice(row));
        r.staleNoticed = true;
        return WriteEnd::Changed;
    }
    if (claim != RowClaim::Claimed) return WriteEnd::Failed;
    r.keptDays.clear();
    r.keptMinutes.clear();
    r.keptStamps = false;
    // The days sent, whatever their time of day.
    if (!days.empty() &&
        dbExec(sqlf("DELETE FROM KX_UserCalendar WHERE UserName = ? AND RegDate >= ? AND RegDate < ?"
                    " AND CAST(RegDate AS date) IN (?)",
                    r.userName, sqlDate(p.dateFrom), sqlDate(timeToDateText(p.lastDay + kDay)), sent)).failed())
        return WriteEnd::Failed;
    std::vector<std::pair<std::int64_t, int>> rows;
    for (const auto& d : days)
        if (d.second > 0) rows.push_back(d);
    for (size_t start = 0; start < rows.size(); start += kInsertBatch) {
        Sql values;
        for (size_t i = start; i < rows.size() && i < start + kInsertBatch; ++i) {
            if (i > start) values.append(", ");
            values.append("(?, ?, ?)", sqlDate(timeToDateText(rows[i].first)), r.userName, rows[i].second);
        }
        if (dbExec(sqlf("INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ?", values)).failed())
            return WriteEnd::Failed;
    }
    if (replanAssignments(p.dateFrom, p.dateTo, {r.userName}) != kReplanDone) return WriteEnd::Failed;
    return tx.commit().done() ? WriteEnd::Done : WriteEnd::Failed;
}
