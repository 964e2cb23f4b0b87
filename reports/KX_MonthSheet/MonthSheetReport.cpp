// The report of KX_MonthSheet: the month's span in whole weeks, the nested
// walk over the chosen breakdowns with one day-sum statement per
// combination, and the calendar block of each combination with time.
#include <climits>
#include <cstdlib>
#include <set>

#include "MonthSheet.h"

namespace {

struct ListEntry {
    std::string key, name;
    // Of a user: his group (-1 none) and result unit.
    int userGroupId = -1;
    std::string resultUnit = {};
};
using KeyList = std::vector<ListEntry>;

bool hasTime(const TimeSums& s, int id) { return id > 0 && id < static_cast<int>(s.size()) && s[static_cast<size_t>(id)] != 0; }

int sumAt(const TimeSums& s, int id) { return id > 0 && id < static_cast<int>(s.size()) ? s[static_cast<size_t>(id)] : 0; }

bool validSlot(int id) { return id > 0 && id < static_cast<int>(TimeSums{}.size()); }

KeyList readList(const Sql& q) {
    KeyList list;
    dbQuery(q, [&](const DbRow& row) { list.push_back({row.text(1, 50), row.text(2, 255)}); });
    return list;
}

// Users with their group and result unit: q selects name, full name, group
// and result unit.
KeyList readUsers(const Sql& q) {
    KeyList list;
    dbQuery(q, [&](const DbRow& row) {
        list.push_back({row.text(1, 50), row.text(2, 255), row.integer(3, -1), row.text(4, 8)});
    });
    return list;
}

// Whether working time alone (which no project filter limits) can make the
// shown sums non-zero.
bool workingTimeCounts(const MonthSheetRequest& r) {
    TimeSums t{};
    t[kWorkingTime] = 1;
    computeDifferences(t);
    return hasTime(t, r.def.DimensionID1) || hasTime(t, r.base2);
}

// Users with calendar, planned or registered rows in the span.
Sql usersWithRows(const MonthSheetRequest& r) {
    SqlDate from = sqlDate(r.period.dateFrom), to = sqlDate(r.period.dateTo);
    return sqlf("SELECT t.UserName FROM NURV_TimeTable t WHERE t.RegDate >= ? AND t.RegDate <= ?"
                " UNION SELECT p.UserName FROM KX_PlannedTime p WHERE p.RegDate >= ? AND p.RegDate <= ?"
                " UNION SELECT c.UserName FROM KX_UserCalendar c WHERE c.RegDate >= ? AND c.RegDate <= ?",
                from, to, from, to, from, to);
}

// Projects with planned or registered rows in the span.
Sql projectsWithRows(const MonthSheetRequest& r) {
    SqlDate from = sqlDate(r.period.dateFrom), to = sqlDate(r.period.dateTo);
    return sqlf("SELECT t.ProjectID FROM NURV_TimeTable t WHERE t.RegDate >= ? AND t.RegDate <= ?"
                " UNION SELECT p.ProjectID FROM KX_PlannedTime p WHERE p.RegDate >= ? AND p.RegDate <= ?",
                from, to, from, to);
}

struct Lists {
    bool userResult = false, userGroup = false, user = false, projectGroup = false, projectType = false,
         resultUnit = false, customer = false;
    KeyList userResults, userGroups, users, projectGroups, projectTypes, resultUnits, customers;
    // Projects with rows in the span, when the project level is limited.
    bool limitProjects = false;
    std::set<int> activeProjects;
};

Lists buildLists(const MonthSheetRequest& r, bool combineAll) {
    const MonthSheetDefinition& d = r.def;
    Lists l;
    SqlIdent lang = languageColumn();
    // Without combineAll only combinations with time print, so a broken-down
    // level needs only the keys that can have time in the span.
    const bool limit = !combineAll && !r.fullWalk;
    // A single user overrides group and result unit filters in the loader.
    const bool allUsers = d.UserName == "X" && !d.PerUserName;
    const bool limitProjectKeys = limit && !workingTimeCounts(r);

    l.userGroup = d.PerUserGroup || d.UserGroupID != -1;
    if (d.PerUserGroup) {
        Sql q = sqlf("SELECT g.UserGroupID, g.? FROM KX_UserGroups g", lang);
        if (limit && allUsers)
            q.append(" WHERE g.UserGroupID IN (SELECT k.UserGroupID FROM KX_Users k WHERE k.UserName IN (?))",
                     usersWithRows(r));
        q.append(" ORDER BY g.?", lang);
        l.userGroups = readList(q);
    } else if (l.userGroup) {
        l.userGroups = readList(sqlf("SELECT g.UserGroupID, g.? FROM KX_UserGroups g WHERE g.UserGroupID = ?", lang,
                                     d.UserGroupID));
    }

    l.user = d.PerUserName || d.UserName != "X";
    if (d.PerUserName) {
        Sql q = sqlf("SELECT v.UserName, COALESCE(v.User_LName, '') || ', ' || COALESCE(v.User_FName, ''),"
                     " v.UserGroupID, v.ResultUnit FROM vw_ELQ_KX_Users v WHERE v.Active_Status = 1");
        if (!d.UserResultUnit.empty()) q.append(" AND v.ResultUnit = ?", d.UserResultUnit);
        if (d.UserGroupID >= 0) q.append(" AND v.UserGroupID = ?", d.UserGroupID);
        if (d.ProjectID > 0)
            q.append(" AND v.UserName IN (SELECT m.UserName FROM KX_Project_Members m WHERE m.ProjectID = ?)",
                     d.ProjectID);
        if (limit) q.append(" AND v.UserName IN (?)", usersWithRows(r));
        q.append(" ORDER BY v.User_LName, v.User_FName");
        l.users = readUsers(q);
    } else if (l.user) {
        l.users = readUsers(sqlf("SELECT v.UserName, COALESCE(v.User_LName, '') || ', ' || COALESCE(v.User_FName, ''),"
                                 " v.UserGroupID, v.ResultUnit FROM vw_ELQ_KX_Users v WHERE v.UserName = ?",
                                 d.UserName));
    }

    l.projectGroup = d.PerProjectGroup != 0;
    if (l.projectGroup) l.projectGroups = {{"1", getWord(26)}, {"2", getWord(27)}};

    Sql projectKeys = limitProjectKeys
                          ? sqlf(" AND p.ProjectID IN (?)", projectsWithRows(r))
                          : Sql();
    l.projectType = d.PerProjectType || d.ProjectType != -1;
    if (d.PerProjectType) {
        Sql q = sqlf("SELECT t.TypeID, t.? FROM KX_Project_Type t WHERE t.Active_Status = 1", lang);
        if (limitProjectKeys)
            q.append(" AND t.TypeID IN (SELECT p.ProjectType FROM KX_Project p WHERE 1 = 1?)", projectKeys);
        q.append(" ORDER BY t.?", lang);
        l.projectTypes = readList(q);
    } else if (l.projectType) {
        l.projectTypes =
            readList(sqlf("SELECT t.TypeID, t.? FROM KX_Project_Type t WHERE t.TypeID = ?", lang, d.ProjectType));
    }

    auto resultUnits = [&](bool broken, const std::string& value, bool byUsers, bool byProjects) {
        Sql q = sqlf("SELECT u.ResultUnit, u.? FROM KX_ResultUnit u", lang);
        if (!broken) {
            q.append(" WHERE u.ResultUnit = ?", value);
            return readList(q);
        }
        if (byUsers)
            q.append(" WHERE u.ResultUnit IN (SELECT k.ResultUnit FROM KX_Users k WHERE k.UserName IN (?))",
                     usersWithRows(r));
        else if (byProjects)
            q.append(" WHERE u.ResultUnit IN (SELECT p.ResultUnit FROM KX_Project p WHERE 1 = 1?)", projectKeys);
        q.append(" ORDER BY u.ResultUnit");
        return readList(q);
    };
    l.userResult = d.PerUserResult || !d.UserResultUnit.empty();
    if (l.userResult) l.userResults = resultUnits(d.PerUserResult, d.UserResultUnit, limit && allUsers, false);
    l.resultUnit = d.PerResultUnit || !d.ResultUnit.empty();
    if (l.resultUnit) l.resultUnits = resultUnits(d.PerResultUnit, d.ResultUnit, false, limitProjectKeys);

    l.customer = d.PerCustomer || d.CustomerID != -1;
    if (d.PerCustomer) {
        Sql q = sqlf("SELECT c.CustomerID, c.Company FROM KX_Customers c");
        if (limitProjectKeys)
            q.append(" WHERE c.CustomerID IN (SELECT p.CustomerID FROM KX_Project p WHERE 1 = 1?)", projectKeys);
        q.append(" ORDER BY c.Company");
        l.customers = readList(q);
    } else if (l.customer) {
        l.customers = readList(sqlf("SELECT c.CustomerID, c.Company FROM KX_Customers c WHERE c.CustomerID = ?",
                                    d.CustomerID));
    }

    if (d.PerProject && limitProjectKeys) {
        l.limitProjects = true;
        dbQuery(projectsWithRows(r), [&](const DbRow& row) { l.activeProjects.insert(row.integer(1)); });
    }
    return l;
}

int toInt(const std::string& key) { return std::atoi(key.c_str()); }

// One level of the walk: once per entry when active, else once unchanged.
template <class Apply, class Next>
void level(bool active, const KeyList& list, Apply apply, Next next) {
    if (!active) {
        next();
        return;
    }
    for (const ListEntry& e : list) {
        apply(e);
        next();
    }
}

struct Walk {
    MonthSheetRequest& r;
    const MarkerTable& markers;
    bool combineAll;
    int printed = 0;

    void pass() {
        Combination& c = r.current;
        r.monthSums = TimeSums{};
        r.days = getTimePerDay(c.projectGroup, c.projectType, c.customerId, c.resultUnit, c.projectId, -1, -1,
                               c.userResultUnit, c.userGroupId, c.userName, r.period.dateFrom, r.period.dateTo, 15);
        for (const DaySums& day : r.days) {
            if (!r.period.inMonth(tmToSeconds(day.date))) continue;
            for (size_t i = 0; i < r.monthSums.size(); ++i) r.monthSums[i] += day.sums[i];
        }
        if (combineAll || hasTime(r.monthSums, r.def.DimensionID1) || hasTime(r.monthSums, r.base2)) {
            fillTemplate("KX_MonthSheet_report_ex.htm", markers);
            ++printed;
        }
        r.days.clear();
    }

    void projects(const Lists& l) {
        const MonthSheetDefinition& d = r.def;
        Combination& c = r.current;
        if (d.PerProject) {
            bool onlyMember = c.userName != "X";
            for (const ProjectInfo& p :
                 getProjectInfo(0, 2, c.projectGroup, c.projectType, c.customerId, c.resultUnit, onlyMember ? 1 : 0,
                                c.userName, 0, false, 0, 0, false, "", "")) {
                if (l.limitProjects && !l.activeProjects.count(p.ProjectID)) continue;
                c.projectId = p.ProjectID;
                c.projectTitle = p.Project_Title;
                pass();
            }
        } else {
            c.projectId = d.ProjectID;
            c.projectTitle.clear();
            if (d.ProjectID > 0)
                dbQuery(sqlf("SELECT Project_Title FROM KX_Project WHERE ProjectID = ?", d.ProjectID),
                        [&](const DbRow& row) { c.projectTitle = row.text(1, 150); });
            pass();
        }
    }

    // The users of the current group and result unit: a named user overrides
    // both in the time loader, so the user level must follow them itself, or
    // each user's time would show under every group and unit.
    KeyList usersOfCombination(const Lists& l) const {
        const Combination& c = r.current;
        KeyList users;
        for (const ListEntry& u : l.users)
            if ((!l.userGroup || u.userGroupId == c.userGroupId) && (!l.userResult || u.resultUnit == c.userResultUnit))
                users.push_back(u);
        return users;
    }

    void run(const Lists& l) {
        Combination& c = r.current;
        level(l.userResult, l.userResults, [&](const ListEntry& e) { c.userResultUnit = e.key; c.userResultName = e.name; }, [&] {
        level(l.userGroup, l.userGroups, [&](const ListEntry& e) { c.userGroupId = toInt(e.key); c.userGroupName = e.name; }, [&] {
        level(l.user, usersOfCombination(l), [&](const ListEntry& e) { c.userName = e.key; c.userFullName = e.name; }, [&] {
        level(l.projectGroup, l.projectGroups, [&](const ListEntry& e) { c.projectGroup = toInt(e.key); }, [&] {
        level(l.projectType, l.projectTypes, [&](const ListEntry& e) { c.projectType = toInt(e.key); c.projectTypeName = e.name; }, [&] {
        level(l.resultUnit, l.resultUnits, [&](const ListEntry& e) { c.resultUnit = e.key; c.resultUnitName = e.name; }, [&] {
        level(l.customer, l.customers, [&](const ListEntry& e) { c.customerId = toInt(e.key); c.customerName = e.name; }, [&] {
            projects(l);
        }); }); }); }); }); }); });
    }
};

const char* dayStyle(bool inMonth, bool redDay) {
    if (!inMonth) return " class=\"grey\"";
    return redDay ? " class=\"red\"" : "";
}

// Whether a filter holding one value is shown as a select box (the report
// page's quick change), and so left out of the selection headings.
struct SelectShown {
    bool user, userGroup, userResult, project, resultUnit, projectType, customer;
};

SelectShown shownSelects(const MonthSheetDefinition& d) {
    const bool member = sessionUser().User_Role >= 3;
    return {!member && !d.PerUserName && !d.UserName.empty() && d.UserName != "X",
            !d.PerUserGroup && d.UserGroupID != -1,
            !d.PerUserResult && !d.UserResultUnit.empty(),
            !d.PerProject && d.ProjectID != -1,
            !d.PerResultUnit && !d.ResultUnit.empty(),
            !d.PerProjectType && d.ProjectType != -1,
            !d.PerCustomer && d.CustomerID != -1};
}

void selectRow(const std::string& label, const char* field) {
    outWrite("<tr><td>");
    outWrite(label);
    outPrintf(":</td><td><select name=\"%s\" onChange=\"this.form.submit()\">\n", field);
}

void endSelect() { outWrite("</select>\n</td></tr>\n"); }

}  // namespace

void prepareReport(MonthSheetRequest& r) {
    MonthSheetDefinition& d = r.def;
    const UserRecord& user = sessionUser();

    // A value posted from a select box replaces the definition's value; one
    // that cannot be read is named on the page, and no block is printed.
    SelectShown shown = shownSelects(d);
    FormCheck check;
    auto postedText = [&check](const char* field, std::string& value, size_t width) {
        if (std::optional<std::string> posted = check.text(field, width, Need::Optional)) value = *posted;
    };
    auto postedNumber = [&check](const char* field, int& value) {
        if (std::optional<int> posted = check.integer(field, -1, INT_MAX, Need::Optional)) value = *posted;
    };
    if (shown.user) postedText("UserName", d.UserName, 15);
    if (shown.userGroup) postedNumber("UserGroupID", d.UserGroupID);
    if (shown.userResult) postedText("UserResultUnit", d.UserResultUnit, 8);
    if (shown.project) postedNumber("ProjectID", d.ProjectID);
    if (shown.resultUnit) postedText("ResultUnit", d.ResultUnit, 8);
    if (shown.projectType) postedNumber("ProjectType", d.ProjectType);
    if (shown.customer) postedNumber("CustomerID", d.CustomerID);
    if (!check.ok()) {
        r.ErrorMsg = formFaultText(check, kRefusalWord, monthSheetLabels());
        r.refused = true;
    }

    // A member reports on himself, whatever the definition or the post says.
    if (user.User_Role >= 3) {
        d.UserName = user.UserName;
        d.PerUserName = d.PerUserGroup = d.PerUserResult = 0;
        d.UserGroupID = -1;
        d.UserResultUnit.clear();
    }
    if (d.UserName.empty()) d.UserName = user.UserName;
    shown = shownSelects(d);
    r.headUser = !shown.user;
    r.headUserGroup = !shown.userGroup;
    r.headUserResult = !shown.userResult;
    r.headProject = !shown.project;
    r.headResultUnit = !shown.resultUnit;
    r.headProjectType = !shown.projectType;
    r.headCustomer = !shown.customer;

    r.projectGroupName = getWord(d.ProjectGroup < 1 ? 40011u : 25u + static_cast<unsigned>(d.ProjectGroup));
    if (d.TimeFormat < 0) d.TimeFormat = user.TimeFormat;
    std::vector<int> rules = getSettingInts({"FirstWeekDay", "MinimalDaysInWeek1"});
    r.FirstWeekDay = rules[0];
    r.MinimalDaysInWeek1 = rules[1];
    r.period = monthPeriod(r.Year, r.Month, r.FirstWeekDay, r.MinimalDaysInWeek1);
    r.shortDays = getWords("Nurv_ShortDay", false);
    if (r.shortDays.size() > 8) r.shortDays.resize(8);

    r.dims = getTimeDimensions(-1);
    r.dim1 = validSlot(d.DimensionID1) ? findTimeDimension(d.DimensionID1, r.dims) : nullptr;
    r.dimensionsValid = r.dim1 != nullptr;
    if (d.DimensionID2 > 0) {
        r.dim2 = findTimeDimension(d.DimensionID2, r.dims);
        if (r.dim2 && r.dim2->DimensionType == 4 && validSlot(r.dim2->CalcID1) && validSlot(r.dim2->CalcID2)) {
            r.base2 = r.dim2->CalcID1 == d.DimensionID1 ? r.dim2->CalcID2 : r.dim2->CalcID1;
            r.otherDim = findTimeDimension(r.base2, r.dims);
        }
        if (!validSlot(d.DimensionID2) || !r.otherDim) r.dimensionsValid = false;
    }
    if (!r.dimensionsValid && r.ErrorMsg.empty()) r.ErrorMsg = getWord(kRefusalWord);
    r.fullWalk = std::getenv("KX_MONTHSHEET_FULL_WALK") != nullptr;
    r.prepared = true;
}

void printReport(MonthSheetRequest& r, const MarkerTable& markers) {
    if (!r.prepared || r.refused || !r.dimensionsValid) return;
    const MonthSheetDefinition& d = r.def;
    const bool combineAll = !(d.PerUserName || d.PerUserResult || d.PerUserGroup || d.PerProjectGroup ||
                              d.PerProjectType || d.PerResultUnit || d.PerCustomer);
    r.holidays = getHolidays(sessionUser().Language, r.period.dateFrom, r.period.dateTo);
    r.absences = getUserHolidays(d.UserGroupID, d.UserName, r.period.dateFrom, r.period.dateTo);

    Lists lists = buildLists(r, combineAll);
    Combination& c = r.current;
    c = Combination{};
    c.userResultUnit = d.UserResultUnit;
    c.userGroupId = d.UserGroupID;
    c.userName = d.UserName;
    c.projectGroup = d.ProjectGroup;
    c.projectType = d.ProjectType;
    c.resultUnit = d.ResultUnit;
    c.customerId = d.CustomerID;
    c.projectId = d.ProjectID;
    Walk walk{r, markers, combineAll};
    walk.run(lists);
    r.holidays.clear();
    r.absences.clear();
    if (walk.printed == 0) outPrintf("<font>%s</font>", getWord(38).c_str());
}

void printCalendar(MonthSheetRequest& r) {
    if (!r.dim1) return;
    const MonthSheetDefinition& d = r.def;
    const bool withDim2 = r.dim2 && r.otherDim;
    const int weeks = r.period.weeks;
    if (weeks <= 0) return;
    std::int64_t t = r.period.firstDay;
    size_t next = 0;
    while (next < r.days.size() && tmToSeconds(r.days[next].date) < t) ++next;
    for (int column = 0; column < weeks; ++column) {
        TimeSums weekSums{};
        int wk = weekOfYear(t, r.FirstWeekDay, r.MinimalDaysInWeek1);
        outPrintf("<td width=\"%d%%\" valign=\"top\">\n<table width=\"100%%\" cellspacing=0 cellpadding=1 border=0>\n"
                  "<tr><td width=\"100%%\" colspan=4 align=\"center\" class=\"listHdr\">\n%s %d</td></tr>\n"
                  "<tr><td width=\"40%%\" class=\"listLabel\" align=\"center\" colspan=2>%s</td>\n",
                  100 / weeks, getWord(4).c_str(), wk, getWord(6).c_str());
        if (withDim2)
            outPrintf("<td width=\"35%%\" class=\"listLabel\" align=\"right\">%s</td>\n<td width=\"25%%\" "
                      "class=\"listLabel\" align=\"right\">%%</td>\n</tr>\n",
                      getWord(7).c_str());
        else
            outPrintf("<td class=\"listLabel\" align=\"right\">%s</td>\n<td class=\"listLabel\">&nbsp;</td>\n</tr>\n",
                      getWord(7).c_str());
        for (int i = 0; i < 7; ++i, t += 86400) {
            std::tm day = timeToTm(t);
            const bool inMonth = r.period.inMonth(t);
            const Holiday* holiday = findHoliday(day, r.holidays);
            const UserHoliday* absence = findUserHoliday(day, r.absences);
            const char* style = dayStyle(inMonth, day.tm_wday == 0 || holiday);
            const char* valueStyle = inMonth ? "" : " class=\"grey\"";
            std::string shortDay;
            if (static_cast<size_t>(day.tm_wday) < r.shortDays.size()) shortDay = r.shortDays[static_cast<size_t>(day.tm_wday)].text;
            outPrintf("<tr><td class=\"listLine2\" align=\"right\" height=18><font%s>%d</font></td>\n"
                      "<td class=\"listLine2\" align=\"center\" nowrap><font%s>%s</font>",
                      style, day.tm_mday, style, shortDay.c_str());
            if (holiday || absence)
                outPrintf("<img src=\"../images/holidayinfo.gif\" alt=\"%s\">",
                          htmlQuote(holiday ? holiday->name : absence->UserText).c_str());
            outWrite("</td>\n<td class=\"listLine2\" align=\"right\" nowrap>");
            int dayValue = 0, dayPercent = 0;
            if (next < r.days.size() && tmToSeconds(r.days[next].date) == t) {
                const TimeSums& s = r.days[next].sums;
                for (size_t k = 0; k < weekSums.size(); ++k) weekSums[k] += s[k];
                dayValue = sumAt(s, d.DimensionID1);
                dayPercent = withDim2 ? sumAt(s, d.DimensionID2) : 0;
                ++next;
            }
            if (dayValue != 0) outPrintf("<font%s>%s</font>", valueStyle, formatTimeValue(dayValue, d.TimeFormat).c_str());
            else outWrite("&nbsp;");
            if (!withDim2) {
                outWrite("</td><td class=\"listLine2\">&nbsp;</td></tr>\n");
            } else {
                outPrintf("</td><td class=\"listLine2\" align=\"right\" nowrap><font%s>", valueStyle);
                if (dayPercent != 0) outPrintf("%d", dayPercent);
                else outWrite("&nbsp;");
                outWrite("</font></td></tr>\n");
            }
        }
        outPrintf("<tr><td class=\"listLabel\" align=\"center\" colspan=2 height=18 nowrap><font class=\"tiny\">%s"
                  "</font></td>\n<td class=\"listLabel\" align=\"right\" nowrap><b>%s</b></td>",
                  htmlQuote(r.dim1->tinyName).c_str(), formatTimeValue(sumAt(weekSums, d.DimensionID1), d.TimeFormat).c_str());
        if (withDim2) {
            int percent = percentOf(sumAt(weekSums, r.dim2->CalcID1), sumAt(weekSums, r.dim2->CalcID2));
            outWrite("<td class=\"listLabel\" align=\"right\" nowrap>");
            if (percent != 0) outPrintf("%d", percent);
            else outWrite("&nbsp;");
            outPrintf("</td></tr>\n<tr><td class=\"listLabel\" align=\"center\" colspan=2 nowrap><font class=\"tiny\">"
                      "%s</font></td>\n<td class=\"listLabel\" align=\"right\" nowrap><b>%s</b></td>",
                      htmlQuote(r.otherDim->tinyName).c_str(),
                      formatTimeValue(sumAt(weekSums, r.base2), d.TimeFormat).c_str());
        }
        outWrite("<td class=\"listLabel\">&nbsp;</td></tr>\n</table></td>\n");
    }
}

void printMonthTime(const MonthSheetRequest& r) {
    if (!r.dim1) return;
    printTimeValue(sumAt(r.monthSums, r.def.DimensionID1), r.def.TimeFormat);
}

void printBottomLines(const MonthSheetRequest& r) {
    if (r.def.DimensionID2 <= 0 || !r.dim2 || !r.otherDim) return;
    outPrintf("<tr><td nowrap><b>%s:</b></td><td>%s</td><td nowrap><font class=\"tiny\">%s:</font></td>"
              "<td align=\"right\" nowrap><b>%s</b></td></tr>\n",
              htmlQuote(r.otherDim->tinyName).c_str(), htmlQuote(r.otherDim->shortName).c_str(), getWord(2).c_str(),
              formatTimeValue(sumAt(r.monthSums, r.base2), r.def.TimeFormat).c_str());
    outPrintf("<tr><td nowrap><b>%s:</b></td><td>%s</td><td nowrap><font class=\"tiny\">%s:</font></td>"
              "<td align=\"right\" nowrap><b>%d%%</b></td></tr>\n",
              getWord(14).c_str(), htmlQuote(r.dim2->shortName).c_str(), getWord(2).c_str(),
              percentOf(sumAt(r.monthSums, r.dim2->CalcID1), sumAt(r.monthSums, r.dim2->CalcID2)));
}

void printUserSelection(const MonthSheetRequest& r) {
    const MonthSheetDefinition& d = r.def;
    const Combination& c = r.current;
    const bool userLevelBroken = d.PerUserName || d.PerUserGroup || d.PerUserResult;
    if (!userLevelBroken && c.userName != "X") {
        printHtml(c.userFullName);
        return;
    }
    if (!c.userResultUnit.empty() && r.headUserResult) {
        printHtml(c.userResultName);
        outWrite(":&nbsp;&nbsp;");
    }
    if (c.userGroupId >= 0 && r.headUserGroup) {
        printHtml(c.userGroupName);
        outWrite(":&nbsp;&nbsp;");
    }
    if (c.userName != "X" && r.headUser) printHtml(c.userFullName);
}

void printProjectSelection(const MonthSheetRequest& r) {
    const Combination& c = r.current;
    auto row = [](unsigned word, const std::string& valueHtml) {
        outPrintf("<tr><td>%s: <b>%s</b></td></tr>", getWord(word).c_str(), valueHtml.c_str());
    };
    if (c.projectId > 0 && r.headProject) {
        row(40008, htmlQuote(c.projectTitle));
        return;
    }
    if (c.projectGroup == 1 || c.projectGroup == 2) row(23, getWord(25u + static_cast<unsigned>(c.projectGroup)));
    if (c.projectType > 0 && r.headProjectType) row(36, htmlQuote(c.projectTypeName));
    if (!c.resultUnit.empty() && r.headResultUnit)
        outPrintf("<tr><td>%s: <b>%s - %s</b></td></tr>", getWord(25).c_str(), htmlQuote(c.resultUnit).c_str(),
                  htmlQuote(c.resultUnitName).c_str());
    if (c.customerId >= 1 && r.headCustomer) row(24, htmlQuote(c.customerName));
}

void printSelectboxes(MonthSheetRequest& r) {
    const MonthSheetDefinition& d = r.def;
    SelectShown shown = shownSelects(d);
    outWrite("<table cellspacing=0 cellpadding=3 border=0>\n");
    if (shown.user) {
        selectRow(getWord(1), "UserName");
        printUserOptions(d.UserName, 40, true);
        endSelect();
    }
    if (shown.userGroup) {
        selectRow(getWord(12), "UserGroupID");
        printUserGroupOptions(d.UserGroupID, 40, false);
        endSelect();
    }
    if (shown.userResult) {
        selectRow(getWord(1) + " " + getWord(25), "UserResultUnit");
        printResultUnitOptions(d.UserResultUnit, 40, false);
        endSelect();
    }
    if (shown.project) {
        selectRow(getWord(22), "ProjectID");
        printProjectOptions(2, 1, 2, 0, sessionUser().ProjectOrder, d.ProjectID, 40);
        endSelect();
    }
    if (shown.resultUnit) {
        selectRow(getWord(40008) + " " + getWord(25), "ResultUnit");
        printResultUnitOptions(d.ResultUnit, 40, false);
        endSelect();
    }
    if (shown.projectType) {
        selectRow(getWord(36), "ProjectType");
        printProjectTypeOptions(d.ProjectType, 40);
        endSelect();
    }
    if (shown.customer) {
        selectRow(getWord(24), "CustomerID");
        printCompanyOptions(d.CustomerID, 40);
        endSelect();
    }
    outWrite("</table>\n");
}
