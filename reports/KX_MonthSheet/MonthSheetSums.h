// KX_MonthSheet: the sums of a report's combinations, read once for the
// whole span and added up per combination in memory.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MonthSheet.h"

// A user's keys in KX_Users.
struct UserKeys {
    int userGroupId = -1;
    std::string resultUnit;
};

// What the time loader filters a combination's sums by.
struct SumFilter {
    std::string userName;  // empty: no single user
    int userGroupId = -1;
    std::string userResultUnit;
    int projectId = 0, projectGroup = 0, projectType = 0, customerId = 0;
    std::string resultUnit;
};

// A project's keys in KX_Project.
struct ProjectKeysRow {
    int projectId = 0, state = 0, projectGroup = 0, projectType = 0, customerId = 0;
    std::string resultUnit, title;
};

class ReportSums {
public:
    // Reads the span's sums of the sources, per date, user and
    // project, in one statement; the definition's filters that hold for
    // every combination of the walk limit what is read.
    void load(const MonthSheetRequest& r, TimeSources sources);
    // A combination's days of the span that begins on firstDay and holds
    // spanDays days, with the sums getTimePerDay would give for its
    // filters, in date order.
    void daysOf(const Combination& c, std::int64_t firstDay, int spanDays, std::vector<SpanDay>& days);

    // Whether a user or a project has any row in the span.
    const std::unordered_set<std::string>& usersWithRows();
    const std::unordered_set<int>& projectsWithRows();
    bool userHasRows(const std::string& userName) { return usersWithRows().count(userName) != 0; }
    bool projectHasRows(int projectId) { return projectsWithRows().count(projectId) != 0; }

    // Read at the first call, each by one statement: the users' keys, every
    // project's keys by ProjectID, and the projects of each member.
    const UserKeys* userKeys(const std::string& userName);
    const std::vector<ProjectKeysRow>& projects();
    const ProjectKeysRow* project(int projectId);
    const std::vector<int>& memberProjects(const std::string& userName);
    // Whether one of these statements failed: what it read is then partial.
    bool failed() const { return failed_; }

private:
    using Row = UserProjectDayMinutes;
    // A row's or a combination's keys under a mask, as numbers: names (users
    // and result units) by their place in names_, keys outside the mask 0.
    struct Key {
        std::array<int, 8> v{};
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    // The base minutes of a day: working, planned, registered, debitable.
    struct DayBase {
        std::int64_t day = 0;
        std::array<int, 4> minutes{};
    };
    // The day lists of every key under a mask: list i is days[begin[i],
    // end[i]), in date order, one node a day.
    struct Index {
        std::unordered_map<Key, std::uint32_t, KeyHash> lists;
        std::vector<std::uint32_t> begin, end;
        std::vector<DayBase> days;
    };

    const Index& index(int mask, bool working);
    // The key of row i under a mask; false when the row can match no filter
    // of the mask.
    bool rowKey(size_t i, int mask, Key& key);
    // The key of a combination's filters; false when no row can have it.
    bool filterKey(const SumFilter& f, int mask, Key& key) const;
    int nameAt(const std::string& name);  // adds a name not seen yet
    int nameFound(const std::string& name) const;  // -1 when not seen

    std::vector<Row> rows_;
    std::vector<int> rowUser_;  // the place of each row's user in names_, made at first need
    std::optional<std::unordered_set<std::string>> users_;
    std::optional<std::unordered_set<int>> projectIds_;
    SumFilter read_;  // the filters the read applied: those every combination shares
    std::map<int, Index> projectIndexes_, workingIndexes_;
    std::unordered_map<std::string, int> names_;
    std::optional<std::unordered_map<std::string, UserKeys>> userKeys_;
    std::optional<std::vector<ProjectKeysRow>> projects_;
    std::unordered_map<int, size_t> projectAt_;
    std::optional<std::unordered_map<std::string, std::vector<int>>> members_;
    bool failed_ = false;
};
