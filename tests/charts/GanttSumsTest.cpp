// The users' report reads a project's planned minutes once and sums each
// row's window in memory; on the demo data every sum equals the period sums
// of the time loader for the same window.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Dates.h"
#include "GanttImage.h"
#include "LoaderFixture.h"
#include "LoadAll.h"

using namespace kxtest;

namespace {
// Shared by the single test here; it exists only between the environment's SetUp and TearDown, and
// the loaders the test calls use the connection opened on it.
std::unique_ptr<TestEnv> g_env;

class SumsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The database connection that the loaders use is opened on this environment once for the
        // whole run.
        g_env = std::make_unique<TestEnv>("chartsums", true);
        connectTo(*g_env);
    }
    void TearDown() override {
        // The connection is closed before the environment it was opened on is destroyed.
        dbClose();
        g_env.reset();
    }
};
// Google Test takes ownership of the environment; the constant exists only so that the
// registration runs during static initialisation, before the tests start.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SumsEnvironment);
}  // namespace

// The same sums also come from the projects read all at once (the users'
// report reads a page of projects so).
TEST(GanttSums, EqualThePeriodSumsForEveryRowWindow) {
    // compared counts every check and nonZero counts the checks whose expected sum is above zero;
    // the two thresholds at the end keep the test from passing on data that has no planned
    // minutes.
    int compared = 0, nonZero = 0;
    std::vector<ProjectInfo> projects = loadall::projects({});
    // projects gets its trees one project at a time inside the loop, while the copy together gets
    // them in one call; both come from the same list, so index i names the same project in each.
    std::vector<ProjectInfo> together = projects;
    // These point into together, so together must not grow after this.
    std::vector<ProjectInfo*> pointers;
    std::vector<int> ids;
    for (ProjectInfo& p : together) {
        pointers.push_back(&p);
        ids.push_back(p.ProjectID);
    }
    ASSERT_TRUE(loadGanttProjects(pointers, true));
    std::map<int, PlannedMinutes> allOf, windowedOf;
    // One read for all the ids: allOf has no dates and windowedOf is limited to 2026-11-15 through
    // 2027-01-10; a project with no planned rows may have no entry in either map.
    ASSERT_TRUE(PlannedMinutes::loadOf(ids, 0, 0, 0, "", "X", "", "", allOf).done());
    ASSERT_TRUE(PlannedMinutes::loadOf(ids, 0, 0, 0, "", "X", "2026-11-15", "2027-01-10", windowedOf).done());
    // of returns this for a project that has no map entry, so its sums compare as those of an
    // empty plan; it outlives every reference that of returns.
    const PlannedMinutes none;
    for (size_t i = 0; i < projects.size(); ++i) {
        ProjectInfo& p = projects[i];
        ASSERT_TRUE(loadGanttProject(p, true));
        PlannedMinutes all, windowed;
        ASSERT_TRUE(PlannedMinutes::load(p.ProjectID, 0, 0, 0, "", "X", "", "", all).done());
        ASSERT_TRUE(PlannedMinutes::load(p.ProjectID, 0, 0, 0, "", "X", "2026-11-15", "2027-01-10", windowed).done());
        auto of = [&](const std::map<int, PlannedMinutes>& m) -> const PlannedMinutes& {
            auto it = m.find(p.ProjectID);
            return it == m.end() ? none : it->second;
        };
        // The tree read together is the tree read alone.
        ASSERT_EQ(together[i].phases.size(), p.phases.size());
        // Phases, parts and members are compared by position, so both loads must give them in the
        // same order.
        for (size_t ph = 0; ph < p.phases.size(); ++ph) {
            ASSERT_EQ(together[i].phases[ph].parts.size(), p.phases[ph].parts.size());
            for (size_t pa = 0; pa < p.phases[ph].parts.size(); ++pa) {
                const auto& a = p.phases[ph].parts[pa].members;
                const auto& b = together[i].phases[ph].parts[pa].members;
                ASSERT_EQ(a.size(), b.size());
                for (size_t m = 0; m < a.size(); ++m) EXPECT_EQ(a[m].UserName, b[m].UserName);
            }
        }
        // Each call compares one row window three ways: the project's own planned minutes, the
        // same project's entry in the batch map, and sumRowTime with week periods (first week day
        // 1, minimal days in week 1 set to 4).
        auto check = [&](int phaseId, int partId, const std::string& user, const std::string& from,
                         const std::string& to, const PlannedMinutes& planned) {
            SCOPED_TRACE(testing::Message() << p.ProjectID << "/" << phaseId << "/" << partId << " " << user << " "
                                            << from << ".." << to);
            int expected = sumRowTime({.projectId = p.ProjectID, .userName = user, .dateFrom = from, .dateTo = to},
                                      {.mode = kPeriodWeek, .firstWeekDay = 1, .minimalDaysInWeek1 = 4}, phaseId, partId);
            EXPECT_EQ(planned.sum(phaseId, partId, user, from, to), expected);
            // The batch map is chosen by the identity of planned, so check may only be given this
            // iteration's all or windowed.
            EXPECT_EQ(of(&planned == &all ? allOf : windowedOf).sum(phaseId, partId, user, from, to), expected);
            ++compared;
            if (expected > 0) ++nonZero;
        };
        for (const PhaseInfo& ph : p.phases) {
            check(ph.PhaseID, 0, "X", tmDateText(ph.StartDate), tmDateText(ph.EndDate), all);
            check(ph.PhaseID, 0, "X", "2026-11-15", "2027-01-10", windowed);
            for (const PartInfo& part : ph.parts) {
                check(ph.PhaseID, part.PartID, "X", tmDateText(part.StartDate), tmDateText(part.EndDate), all);
                for (const MemberInfo& m : part.members) {
                    check(ph.PhaseID, part.PartID, m.UserName, tmDateText(part.StartDate), tmDateText(part.EndDate),
                          all);
                    check(ph.PhaseID, part.PartID, m.UserName, "2026-11-15", "2027-01-10", windowed);
                }
            }
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(nonZero, 10);
}
