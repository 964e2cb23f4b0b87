// KX_LoadPlan: the table of periods with a row per project, phase and part
// (or per user), a sum row per period and the total.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "Html.h"
#include "KX_Global.h"
#include "LoadPlan.h"
#include "KX_GlobalPrint.h"

namespace {
constexpr long long kDay = 86400;

// The keys a period and a sum row share.
using PeriodKey = std::tuple<int, int, int>;

struct Period {
    long long start = 0, next = 0;  // day values
    PeriodKey key;
    Html heading;
    bool red = false;
};

std::string cut20(std::string text) { return text.size() > 20 ? text.substr(0, 20) : text; }

class PeriodWalker {
public:
    PeriodWalker(const LoadPlanRequest& r) : r_(r), last_(dateTextToTime(r.DateTo)) {
        for (const Word& w : getWords("Nurv_Days", false)) dayNames_.push_back(cut20(w.text));
        for (const Word& w : getWords("Nurv_Months", false)) monthNames_.push_back(cut20(w.text));
        if (r.ViewType == kPeriodDay) {
            read_ = !getHolidays(sessionUser().Language, r.DateFrom, r.DateTo, holidays_).failed() &&
                    !getUserHolidays(r.UserGroupID, r.UserName, "", "", absences_).failed();
        }
    }

    // Whether the holidays and absences (day view) were read.
    bool read() const { return read_; }

    Period at(long long t) const {
        Period p;
        p.start = t;
        std::tm d = timeToTm(t);
        const int year = d.tm_year + 1900, month = d.tm_mon + 1;
        const int week = weekOfYear(t, r_.FirstWeekDay, r_.MinimalDaysInWeek1);
        switch (r_.ViewType) {
        case kPeriodDay: {
            p.key = {year, month, d.tm_mday};
            const Holiday* h = findHoliday(d, holidays_);
            const UserHoliday* a = h ? nullptr : findUserHoliday(d, absences_);
            p.red = d.tm_wday == 0 || h || a;
            // Words print as they are; the holiday or absence is a text.
            p.heading = htmlf("? ? ? ?   ? ? ?", trustedHtml(name(dayNames_, d.tm_wday)), d.tm_mday,
                              trustedHtml(name(monthNames_, month - 1)), year, trustedHtml(getWord(14)), week,
                              h ? h->name : a ? a->UserText : std::string());
            p.next = t + kDay;
            break;
        }
        case kPeriodWeek: {
            // The whole week of t, as the loaders group it; the heading names
            // the days of it that lie in the range.
            const int wy = weekYear(t, week, r_.FirstWeekDay, r_.MinimalDaysInWeek1);
            p.key = {wy, week, 0};
            p.next = weekStartTime(wy, week, r_.FirstWeekDay, r_.MinimalDaysInWeek1) + 7 * kDay;
            const long long end = std::min(p.next - kDay, last_);
            p.heading = htmlf("?-? ? ? ? ?", shortDate(t), shortDate(end), trustedHtml(getWord(14)), week,
                              trustedHtml(getWord(15)), wy);
            break;
        }
        case kPeriodMonth:
            p.key = {year, month, 0};
            p.heading = htmlf("? ?", trustedHtml(name(monthNames_, month - 1)), year);
            // The first of the next month: a period from the 29th to the 31st
            // would otherwise skip the month after it.
            p.next = dateTextToTime(strPrintf("%04d-%02d-01", month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1));
            break;
        default:
            p.key = {year, 0, 0};
            p.heading = htmlf("?", year);
            // 1 January: a range that ends early in the next year keeps it.
            p.next = dateTextToTime(strPrintf("%04d-01-01", year + 1));
            break;
        }
        return p;
    }

    PeriodKey keyOf(int year, int month, int week, int weekYear, int day) const {
        switch (r_.ViewType) {
        case kPeriodDay: return {year, month, day};
        case kPeriodWeek: return {weekYear, week, 0};
        case kPeriodMonth: return {year, month, 0};
        default: return {year, 0, 0};
        }
    }

private:
    static const std::string& name(const std::vector<std::string>& list, int i) {
        static const std::string none;
        return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : none;
    }
    static std::string shortDate(long long t) {
        std::tm d = timeToTm(t);
        return strPrintf("%02d%02d%02d", d.tm_year % 100, d.tm_mon + 1, d.tm_mday);
    }

    const LoadPlanRequest& r_;
    long long last_;  // day value of DateTo
    std::vector<std::string> dayNames_, monthNames_;
    std::vector<Holiday> holidays_;
    std::vector<UserHoliday> absences_;
    bool read_ = true;
};

TimeSources querySources(const std::vector<TimeDimension>& dims) {
    TimeSources sources;
    for (const TimeDimension& d : dims)
        sources |= TimeSources::ofBaseIds(d.DimensionType == kDimensionBase ? d.DimensionID : (d.CalcID1 | d.CalcID2));
    return sources;
}

void printValue(const TimeDimension& d, int value, bool inRow, int timeFormat) {
    if (d.DimensionType == kDimensionPercent) outPrintf("%d%%", value);
    else if (inRow && value == 0) outWrite("&nbsp;");
    else outHtml(htmlf("?", formatTimeValue(value, timeFormat)));
}

// The table both layouts share: headings, rows by period, sums and total.
class TimePlanTable {
public:
    TimePlanTable(const LoadPlanRequest& r, const std::vector<TimeDimension>& dims, bool byProject)
        : r_(r), dims_(dims), byProject_(byProject) {}

    template <class PrintRows>
    void print(PrintRows&& printRows) {
        PeriodWalker walker(r_);
        // Days without their holidays would be a wrong report.
        if (!walker.read()) return printReadFailure();
        const long long last = dateTextToTime(r_.DateTo);
        const int span = static_cast<int>(dims_.size()) + (byProject_ ? 3 : 1);
        bool first = true;
        for (long long t = dateTextToTime(r_.DateFrom); t <= last;) {
            Period p = walker.at(t);
            if (!first) printSumRow();
            first = false;
            line_ = 1;
            outPrintf("<tr><td colspan=%d>&nbsp;</td></tr>\n", span);
            const char* cls = p.red ? "listLabelRed" : "listLabel";
            if (byProject_) outHtml(htmlf("<tr><td class=\"?\" colspan=?>", cls, span));
            else outHtml(htmlf("<tr><td class=\"?\">", cls));
            outHtml(p.heading);
            if (byProject_) {
                outWrite("</td></tr><tr><td class=\"listLabel\">");
                printWord(40008);
                outWrite("</td><td class=\"listLabel\">");
                printWord(40009);
                outWrite("</td><td class=\"listLabel\">");
                printWord(40010);
                outWrite("</td>");
            } else {
                outWrite("</td>");
            }
            for (const TimeDimension& d : dims_) {
                outWrite("<td class=\"listLabel\" align=\"right\">");
                printHtml(d.tinyName);
                outWrite("</td>");
            }
            outWrite("</tr>\n");
            printRows(walker, p.key);
            t = p.next;
        }
        printSumRow();
        outPrintf("<tr><td colspan=%d>&nbsp;</td></tr>\n", span);
        outWrite(byProject_ ? Literal("<tr><td class=\"listSumma\" colspan=3>") : Literal("<tr><td class=\"listSumma\">"));
        printWord(18);
        outWrite("&nbsp;&nbsp;&nbsp;");
        printHtml(r_.DateFrom);
        outWrite(" - ");
        printHtml(r_.DateTo);
        outWrite("</td>");
        computeDifferences(totals_);
        printSumValues(totals_);
        outWrite("</tr>\n");
    }

    // Row cells: class listLine1 / listLine2 by turns.
    int line() const { return line_; }
    void nextLine() { line_ = line_ == 1 ? 2 : 1; }
    TimeSums& periodSums() { return periodSums_; }
    void printRowValues(const TimeSums& sums, bool workingBlank) {
        for (const TimeDimension& d : dims_) {
            outPrintf("<td class=\"listLine%d\" align=\"right\" valign=\"top\">", line_);
            if (workingBlank && d.DimensionID == kWorkingTime) outWrite("&nbsp;");
            else printValue(d, sums[static_cast<size_t>(d.DimensionID)], true, r_.TimeFormat);
            outWrite("</td>");
            if (byProject_) outWrite("\n");
        }
    }

private:
    void printSumValues(const TimeSums& sums) {
        for (const TimeDimension& d : dims_) {
            outWrite("<td class=\"listSumma\" align=\"right\">");
            printValue(d, sums[static_cast<size_t>(d.DimensionID)], false, r_.TimeFormat);
            outWrite("</td>");
        }
    }
    void printSumRow() {
        outWrite(byProject_ ? Literal("<tr><td class=\"listSumma\" colspan=3>") : Literal("<tr><td class=\"listSumma\">"));
        printWord(17);
        outWrite("</td>");
        computeDifferences(periodSums_);
        printSumValues(periodSums_);
        outWrite("</tr>\n");
        for (size_t i = 0; i < totals_.size(); ++i) totals_[i] += periodSums_[i];
        periodSums_.fill(0);
    }

    const LoadPlanRequest& r_;
    const std::vector<TimeDimension>& dims_;
    bool byProject_;
    int line_ = 1;
    TimeSums periodSums_{}, totals_{};
};

// A project (level 1), phase (2) or part (3).
struct TitleKey {
    int project, phase, part, level;
    bool operator==(const TitleKey&) const = default;
};
struct TitleKeyHash {
    size_t operator()(const TitleKey& k) const {
        std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.project)) << 32) ^
                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.phase)) << 16) ^
                          static_cast<std::uint32_t>(k.part) ^ (static_cast<std::uint64_t>(k.level) << 62);
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebULL;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// The rows and periods of the report's time sums.
TimeSelection timeSelectionOf(const LoadPlanRequest& r) {
    return {.projectGroup = r.ProjectGroup, .projectType = r.ProjectType, .customerId = r.CustomerID,
            .projectResultUnit = r.ResultUnit, .userResultUnit = r.UserResultUnit, .userGroupId = r.UserGroupID,
            .userName = r.UserName, .dateFrom = r.DateFrom, .dateTo = r.DateTo};
}
PeriodRule periodRuleOf(const LoadPlanRequest& r) {
    return {.mode = static_cast<PeriodMode>(r.ViewType), .firstWeekDay = r.FirstWeekDay,
            .minimalDaysInWeek1 = r.MinimalDaysInWeek1};
}

void printProjectTimePlan(const LoadPlanRequest& r, const std::vector<TimeDimension>& dims) {
    std::vector<PeriodSums> rows;
    if (getTimePerDate(timeSelectionOf(r), querySources(dims), periodRuleOf(r), rows).failed())
        return printReadFailure();
    // Titles set-wise, one statement each, quoted once: projects, phases, parts.
    std::unordered_map<TitleKey, Html, TitleKeyHash> titles;
    auto key = [](int project, int phase, int part, int level) { return TitleKey{project, phase, part, level}; };
    if (!rows.empty()) {
        Sql projectFilter;
        if (r.ProjectGroup > 0) projectFilter.append(" AND p.ProjectGroup = ?", r.ProjectGroup);
        if (!r.ResultUnit.empty()) projectFilter.append(" AND p.ResultUnit = ?", r.ResultUnit);
        const SqlIdent name = sqlIdent("k." + languageColumn().text);
        // Rows without their titles would be a wrong report: the error instead.
        if (dbQuery(sqlf("SELECT p.ProjectID, p.Project_Title FROM KX_Project p WHERE 1 = 1?", projectFilter),
                    [&](const DbRow& row) { titles[key(row.integer(1), 0, 0, 1)] = htmlf("?", row.text(2, 150)); })
                .failed() ||
            dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, ? FROM KX_Project_Phase a LEFT JOIN KX_Phase k ON k.PhaseID = "
                         "a.PhaseID",
                         name),
                    [&](const DbRow& row) {
                        titles[key(row.integer(1), row.integer(2), 0, 2)] = htmlf("?", row.text(3, 100));
                    })
                .failed() ||
            dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, a.PartID, ? FROM KX_Project_Phase_Part a"
                         " LEFT JOIN KX_Part k ON k.PartID = a.PartID",
                         name),
                    [&](const DbRow& row) {
                        titles[key(row.integer(1), row.integer(2), row.integer(3), 3)] = htmlf("?", row.text(4, 259));
                    })
                .failed()) {
            printRefusal();
            return;
        }
    }
    const Html untitled = trustedHtml(getWord(16));
    auto title = [&](int project, int phase, int part, int level) -> const Html& {
        auto it = titles.find(key(project, phase, part, level));
        return it == titles.end() ? untitled : it->second;
    };

    TimePlanTable table(r, dims, true);
    size_t next = 0;
    table.print([&](const PeriodWalker& walker, const PeriodKey& key) {
        // Rows come sorted by period: skip those of earlier keys.
        while (next < rows.size()) {
            const PeriodSums& s = rows[next];
            if (walker.keyOf(s.year, s.month, s.week, s.weekYear, s.day) >= key) break;
            ++next;
        }
        int lastProject = -1, lastPhase = -1;
        for (; next < rows.size(); ++next) {
            const PeriodSums& s = rows[next];
            if (walker.keyOf(s.year, s.month, s.week, s.weekYear, s.day) != key) break;
            if (s.ProjectID == kWorkingTimeProjectID) {
                table.periodSums()[kWorkingTime] = s.sums[kWorkingTime];
                continue;
            }
            const int line = table.line();
            if (s.ProjectID != lastProject)
                outHtml(htmlf("<tr><td class=\"listLine?\" valign=\"top\">?</td>", line, title(s.ProjectID, 0, 0, 1)));
            else
                outPrintf("<tr><td class=\"listLine%d\">&nbsp;</td>", line);
            if (s.ProjectID != lastProject || s.PhaseID != lastPhase)
                outHtml(htmlf("<td class=\"listLine?\" valign=\"top\">?</td>", line, title(s.ProjectID, s.PhaseID, 0, 2)));
            else
                outPrintf("<td class=\"listLine%d\">&nbsp;</td>", line);
            outHtml(htmlf("<td class=\"listLine?\" valign=\"top\">?</td>", line,
                          title(s.ProjectID, s.PhaseID, s.PartID, 3)));
            table.printRowValues(s.sums, true);
            outWrite("</tr>\n");
            table.nextLine();
            for (size_t i = 2; i < s.sums.size(); ++i) table.periodSums()[i] += s.sums[i];
            lastProject = s.ProjectID;
            lastPhase = s.PhaseID;
        }
    });
}

void printUserTimePlan(const LoadPlanRequest& r, const std::vector<TimeDimension>& dims) {
    std::vector<UserPeriodSums> rows;
    if (loadUserTimeSums(timeSelectionOf(r), querySources(dims), periodRuleOf(r), rows).failed())
        return printReadFailure();
    TimePlanTable table(r, dims, false);
    size_t next = 0;
    table.print([&](const PeriodWalker& walker, const PeriodKey& key) {
        while (next < rows.size()) {
            const UserPeriodSums& s = rows[next];
            if (walker.keyOf(s.year, s.month, s.week, s.weekYear, s.day) >= key) break;
            ++next;
        }
        for (; next < rows.size(); ++next) {
            const UserPeriodSums& s = rows[next];
            if (walker.keyOf(s.year, s.month, s.week, s.weekYear, s.day) != key) break;
            outPrintf("<tr><td class=\"listLine%d\" valign=\"top\">", table.line());
            printHtml(s.User_LName);
            outWrite(", ");
            printHtml(s.User_FName);
            outWrite("</td>");
            table.printRowValues(s.sums, false);
            outWrite("</tr>\n");
            table.nextLine();
            for (size_t i = 1; i < s.sums.size(); ++i) table.periodSums()[i] += s.sums[i];
        }
    });
}
}  // namespace

DbResult chosenDimensions(const LoadPlanRequest& r, std::vector<TimeDimension>& chosen) {
    chosen.clear();
    std::vector<TimeDimension> all;
    DbResult read = getTimeDimensions(-1, all);
    for (int id : r.dimensionIds) {
        const TimeDimension* d = findTimeDimension(id, all);
        // Only rows of the table, and only the slots of the sums.
        if (d && d->DimensionID > 0 && d->DimensionID < static_cast<int>(TimeSums().size())) chosen.push_back(*d);
    }
    return read;
}

void printTimePlan(const LoadPlanRequest& r) {
    if (!r.datesValid) {
        printRefusal();
        return;
    }
    if (!r.dimsRead) return printReadFailure();
    if (r.ReportType != kByProject) printUserTimePlan(r, r.dims);
    else printProjectTimePlan(r, r.dims);
}
