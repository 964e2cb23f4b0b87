// The sums of a month sheet's combinations. The span's sums are read once,
// per date, user and project; a combination's sums are those rows added up
// under the filters the time loader would apply for it: a named user alone,
// or the user group and result unit, and the project and its group, type,
// customer and result unit. Working time follows the user filters only.
// Rows are indexed once per set of filters in use, so a report of every
// user and project costs a handful of statements and a lookup per block.
#include "MonthSheetSums.h"

#include <algorithm>

namespace {

// The filters of a combination, as bits of a mask in key order.
enum FilterBit : int {
    kUser = 1,
    kUserGroup = 2,
    kUserUnit = 4,
    kProject = 8,
    kProjectGroup = 16,
    kProjectType = 32,
    kCustomer = 64,
    kProjectUnit = 128,
};
constexpr int kUserBits = kUser | kUserGroup | kUserUnit;

SumFilter filterOf(const Combination& c) {
    SumFilter f;
    // A named user overrides the user group and result unit.
    if (!c.userName.empty() && c.userName != "X") {
        f.userName = c.userName;
    } else {
        f.userGroupId = c.userGroupId >= 0 ? c.userGroupId : -1;
        f.userResultUnit = c.userResultUnit;
    }
    f.projectId = std::max(c.projectId, 0);
    f.projectGroup = std::max(c.projectGroup, 0);
    f.projectType = std::max(c.projectType, 0);
    f.customerId = std::max(c.customerId, 0);
    f.resultUnit = c.resultUnit;
    return f;
}

// The bits of the filters f has that the read did not apply already.
int maskOf(const SumFilter& f, const SumFilter& read) {
    int mask = 0;
    auto add = [&mask](bool has, bool applied, int bit) {
        if (has && !applied) mask |= bit;
    };
    add(!f.userName.empty(), f.userName == read.userName, kUser);
    add(f.userGroupId >= 0, f.userGroupId == read.userGroupId, kUserGroup);
    add(!f.userResultUnit.empty(), f.userResultUnit == read.userResultUnit, kUserUnit);
    add(f.projectId > 0, f.projectId == read.projectId, kProject);
    add(f.projectGroup > 0, f.projectGroup == read.projectGroup, kProjectGroup);
    add(f.projectType > 0, f.projectType == read.projectType, kProjectType);
    add(f.customerId > 0, f.customerId == read.customerId, kCustomer);
    add(!f.resultUnit.empty(), f.resultUnit == read.resultUnit, kProjectUnit);
    return mask;
}

void keyPart(std::string& key, std::string_view value) {
    key.append(value);
    key.push_back('\x1f');
}

void keyPart(std::string& key, int value) { keyPart(key, std::to_string(value)); }

std::string keyOf(const SumFilter& f, int mask) {
    std::string key;
    if (mask & kUser) keyPart(key, f.userName);
    if (mask & kUserGroup) keyPart(key, f.userGroupId);
    if (mask & kUserUnit) keyPart(key, f.userResultUnit);
    if (mask & kProject) keyPart(key, f.projectId);
    if (mask & kProjectGroup) keyPart(key, f.projectGroup);
    if (mask & kProjectType) keyPart(key, f.projectType);
    if (mask & kCustomer) keyPart(key, f.customerId);
    if (mask & kProjectUnit) keyPart(key, f.resultUnit);
    return key;
}

// The filters of the definition that every combination of the walk shares.
SumFilter sharedFilter(const MonthSheetDefinition& d) {
    SumFilter f;
    if (!d.PerUserName && !d.UserName.empty() && d.UserName != "X") {
        f.userName = d.UserName;
    } else if (!d.PerUserName) {
        if (!d.PerUserGroup && d.UserGroupID >= 0) f.userGroupId = d.UserGroupID;
        if (!d.PerUserResult) f.userResultUnit = d.UserResultUnit;
    }
    if (!d.PerProject && d.ProjectID > 0) f.projectId = d.ProjectID;
    if (!d.PerProjectGroup && d.ProjectGroup > 0) f.projectGroup = d.ProjectGroup;
    if (!d.PerProjectType && d.ProjectType > 0) f.projectType = d.ProjectType;
    if (!d.PerCustomer && d.CustomerID > 0) f.customerId = d.CustomerID;
    if (!d.PerResultUnit) f.resultUnit = d.ResultUnit;
    return f;
}

}  // namespace

void ReportSums::load(const MonthSheetRequest& r, int flags) {
    read_ = sharedFilter(r.def);
    const SumFilter& f = read_;
    rows_ = getTimePerUserProjectDay(f.projectGroup, f.projectType, f.customerId, f.resultUnit, f.projectId,
                                     f.userResultUnit, f.userGroupId, f.userName.empty() ? "X" : f.userName,
                                     r.period.dateFrom, r.period.dateTo, flags);
}

const std::unordered_set<std::string>& ReportSums::usersWithRows() {
    if (!users_) {
        users_.emplace();
        for (const Row& row : rows_) users_->insert(row.UserName);
    }
    return *users_;
}

const std::unordered_set<int>& ReportSums::projectsWithRows() {
    if (!projectIds_) {
        projectIds_.emplace();
        for (const Row& row : rows_) projectIds_->insert(row.ProjectID);
    }
    return *projectIds_;
}

bool ReportSums::rowKey(const Row& row, int mask, std::string& key) {
    key.clear();
    if (mask & kUser) keyPart(key, row.UserName);
    if (mask & (kUserGroup | kUserUnit)) {
        const UserKeys* u = userKeys(row.UserName);
        if (!u) return false;
        if (mask & kUserGroup) keyPart(key, u->userGroupId);
        if (mask & kUserUnit) keyPart(key, u->resultUnit);
    }
    if (mask & kProject) keyPart(key, row.ProjectID);
    if (mask & (kProjectGroup | kProjectType | kCustomer | kProjectUnit)) {
        const ProjectKeysRow* p = project(row.ProjectID);
        if (!p) return false;
        if (mask & kProjectGroup) keyPart(key, p->projectGroup);
        if (mask & kProjectType) keyPart(key, p->projectType);
        if (mask & kCustomer) keyPart(key, p->customerId);
        if (mask & kProjectUnit) keyPart(key, p->resultUnit);
    }
    return true;
}

const ReportSums::Index& ReportSums::index(int mask, bool working) {
    std::map<int, Index>& indexes = working ? workingIndexes_ : projectIndexes_;
    auto found = indexes.find(mask);
    if (found != indexes.end()) return found->second;
    Index& index = indexes[mask];
    std::string key;
    for (const Row& row : rows_) {
        if ((row.source == kWorkingTime) != working || row.minutes == 0 || !rowKey(row, mask, key)) continue;
        DayBase& d = index[key].emplace_back();
        d.day = row.dayValue;
        d.sums[row.source] = row.minutes;
    }
    // Each list in date order, one node a day.
    for (auto& [key, days] : index) {
        std::sort(days.begin(), days.end(), [](const DayBase& a, const DayBase& b) { return a.day < b.day; });
        size_t kept = 0;
        for (size_t i = 0; i < days.size(); ++i) {
            if (kept > 0 && days[kept - 1].day == days[i].day) {
                for (int source : {kWorkingTime, kPlannedTime, kRegisteredTime, kDebitableTime})
                    days[kept - 1].sums[source] += days[i].sums[source];
            } else {
                days[kept++] = days[i];
            }
        }
        days.resize(kept);
    }
    return index;
}

std::vector<DaySums> ReportSums::daysOf(const Combination& c) {
    SumFilter f = filterOf(c);
    int mask = maskOf(f, read_);
    static const std::vector<DayBase> kNone;
    auto listOf = [&](int m, bool working) -> const std::vector<DayBase>& {
        const Index& idx = index(m, working);
        auto it = idx.find(keyOf(f, m));
        return it == idx.end() ? kNone : it->second;
    };
    const std::vector<DayBase>& project = listOf(mask, false);
    const std::vector<DayBase>& working = listOf(mask & kUserBits, true);
    std::vector<DaySums> days;
    days.reserve(project.size() + working.size());
    size_t i = 0, j = 0;
    while (i < project.size() || j < working.size()) {
        std::int64_t day = j == working.size() || (i < project.size() && project[i].day < working[j].day)
                               ? project[i].day
                               : working[j].day;
        DaySums& node = days.emplace_back();
        node.date = timeToTm(day);
        if (i < project.size() && project[i].day == day) node.sums = project[i++].sums;
        if (j < working.size() && working[j].day == day) node.sums[kWorkingTime] += working[j++].sums[kWorkingTime];
        computeDifferences(node.sums);
    }
    return days;
}

const UserKeys* ReportSums::userKeys(const std::string& userName) {
    if (!userKeys_) {
        userKeys_.emplace();
        Sql q = sqlf("SELECT k.UserName, k.UserGroupID, k.ResultUnit FROM KX_Users k");
        if (!read_.userName.empty()) q.append(" WHERE k.UserName = ?", read_.userName);
        dbQuery(q, [&](const DbRow& row) {
            (*userKeys_)[row.text(1, 15)] = UserKeys{row.integer(2, -1), row.text(3, 8)};
        });
    }
    auto it = userKeys_->find(userName);
    return it == userKeys_->end() ? nullptr : &it->second;
}

const std::vector<ProjectKeysRow>& ReportSums::projects() {
    if (!projects_) {
        projects_.emplace();
        Sql q = sqlf("SELECT p.ProjectID, p.State, p.ProjectGroup, p.ProjectType, p.CustomerID, p.ResultUnit,"
                     " p.Project_Title FROM KX_Project p");
        if (read_.projectId > 0) q.append(" WHERE p.ProjectID = ?", read_.projectId);
        q.append(" ORDER BY p.ProjectID");
        dbQuery(q, [&](const DbRow& row) {
            projects_->push_back({row.integer(1), row.integer(2), row.integer(3), row.integer(4), row.integer(5),
                                  row.text(6, 8), row.text(7, 150)});
        });
        for (size_t i = 0; i < projects_->size(); ++i) projectAt_[(*projects_)[i].projectId] = i;
    }
    return *projects_;
}

const ProjectKeysRow* ReportSums::project(int projectId) {
    const std::vector<ProjectKeysRow>& all = projects();
    auto it = projectAt_.find(projectId);
    return it == projectAt_.end() ? nullptr : &all[it->second];
}

const std::vector<int>& ReportSums::memberProjects(const std::string& userName) {
    if (!members_) {
        members_.emplace();
        Sql q = sqlf("SELECT m.UserName, m.ProjectID FROM KX_Project_Members m");
        if (!read_.userName.empty()) q.append(" WHERE m.UserName = ?", read_.userName);
        dbQuery(q, [&](const DbRow& row) { (*members_)[row.text(1, 15)].push_back(row.integer(2)); });
        for (auto& [user, ids] : *members_) {
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        }
    }
    static const std::vector<int> kNone;
    auto it = members_->find(userName);
    return it == members_->end() ? kNone : it->second;
}
