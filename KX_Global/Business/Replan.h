// Re-planning of planned time after working time changed: every assignment
// (part membership) of the given users that touches a period gets its
// planned minutes spread anew over its days, in proportion to each day's
// working time, keeping the assignment's total.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Progress lines printed for the page that shows the re-planning (script
// calls setText, setProject, setPhase, setPart and setUser); off when
// startText is empty and show is false.
struct ReplanProgress {
    bool show = false;
    std::string startText;  // setText at the start
};

// Result codes of replanAssignments.
enum ReplanResult : int { kReplanDone = 0, kReplanDeleteFailed = 1, kReplanInsertFailed = 2 };

// Re-plans the assignments of users whose span overlaps the period strictly
// (StartDate before dateTo, EndDate after dateFrom) in projects, phases and
// parts that overlap the period; sets the users' PlanSavedTime. Dates are
// "YYYY-MM-DD". Runs inside the caller's transaction when one is open, else
// in its own; on a failure nothing of this call is kept by its own
// transaction (the caller rolls back its own). A handful of statements,
// whatever the number of users, assignments and days.
int replanAssignments(std::string_view dateFrom, std::string_view dateTo, const std::vector<std::string>& users,
                      const ReplanProgress& progress = {});

// One day's share of an assignment's planned minutes.
struct PlanShare {
    long long day = 0;  // days since 1970-01-01
    int minutes = 0;
};

// The spread of one assignment: planned minutes N over the days first..last
// (days since 1970) by the working minutes of those days (days outside the
// span are ignored). The shares are working * N / W (64-bit), or N / D for
// every day when there is no working time; the rounding remainder goes to
// the first share, or to a share on the first day when none is left. No
// share of 0 minutes is returned; an empty span returns nothing.
std::vector<PlanShare> spreadPlannedTime(long long first, long long last, int planned,
                                         const std::vector<PlanShare>& working);
