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
    // Each bit also names a slot of the key as rowKey and filterKey fill it: kUser is v[0],
    // kUserGroup v[1], and so on up to kProjectUnit at v[7].
    kUser = 1,
    kUserGroup = 2,
    kUserUnit = 4,
    kProject = 8,
    kProjectGroup = 16,
    kProjectType = 32,
    kCustomer = 64,
    kProjectUnit = 128,
};
// daysOf looks up the working-time list with mask & kUserBits, so project filters never narrow
// working time.
constexpr int kUserBits = kUser | kUserGroup | kUserUnit;

SumFilter filterOf(const Combination& c) {
    SumFilter f;
    // A named user overrides the user group and result unit.
    if (!c.userName.empty() && c.userName != "X") {
        f.userName = c.userName;
    } else {
        // A negative group is held as -1, and maskOf treats any group below 0 as no filter.
        f.userGroupId = c.userGroupId >= 0 ? c.userGroupId : -1;
        f.userResultUnit = c.userResultUnit;
    }
    // Project keys at or below 0 become 0, which maskOf reads as no filter; a projectType of -1,
    // for example, adds no kProjectType bit.
    f.projectId = std::max(c.projectId, 0);
    f.projectGroup = std::max(c.projectGroup, 0);
    f.projectType = std::max(c.projectType, 0);
    f.customerId = std::max(c.customerId, 0);
    f.resultUnit = c.resultUnit;
    return f;
}

// The bits of the filters f has that the read did not apply already.
int maskOf(const SumFilter& f, const SumFilter& read) {
    // A bit is set only for a filter the combination has and the read of the span did not apply.
    // With ProjectID 5 fixed in the definition, read.projectId is 5, so a combination on project 5
    // adds no kProject bit and its rows need no further split.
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

// The place of a base source in DayBase::minutes.
int baseAt(int source) {
    // Working, planned and registered time get slots 0 to 2. Any other source shares slot 3, which
    // daysOf hands on as debitable time.
    switch (source) {
        case kWorkingTime: return 0;
        case kPlannedTime: return 1;
        case kRegisteredTime: return 2;
        default: return 3;
    }
}

// The filters of the definition that every combination of the walk shares.
SumFilter sharedFilter(const MonthSheetDefinition& d) {
    // Only levels that are not broken down go into the read. A named user takes the place of group
    // and result unit, as in filterOf, and a per-user walk leaves all three user filters out.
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

void ReportSums::load(const MonthSheetRequest& r, TimeSources sources) {
    // read_ is kept so that maskOf can skip filters the statement applied, and so that userKeys,
    // projects and memberProjects read only the keys within it.
    read_ = sharedFilter(r.def);
    const SumFilter& f = read_;
    // An empty user name is passed as "X", the value the walk uses for no named user. A failed
    // read sets failed_, and printReport then refuses the report rather than print partial sums.
    if (getTimePerUserProjectDay({.projectId = f.projectId,
                                      .projectGroup = f.projectGroup,
                                      .projectType = f.projectType,
                                      .customerId = f.customerId,
                                      .projectResultUnit = f.resultUnit,
                                      .userResultUnit = f.userResultUnit,
                                      .userGroupId = f.userGroupId,
                                      .userName = f.userName.empty() ? "X" : std::string_view(f.userName),
                                      .dateFrom = r.period.dateFrom,
                                      .dateTo = r.period.dateTo},
                                     sources, rows_)
            .failed())
        failed_ = true;
}

const std::unordered_set<std::string>& ReportSums::usersWithRows() {
    // Built on the first call from the rows that load read, then returned from the cache.
    if (!users_) {
        users_.emplace();
        for (const Row& row : rows_) users_->insert(row.UserName);
    }
    return *users_;
}

const std::unordered_set<int>& ReportSums::projectsWithRows() {
    // Built once from the rows, like usersWithRows.
    if (!projectIds_) {
        projectIds_.emplace();
        for (const Row& row : rows_) projectIds_->insert(row.ProjectID);
    }
    return *projectIds_;
}

size_t ReportSums::KeyHash::operator()(const Key& k) const {
    // Each of the key's values is folded in slot order, so equal keys hash alike and the same
    // value in another slot gives another hash.
    std::uint64_t h = 0;
    for (int v : k.v) h = (h ^ static_cast<std::uint32_t>(v)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

int ReportSums::nameAt(const std::string& name) {
    // A name not seen yet gets the next number, and one seen before returns its own. User names
    // and result units share one numbering, and each goes in its own slot of a key.
    return names_.try_emplace(name, static_cast<int>(names_.size())).first->second;
}

int ReportSums::nameFound(const std::string& name) const {
    // Returns -1 for a name that no row's key ever used; filterKey takes that to mean the
    // combination has no list.
    auto it = names_.find(name);
    return it == names_.end() ? -1 : it->second;
}

bool ReportSums::rowKey(size_t i, int mask, Key& key) {
    const Row& row = rows_[i];
    // Slots a mask leaves out stay zero, so rows that differ only in those slots fall into the
    // same list.
    key = Key{};
    if (mask & kUser) key.v[0] = rowUser_[i];
    if (mask & (kUserGroup | kUserUnit)) {
        const UserKeys* u = userKeys(row.UserName);
        // A row whose user or project has no keys cannot be placed, so index leaves it out of
        // every list that needs those keys.
        if (!u) return false;
        if (mask & kUserGroup) key.v[1] = u->userGroupId;
        if (mask & kUserUnit) key.v[2] = nameAt(u->resultUnit);
    }
    if (mask & kProject) key.v[3] = row.ProjectID;
    if (mask & (kProjectGroup | kProjectType | kCustomer | kProjectUnit)) {
        const ProjectKeysRow* p = project(row.ProjectID);
        if (!p) return false;
        if (mask & kProjectGroup) key.v[4] = p->projectGroup;
        if (mask & kProjectType) key.v[5] = p->projectType;
        if (mask & kCustomer) key.v[6] = p->customerId;
        if (mask & kProjectUnit) key.v[7] = nameAt(p->resultUnit);
    }
    return true;
}

bool ReportSums::filterKey(const SumFilter& f, int mask, Key& key) const {
    key = Key{};
    // Builds the lookup key in the same slots that rowKey fills. A user name or result unit that
    // no row carried has no number, so the lookup fails and the combination has no rows.
    auto name = [this](const std::string& text, int& at) { return (at = nameFound(text)) >= 0; };
    if ((mask & kUser) && !name(f.userName, key.v[0])) return false;
    if (mask & kUserGroup) key.v[1] = f.userGroupId;
    if ((mask & kUserUnit) && !name(f.userResultUnit, key.v[2])) return false;
    if (mask & kProject) key.v[3] = f.projectId;
    if (mask & kProjectGroup) key.v[4] = f.projectGroup;
    if (mask & kProjectType) key.v[5] = f.projectType;
    if (mask & kCustomer) key.v[6] = f.customerId;
    if ((mask & kProjectUnit) && !name(f.resultUnit, key.v[7])) return false;
    return true;
}

const ReportSums::Index& ReportSums::index(int mask, bool working) {
    // Each mask has one cache for working time and one for the other sources, so each set of
    // filters in use is indexed only once.
    std::map<int, Index>& indexes = working ? workingIndexes_ : projectIndexes_;
    auto found = indexes.find(mask);
    if (found != indexes.end()) return found->second;
    // The entry is inserted before it is filled, and std::map keeps the reference valid when other
    // masks are added later.
    Index& index = indexes[mask];
    // Row user numbers are needed only under kUser, and they are made once for all masks.
    if ((mask & kUser) && rowUser_.size() != rows_.size()) {
        rowUser_.clear();
        rowUser_.reserve(rows_.size());
        for (const Row& row : rows_) rowUser_.push_back(nameAt(row.UserName));
    }
    // Each row's list, then the rows laid out list by list.
    constexpr std::uint32_t kNone = UINT32_MAX;
    // The layout is a counting sort. The first pass gives each key a list number and counts its
    // rows in end; rows of the other kind, rows of zero minutes and rows without keys keep kNone.
    std::vector<std::uint32_t> listOf(rows_.size(), kNone);
    Key key;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if ((row.source == kWorkingTime) != working || row.minutes == 0 || !rowKey(i, mask, key)) continue;
        auto [it, added] = index.lists.try_emplace(key, static_cast<std::uint32_t>(index.end.size()));
        if (added) index.end.push_back(0);
        listOf[i] = it->second;
        ++index.end[it->second];
    }
    // Prefix sums turn the counts into starts, and end is reset to each start to act as the write
    // cursor. Counts 2 and 3 give begin 0 and 2, and after the second pass end is 2 and 5.
    index.begin.resize(index.end.size());
    std::uint32_t at = 0;
    for (size_t l = 0; l < index.end.size(); ++l) {
        index.begin[l] = at;
        at += index.end[l];
        index.end[l] = index.begin[l];
    }
    index.days.resize(at);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (listOf[i] == kNone) continue;
        // Each row gets its own node with only its source's slot set; the nodes of a day are
        // merged below.
        DayBase& d = index.days[index.end[listOf[i]]++];
        d.day = rows_[i].dayValue;
        d.minutes[static_cast<size_t>(baseAt(rows_[i].source))] = rows_[i].minutes;
    }
    // Each list in date order, one node a day.
    for (size_t l = 0; l < index.end.size(); ++l) {
        // Sorting and then merging equal days leaves one node per day at the front of the list.
        // end moves back to just after the last kept node, and the nodes past it go unused.
        DayBase* first = index.days.data() + index.begin[l];
        DayBase* last = index.days.data() + index.end[l];
        std::sort(first, last, [](const DayBase& a, const DayBase& b) { return a.day < b.day; });
        DayBase* kept = first;
        for (DayBase* d = first + 1; d < last; ++d) {
            if (d->day == kept->day) {
                for (size_t k = 0; k < kept->minutes.size(); ++k) kept->minutes[k] += d->minutes[k];
            } else {
                *++kept = *d;
            }
        }
        // An empty list keeps end equal to begin.
        if (first != last) index.end[l] = static_cast<std::uint32_t>(kept + 1 - index.days.data());
    }
    return index;
}

void ReportSums::daysOf(const Combination& c, std::int64_t firstDay, int spanDays, std::vector<SpanDay>& days) {
    days.clear();
    SumFilter f = filterOf(c);
    const int mask = maskOf(f, read_);
    struct List {
        const DayBase *at = nullptr, *end = nullptr;
    };
    auto listOf = [&](int m, bool working) {
        const Index& idx = index(m, working);
        Key key;
        if (!filterKey(f, m, key)) return List{};
        auto it = idx.lists.find(key);
        if (it == idx.lists.end()) return List{};
        return List{idx.days.data() + idx.begin[it->second], idx.days.data() + idx.end[it->second]};
    };
    // Filters the read already applied are not looked up again, so a report fixed entirely by the
    // definition uses mask 0: one list over every row.
    List project = listOf(mask, false), working = listOf(mask & kUserBits, true);
    // The last day of the span: with 35 span days it lies 34 days of 86400 seconds after firstDay.
    const std::int64_t lastDay = firstDay + (static_cast<std::int64_t>(spanDays) - 1) * 86400;
    // This merges two date-ordered lists. The earlier head decides the day, and each list whose
    // head falls on that day is consumed, so every turn moves at least one list on. Working
    // minutes are added to slot 0 of the project's node.
    while (project.at != project.end || working.at != working.end) {
        std::int64_t day = working.at == working.end ||
                                   (project.at != project.end && project.at->day < working.at->day)
                               ? project.at->day
                               : working.at->day;
        std::array<int, 4> minutes{};
        if (project.at != project.end && project.at->day == day) minutes = (project.at++)->minutes;
        if (working.at != working.end && working.at->day == day) minutes[0] += (working.at++)->minutes[0];
        // Days outside the span are consumed but give no node.
        if (day < firstDay || day > lastDay) continue;
        SpanDay& node = days.emplace_back();
        // The offset in days from the span's first day, which pass compares with the month's first
        // and last.
        node.at = static_cast<int>((day - firstDay) / 86400);
        node.sums[kWorkingTime] = minutes[0];
        node.sums[kPlannedTime] = minutes[1];
        node.sums[kRegisteredTime] = minutes[2];
        node.sums[kDebitableTime] = minutes[3];
        // The derived slots are filled from the four base sums of the day.
        computeDifferences(node.sums);
    }
}

const UserKeys* ReportSums::userKeys(const std::string& userName) {
    // Read once, limited to the read's named user when there is one. A name missing from the table
    // gives nullptr, and a failed read sets failed_.
    if (!userKeys_) {
        userKeys_.emplace();
        Sql q = sqlf("SELECT k.UserName, k.UserGroupID, k.ResultUnit FROM KX_Users k");
        if (!read_.userName.empty()) q.append(" WHERE k.UserName = ?", read_.userName);
        if (dbQuery(q, [&](const DbRow& row) {
                (*userKeys_)[row.text(1, 15)] = UserKeys{row.integer(2, -1), row.text(3, 8)};
            }).failed())
            failed_ = true;
    }
    auto it = userKeys_->find(userName);
    return it == userKeys_->end() ? nullptr : &it->second;
}

const std::vector<ProjectKeysRow>& ReportSums::projects() {
    if (!projects_) {
        projects_.emplace();
        // The projects as one row of arrays in one order: a row per project
        // costs the driver far more than its keys.
        Sql q = sqlf("SELECT array_agg(p.ProjectID), array_agg(p.State), array_agg(p.ProjectGroup),"
                     " array_agg(p.ProjectType), array_agg(p.CustomerID), array_agg(p.ResultUnit),"
                     " array_agg(p.Project_Title) FROM KX_Project p");
        // With a fixed project, only that project's values are aggregated.
        if (read_.projectId > 0) q.append(" WHERE p.ProjectID = ?", read_.projectId);
        DbResult rc = dbQuery(q, [&](const DbRow& row) {
            std::array<std::string, 7> lists;
            // The seven arrays are parsed side by side. The id array drives the loop, and each of
            // the others gives the value at the same position.
            for (size_t c = 0; c < lists.size(); ++c) lists[c] = row.text(static_cast<int>(c + 1), std::string::npos);
            ArrayText ids(lists[0]), states(lists[1]), groups(lists[2]), types(lists[3]), customers(lists[4]),
                units(lists[5]), titles(lists[6]);
            auto number = [](ArrayText& list) {
                long long v = 0;
                list.nextInteger(v);
                return static_cast<int>(v);
            };
            auto text = [](ArrayText& list, size_t width) {
                std::string_view v;
                bool null = false;
                list.next(v, null);
                // Text is cut to the width of its field.
                return std::string(v.substr(0, width));
            };
            for (long long id = 0; ids.nextInteger(id);) {
                ProjectKeysRow& p = projects_->emplace_back();
                p.projectId = static_cast<int>(id);
                p.state = number(states);
                p.projectGroup = number(groups);
                p.projectType = number(types);
                p.customerId = number(customers);
                p.resultUnit = text(units, 8);
                p.title = text(titles, 150);
            }
        });
        if (rc.failed()) failed_ = true;
        // projectAt_ maps an id to its place after sorting. This code does not change the vector
        // afterwards, so pointers from project keep pointing at the right rows.
        std::sort(projects_->begin(), projects_->end(),
                  [](const ProjectKeysRow& a, const ProjectKeysRow& b) { return a.projectId < b.projectId; });
        for (size_t i = 0; i < projects_->size(); ++i) projectAt_[(*projects_)[i].projectId] = i;
    }
    return *projects_;
}

const ProjectKeysRow* ReportSums::project(int projectId) {
    // Calls projects first so that projectAt_ is filled before the lookup.
    const std::vector<ProjectKeysRow>& all = projects();
    auto it = projectAt_.find(projectId);
    return it == projectAt_.end() ? nullptr : &all[it->second];
}

const std::vector<int>& ReportSums::memberProjects(const std::string& userName) {
    if (!members_) {
        members_.emplace();
        // A user's projects as one array: a row per membership costs the
        // driver far more than its number.
        Sql q = sqlf("SELECT m.UserName, array_agg(m.ProjectID) FROM KX_Project_Members m");
        if (!read_.userName.empty()) q.append(" WHERE m.UserName = ?", read_.userName);
        q.append(" GROUP BY m.UserName");
        DbResult rc = dbQuery(q, [&](const DbRow& row) {
            // Each user's ids are sorted and their duplicates removed.
            std::vector<int>& ids = (*members_)[row.text(1, 15)];
            const std::string list = row.text(2, std::string::npos);
            ArrayText projectIds(list);
            for (long long id = 0; projectIds.nextInteger(id);) ids.push_back(static_cast<int>(id));
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        });
        if (rc.failed()) failed_ = true;
    }
    // An unknown user gets a shared empty list, so callers can iterate the result without a check.
    static const std::vector<int> kNone;
    auto it = members_->find(userName);
    return it == members_->end() ? kNone : it->second;
}
