// The report of KX_MonthSheet: the month's span in whole weeks, the nested
// walk over the chosen breakdowns with each combination's day sums taken
// from the span's sums read once (MonthSheetSums.cpp), and the calendar
// block of each combination with time (MonthSheetBlock.cpp).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "MonthSheetSums.h"

namespace {

struct ListEntry {
    std::string key, name;
    // Of a user: his group (-1 none) and result unit.
    int userGroupId = -1;
    std::string resultUnit = {};
};
using KeyList = std::vector<ListEntry>;

bool hasTime(const TimeSums& s, int id) { return id > 0 && id < static_cast<int>(s.size()) && s[static_cast<size_t>(id)] != 0; }

bool validSlot(int id) { return id > 0 && id < static_cast<int>(TimeSums{}.size()); }

// failed is set when the statement fails.
KeyList readList(const Sql& q, bool& failed) {
    KeyList list;
    if (dbQuery(q, [&](const DbRow& row) { list.push_back({row.text(1, 50), row.text(2, 255)}); }).failed())
        failed = true;
    return list;
}

// Users with their group and result unit: q selects name, full name, group
// and result unit.
KeyList readUsers(const Sql& q, bool& failed) {
    KeyList list;
    if (dbQuery(q, [&](const DbRow& row) {
            list.push_back({row.text(1, 50), row.text(2, 255), row.integer(3, -1), row.text(4, 8)});
        }).failed())
        failed = true;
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

// The sources the shown slots are computed from.
TimeSources shownSources(const MonthSheetRequest& r) {
    TimeSources sources = timeSourcesOf(r.def.DimensionID1);
    if (r.dim2)
        sources |= timeSourcesOf(r.def.DimensionID2) | timeSourcesOf(r.dim2->CalcID1) | timeSourcesOf(r.dim2->CalcID2);
    if (r.base2 > 0) sources |= timeSourcesOf(r.base2);
    return sources;
}

struct Lists {
    bool userResult = false, userGroup = false, user = false, projectGroup = false, projectType = false,
         resultUnit = false, customer = false;
    KeyList userResults, userGroups, users, projectGroups, projectTypes, resultUnits, customers;
    // Only projects with rows in the span, when the project level is limited.
    bool limitProjects = false;
    bool failed = false;  // a list could not be read
};

// Keeps the entries of list whose key keep accepts.
template <class Keep>
void keepOnly(KeyList& list, Keep keep) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ListEntry& e) { return !keep(e.key); }), list.end());
}

Lists buildLists(const MonthSheetRequest& r, bool combineAll, ReportSums& sums) {
    const MonthSheetDefinition& d = r.def;
    Lists l;
    SqlIdent lang = languageColumn();
    // Without combineAll only combinations with time print, so a broken-down
    // level needs only the keys that have rows in the span.
    const bool limit = !combineAll && !r.fullWalk;
    // A single user overrides group and result unit filters in the loader.
    const bool allUsers = d.UserName == "X" && !d.PerUserName;
    const bool limitProjectKeys = limit && !workingTimeCounts(r);
    // The users' and the projects' keys that have rows.
    auto userKeysWithRows = [&sums](auto keyOf) {
        std::set<std::string> keys;
        for (const std::string& user : sums.usersWithRows())
            if (const UserKeys* u = sums.userKeys(user)) keys.insert(keyOf(*u));
        return keys;
    };
    auto projectKeysWithRows = [&sums](auto keyOf) {
        std::set<std::string> keys;
        for (int id : sums.projectsWithRows())
            if (const ProjectKeysRow* p = sums.project(id)) keys.insert(keyOf(*p));
        return keys;
    };
    auto keyIn = [](std::set<std::string> keys) {
        return [keys = std::move(keys)](const std::string& key) { return keys.count(key) != 0; };
    };

    l.userGroup = d.PerUserGroup || d.UserGroupID != -1;
    if (d.PerUserGroup) {
        l.userGroups = readList(sqlf("SELECT g.UserGroupID, g.? FROM KX_UserGroups g ORDER BY g.?", lang, lang), l.failed);
        if (limit && allUsers)
            keepOnly(l.userGroups,
                     keyIn(userKeysWithRows([](const UserKeys& u) { return std::to_string(u.userGroupId); })));
    } else if (l.userGroup) {
        l.userGroups = readList(sqlf("SELECT g.UserGroupID, g.? FROM KX_UserGroups g WHERE g.UserGroupID = ?", lang,
                                     d.UserGroupID),
                                l.failed);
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
        q.append(" ORDER BY v.User_LName, v.User_FName");
        l.users = readUsers(q, l.failed);
        if (limit) keepOnly(l.users, [&sums](const std::string& user) { return sums.userHasRows(user); });
    } else if (l.user) {
        l.users = readUsers(sqlf("SELECT v.UserName, COALESCE(v.User_LName, '') || ', ' || COALESCE(v.User_FName, ''),"
                                 " v.UserGroupID, v.ResultUnit FROM vw_ELQ_KX_Users v WHERE v.UserName = ?",
                                 d.UserName),
                            l.failed);
    }

    l.projectGroup = d.PerProjectGroup != 0;
    if (l.projectGroup) l.projectGroups = {{"1", getWord(26)}, {"2", getWord(27)}};

    l.projectType = d.PerProjectType || d.ProjectType != -1;
    if (d.PerProjectType) {
        l.projectTypes = readList(
            sqlf("SELECT t.TypeID, t.? FROM KX_Project_Type t WHERE t.Active_Status = 1 ORDER BY t.?", lang, lang),
            l.failed);
        if (limitProjectKeys)
            keepOnly(l.projectTypes,
                     keyIn(projectKeysWithRows([](const ProjectKeysRow& p) { return std::to_string(p.projectType); })));
    } else if (l.projectType) {
        l.projectTypes =
            readList(sqlf("SELECT t.TypeID, t.? FROM KX_Project_Type t WHERE t.TypeID = ?", lang, d.ProjectType),
                     l.failed);
    }

    auto resultUnits = [&](bool broken, const std::string& value, bool byUsers, bool byProjects) {
        Sql q = sqlf("SELECT u.ResultUnit, u.? FROM KX_ResultUnit u", lang);
        if (!broken) {
            q.append(" WHERE u.ResultUnit = ?", value);
            return readList(q, l.failed);
        }
        q.append(" ORDER BY u.ResultUnit");
        KeyList list = readList(q, l.failed);
        if (byUsers) keepOnly(list, keyIn(userKeysWithRows([](const UserKeys& u) { return u.resultUnit; })));
        else if (byProjects)
            keepOnly(list, keyIn(projectKeysWithRows([](const ProjectKeysRow& p) { return p.resultUnit; })));
        return list;
    };
    l.userResult = d.PerUserResult || !d.UserResultUnit.empty();
    if (l.userResult) l.userResults = resultUnits(d.PerUserResult, d.UserResultUnit, limit && allUsers, false);
    l.resultUnit = d.PerResultUnit || !d.ResultUnit.empty();
    if (l.resultUnit) l.resultUnits = resultUnits(d.PerResultUnit, d.ResultUnit, false, limitProjectKeys);

    l.customer = d.PerCustomer || d.CustomerID != -1;
    if (d.PerCustomer) {
        l.customers = readList(sqlf("SELECT c.CustomerID, c.Company FROM KX_Customers c ORDER BY c.Company"), l.failed);
        if (limitProjectKeys)
            keepOnly(l.customers,
                     keyIn(projectKeysWithRows([](const ProjectKeysRow& p) { return std::to_string(p.customerId); })));
    } else if (l.customer) {
        l.customers = readList(sqlf("SELECT c.CustomerID, c.Company FROM KX_Customers c WHERE c.CustomerID = ?",
                                    d.CustomerID),
                               l.failed);
    }

    l.limitProjects = d.PerProject && limitProjectKeys;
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
    Walk(MonthSheetRequest& request, BlockTemplate& blockTemplate, bool all, ReportSums& reportSums)
        : r(request), block(blockTemplate), combineAll(all), sums(reportSums),
          spanDays(request.period.weeks * 7),
          monthFrom(static_cast<int>((request.period.monthFirst - request.period.firstDay) / 86400)),
          monthTo(static_cast<int>((request.period.monthLast - request.period.firstDay) / 86400)) {}
    MonthSheetRequest& r;
    BlockTemplate& block;
    bool combineAll;
    ReportSums& sums;
    // The days of the span, and the places of the month's first and last.
    int spanDays, monthFrom, monthTo;
    int printed = 0;
    bool failed = false;  // a title could not be read

    void pass() {
        sums.daysOf(r.current, r.period.firstDay, spanDays, r.days);
        r.monthSums = TimeSums{};
        for (const SpanDay& day : r.days) {
            if (day.at < monthFrom || day.at > monthTo) continue;
            for (size_t i = 0; i < r.monthSums.size(); ++i) r.monthSums[i] += day.sums[i];
        }
        if (combineAll || hasTime(r.monthSums, r.def.DimensionID1) || hasTime(r.monthSums, r.base2)) {
            block.print();
            ++printed;
        }
        r.days.clear();
    }

    // A project of the walk: what getProjectInfo would give for the
    // combination (State above 0, its keys, and for a named user one he is a
    // member of), limited to projects with rows when asked.
    bool walked(const ProjectKeysRow& p, const Lists& l) const {
        const Combination& c = r.current;
        return p.state > kInactive && (c.projectGroup <= 0 || p.projectGroup == c.projectGroup) &&
               (c.projectType <= 0 || standAloneMode() || p.projectType == c.projectType) &&
               (c.customerId <= 0 || p.customerId == c.customerId) &&
               (c.resultUnit.empty() || p.resultUnit == c.resultUnit) &&
               (!l.limitProjects || sums.projectHasRows(p.projectId));
    }

    void projects(const Lists& l) {
        const MonthSheetDefinition& d = r.def;
        Combination& c = r.current;
        if (d.PerProject) {
            const ProjectKeysRow* all = sums.projects().data();
            auto walk = [&](const ProjectKeysRow& p) {
                if (!walked(p, l)) return;
                c.projectId = p.projectId;
                c.projectTitle = p.title;
                c.projectAt = static_cast<int>(&p - all);
                pass();
            };
            if (c.userName != "X") {
                for (int id : sums.memberProjects(c.userName))
                    if (const ProjectKeysRow* p = sums.project(id)) walk(*p);
            } else {
                for (const ProjectKeysRow& p : sums.projects()) walk(p);
            }
        } else {
            c.projectId = d.ProjectID;
            c.projectTitle = fixedProjectTitle();
            c.projectAt = -1;
            pass();
        }
    }

    // The title of the definition's project, read once.
    std::string title;
    bool titleRead = false;
    const std::string& fixedProjectTitle() {
        if (!titleRead && r.def.ProjectID > 0 &&
            dbQuery(sqlf("SELECT Project_Title FROM KX_Project WHERE ProjectID = ?", r.def.ProjectID),
                    [&](const DbRow& row) { title = row.text(1, 150); })
                .failed())
            failed = true;
        titleRead = true;
        return title;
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
        // A change of the user's values makes his selection heading anew.
        bool& userHeadMade = r.texts.userHeadMade;
        level(l.userResult, l.userResults, [&](const ListEntry& e) { c.userResultUnit = e.key; c.userResultName = e.name; userHeadMade = false; }, [&] {
        level(l.userGroup, l.userGroups, [&](const ListEntry& e) { c.userGroupId = toInt(e.key); c.userGroupName = e.name; userHeadMade = false; }, [&] {
        level(l.user, usersOfCombination(l), [&](const ListEntry& e) { c.userName = e.key; c.userFullName = e.name; userHeadMade = false; }, [&] {
        level(l.projectGroup, l.projectGroups, [&](const ListEntry& e) { c.projectGroup = toInt(e.key); }, [&] {
        level(l.projectType, l.projectTypes, [&](const ListEntry& e) { c.projectType = toInt(e.key); c.projectTypeName = e.name; }, [&] {
        level(l.resultUnit, l.resultUnits, [&](const ListEntry& e) { c.resultUnit = e.key; c.resultUnitName = e.name; }, [&] {
        level(l.customer, l.customers, [&](const ListEntry& e) { c.customerId = toInt(e.key); c.customerName = e.name; }, [&] {
            projects(l);
        }); }); }); }); }); }); });
    }
};

// Whether a filter holding one value is shown as a select box (the report
// page's quick change), and so left out of the selection headings.
struct SelectShown {
    bool user, userGroup, userResult, project, resultUnit, projectType, customer;
};

SelectShown shownSelects(const MonthSheetDefinition& d) {
    const bool member = !canLeadProjects();
    return {!member && !d.PerUserName && !d.UserName.empty() && d.UserName != "X",
            !d.PerUserGroup && d.UserGroupID != -1,
            !d.PerUserResult && !d.UserResultUnit.empty(),
            !d.PerProject && d.ProjectID != -1,
            !d.PerResultUnit && !d.ResultUnit.empty(),
            !d.PerProjectType && d.ProjectType != -1,
            !d.PerCustomer && d.CustomerID != -1};
}

// The label is made of words, which print as they are.
void selectRow(const std::string& label, const char* field) {
    outHtml(htmlf("<tr><td>?:</td><td><select name=\"?\" onChange=\"this.form.submit()\">\n", trustedHtml(label), field));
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
    if (!canLeadProjects()) {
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

    noteReadFailure(getTimeDimensions(-1, r.dims), r.ErrorMsg);
    r.dim1 = validSlot(d.DimensionID1) ? findTimeDimension(d.DimensionID1, r.dims) : nullptr;
    r.dimensionsValid = r.dim1 != nullptr;
    if (d.DimensionID2 > 0) {
        r.dim2 = findTimeDimension(d.DimensionID2, r.dims);
        if (r.dim2 && r.dim2->DimensionType == kDimensionPercent && validSlot(r.dim2->CalcID1) &&
            validSlot(r.dim2->CalcID2)) {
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
    // Days without their holidays and absences would be a wrong report.
    if (getHolidays(sessionUser().Language, r.period.dateFrom, r.period.dateTo, r.holidays).failed() ||
        getUserHolidays(d.UserGroupID, d.UserName, r.period.dateFrom, r.period.dateTo, r.absences).failed()) {
        r.holidays.clear();
        printRefusal();
        return;
    }
    r.texts = BlockTexts{};
    ReportSums sums;
    sums.load(r, shownSources(r));
    Lists lists = buildLists(r, combineAll, sums);
    // Blocks from lists or keys read in part would be a wrong report: the
    // error instead, also after blocks already printed.
    if (lists.failed || sums.failed()) {
        r.holidays.clear();
        r.absences.clear();
        printRefusal();
        return;
    }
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
    BlockTemplate block(r, markers);
    Walk walk(r, block, combineAll, sums);
    walk.run(lists);
    r.holidays.clear();
    r.absences.clear();
    r.texts = BlockTexts{};
    if (walk.failed || sums.failed()) printRefusal();
    else if (walk.printed == 0) outHtml(htmlf("<font>?</font>", trustedHtml(getWord(38))));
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
        printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .state = kStateNotInactive,
                             .order = usersProjectOrder(), .selectedProjectId = d.ProjectID, .maximum = 40});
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
