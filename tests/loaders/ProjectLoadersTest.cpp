// Project, phase, part and member loaders against the hand-summed fixture
// of LoaderFixture.h.
#include <gtest/gtest.h>

#include <algorithm>

#include "LoaderFixture.h"
#include "Loaders.h"
#include "LoadAll.h"
#include "ProjectTree.h"

using namespace kxtest;

namespace {

class ProjectLoaders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = &loaderEnv(); }
    void SetUp() override {
        outCapture(true);
        outTakeBuffer();
    }
    void TearDown() override {
        outTakeBuffer();
        outCapture(false);
    }
    static TestEnv* env;
};
TestEnv* ProjectLoaders::env = nullptr;

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

std::vector<int> ids(const std::vector<ProjectInfo>& list) {
    std::vector<int> out;
    for (const ProjectInfo& p : list) out.push_back(p.ProjectID);
    return out;
}

const ProjectInfo& byId(const std::vector<ProjectInfo>& list, int id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const ProjectInfo& p) { return p.ProjectID == id; });
    if (it == list.end()) throw std::runtime_error("project missing");
    return *it;
}

}  // namespace

TEST_F(ProjectLoaders, FiltersChooseProjects) {
    auto all = [](int state, int rights, const char* user, int group = 0) {
        return ids(loadall::projects({.stateCode = static_cast<StateCode>(state),
                                      .projectGroup = static_cast<ProjectGroupCode>(group),
                                      .rightsKind = static_cast<ProjectRights>(rights), .userName = user}));
    };
    EXPECT_EQ(all(0, 0, ""), (std::vector<int>{10, 20, 30, 40}));
    // State codes: 1 not started (0), 2 above 0, 3 State 1 or 2, 4 neither,
    // 5 finished, 6 below 3.
    EXPECT_EQ(all(1, 0, ""), (std::vector<int>{30}));
    EXPECT_EQ(all(2, 0, ""), (std::vector<int>{10, 20, 40}));
    EXPECT_EQ(all(3, 0, ""), (std::vector<int>{10, 40}));
    EXPECT_EQ(all(4, 0, ""), (std::vector<int>{20, 30}));
    EXPECT_EQ(all(5, 0, ""), (std::vector<int>{20}));
    EXPECT_EQ(all(6, 0, ""), (std::vector<int>{10, 30, 40}));
    // Rights: 1 member, 2 leader; an empty user then matches nothing.
    EXPECT_EQ(all(0, 1, "anna"), (std::vector<int>{10, 30}));
    EXPECT_EQ(all(0, 2, "anna"), (std::vector<int>{20}));
    EXPECT_EQ(all(0, 1, ""), (std::vector<int>{}));
    EXPECT_EQ(all(0, 1, "x' OR 'a'='a"), (std::vector<int>{}));
    EXPECT_EQ(all(0, 0, "", 2), (std::vector<int>{20}));
    // The period filter keeps spans that overlap the dates.
    EXPECT_EQ(ids(loadall::projects({.overlapsPeriod = true, .dateFrom = "2026-03-20", .dateTo = "2026-04-02"})),
              (std::vector<int>{10, 30}));
    // A malformed date never widens a statement: it matches nothing.
    EXPECT_EQ(ids(loadall::projects({.overlapsPeriod = true, .dateFrom = "2026-03-20' OR '1'='1"})),
              (std::vector<int>{}));

    auto one = loadall::projects({.projectId = 10, .resultUnit = "100"});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Project_Title, "Alpha");
    EXPECT_EQ(one[0].User_LName, "Berg");
    EXPECT_EQ(one[0].StateName, "Not started");
    EXPECT_EQ(one[0].CostTypeName, "Cost per phase");
    EXPECT_EQ(one[0].ResultUnitName, "Head office");
    EXPECT_EQ(one[0].ProjectStart.tm_mday, 1);
    EXPECT_EQ(one[0].ProjectStart.tm_mon, 2);
}

// Key sets: any key names a project; keys of 0 or below and empty units
// name none; the query's filters (state, rights, group) still hold; the sums
// equal the plain loader's.
TEST_F(ProjectLoaders, KeySetsChooseProjects) {
    auto of = [](ProjectKeys keys, const ProjectQuery& query = {}) { return ids(loadall::projectsOf(keys, query)); };
    EXPECT_EQ(of({{40, 10, 0, -5, 999}, {}, {}}), (std::vector<int>{10, 40}));
    EXPECT_EQ(of({{40, 10, 30}, {}, {}}, {.stateCode = kStateOpen, .rightsKind = kMemberProjects, .userName = "anna"}),
              (std::vector<int>{10}));
    EXPECT_EQ(of({{10, 20, 30}, {}, {}}, {.projectGroup = kExternalGroup}), (std::vector<int>{10, 30}));
    EXPECT_EQ(of({{}, {}, {"", "x' OR '1'='1", "100"}}), (std::vector<int>{10}));
    EXPECT_EQ(of({{20}, {0, -1}, {"100"}}), (std::vector<int>{10, 20}));
    EXPECT_EQ(of({{0}, {0}, {""}}), (std::vector<int>{}));

    const ProjectQuery everything{.withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn, .withInvoices = true};
    auto set = loadall::projectsOf({{30, 10, 20}, {}, {}}, everything);
    auto all = loadall::projects(everything);
    ASSERT_EQ(ids(set), (std::vector<int>{10, 20, 30}));
    for (const ProjectInfo& p : set) {
        const ProjectInfo& q = byId(all, p.ProjectID);
        EXPECT_EQ(p.RegTime, q.RegTime);
        EXPECT_EQ(p.DebTime, q.DebTime);
        EXPECT_EQ(p.PlannedTime, q.PlannedTime);
        EXPECT_DOUBLE_EQ(p.RegCost, q.RegCost);
        EXPECT_DOUBLE_EQ(p.RegPrice, q.RegPrice);
        EXPECT_DOUBLE_EQ(p.ExtraPrice, q.ExtraPrice);
        EXPECT_DOUBLE_EQ(p.InvoicesBooked, q.InvoicesBooked);
    }
}

TEST_F(ProjectLoaders, ProjectSumsWithOwnRateKinds) {
    auto list = loadall::projects({.withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn, .withInvoices = true});
    ASSERT_EQ(list.size(), 4u);
    const ProjectInfo& a = byId(list, 10);
    EXPECT_EQ(a.RegTime, 180);
    EXPECT_EQ(a.DebTime, 120);
    EXPECT_EQ(a.PlannedTime, 120);
    // Phase rates: 600/h on phase 1 (90 + 30 min), 50/h on phase 2 (60 min).
    EXPECT_DOUBLE_EQ(a.RegCost, 1250);
    EXPECT_DOUBLE_EQ(a.DebCost, 1200);
    EXPECT_DOUBLE_EQ(a.PlannedCost, 1200);
    // The project's own rate of 1000/h.
    EXPECT_DOUBLE_EQ(a.RegPrice, 3000);
    EXPECT_DOUBLE_EQ(a.DebPrice, 2000);
    EXPECT_DOUBLE_EQ(a.PlannedPrice, 2000);
    // Each extra once, whatever the number of rate kinds.
    EXPECT_DOUBLE_EQ(a.ExtraCost, 120);
    EXPECT_DOUBLE_EQ(a.ExtraPrice, 150);
    EXPECT_DOUBLE_EQ(a.BaseStatus1, 500);
    EXPECT_DOUBLE_EQ(a.BaseStatus2, 300);
    EXPECT_DOUBLE_EQ(a.InvoicesOpen, 200);
    EXPECT_DOUBLE_EQ(a.InvoicesBooked, 1050);

    // User rate for cost; price kind 0 gives no price sums at all.
    const ProjectInfo& b = byId(list, 20);
    EXPECT_EQ(b.RegTime, 120);
    EXPECT_DOUBLE_EQ(b.RegCost, 400);
    EXPECT_DOUBLE_EQ(b.ExtraCost, 15);
    EXPECT_DOUBLE_EQ(b.RegPrice, 0);
    EXPECT_DOUBLE_EQ(b.ExtraPrice, 0);

    const ProjectInfo& c = byId(list, 30);
    EXPECT_EQ(c.RegTime, 105);
    EXPECT_EQ(c.DebTime, 45);
    EXPECT_DOUBLE_EQ(c.RegCost, 175);
    EXPECT_DOUBLE_EQ(c.DebCost, 75);
    EXPECT_EQ(byId(list, 40).RegTime, 0);
    EXPECT_EQ(outTakeBuffer(), "");

    // One project alone gives the same figures as in the full list.
    auto single = loadall::projects({.projectId = 10, .withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn,
                                  .withInvoices = true});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_DOUBLE_EQ(single[0].RegCost, 1250);
    EXPECT_DOUBLE_EQ(single[0].ExtraCost, 120);
}

TEST_F(ProjectLoaders, FixedKindsAndDatesLimitTheSums) {
    // Kind 4 (user rates) for every project; only 2026-03-02.
    auto list = loadall::projects({.withTime = true, .costKind = kRateUser, .priceKind = kRateUser,
                                .dateFrom = "2026-03-02", .dateTo = "2026-03-02"});
    const ProjectInfo& a = byId(list, 10);
    EXPECT_EQ(a.RegTime, 150);
    // anna 90 min at 300, bob 60 min at 200; anna's 120 planned at 300.
    EXPECT_DOUBLE_EQ(a.RegCost, 650);
    EXPECT_DOUBLE_EQ(a.PlannedCost, 600);
    EXPECT_DOUBLE_EQ(a.RegPrice, 1150);
    EXPECT_DOUBLE_EQ(a.ExtraCost, 120);
    const ProjectInfo& c = byId(list, 30);
    EXPECT_EQ(c.RegTime, 60);  // carl's row of 03-04 is outside
    // A fixed kind sums even a project whose own kind is 0.
    EXPECT_DOUBLE_EQ(byId(list, 20).RegPrice, 800);
    // Kind 0 adds nothing.
    auto none = loadall::projects({.projectId = 10});
    EXPECT_DOUBLE_EQ(none[0].RegCost + none[0].ExtraCost + none[0].RegTime, 0);
}

TEST_F(ProjectLoaders, PhasesAndParts) {
    auto phases = loadall::phases({.projectId = 10, .withTime = true, .costKind = kRatePhase, .priceKind = kRateProject});
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0].PhaseID, 1);
    EXPECT_EQ(phases[0].name, "Design");
    EXPECT_EQ(phases[0].User_LName, "Andersson");
    EXPECT_EQ(phases[0].OwnedBy, "bob");
    EXPECT_EQ(phases[0].RegTime, 120);
    EXPECT_EQ(phases[0].PlannedTime, 120);
    EXPECT_DOUBLE_EQ(phases[0].RegCost, 1200);
    EXPECT_DOUBLE_EQ(phases[0].PlannedCost, 1200);
    EXPECT_DOUBLE_EQ(phases[0].RegPrice, 2000);
    EXPECT_DOUBLE_EQ(phases[0].ExtraCost, 20);
    EXPECT_EQ(phases[1].RegTime, 60);
    EXPECT_EQ(phases[1].DebTime, 0);
    EXPECT_DOUBLE_EQ(phases[1].RegCost, 50);
    EXPECT_DOUBLE_EQ(phases[1].ExtraPrice, 120);

    // State and period filters on phases.
    EXPECT_EQ(loadall::phases({.projectId = 10, .stateCode = static_cast<StateCode>(5)}).size(), 1u);
    EXPECT_EQ(loadall::phases({.projectId = 10, .overlapsPeriod = true, .dateFrom = "2026-03-20", .dateTo = "2026-03-25"}).at(0).PhaseID, 2);

    // Parts in Part_Order; the phase rate of 600/h makes 90 minutes cost 900.
    auto parts = loadall::parts({.projectId = 10, .phaseId = 1, .withTime = true, .costKind = kRatePhase, .priceKind = kRatePart});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].PartID, 12);
    EXPECT_EQ(parts[1].PartID, 11);
    EXPECT_EQ(parts[1].name, "Sketch");
    EXPECT_EQ(parts[1].RegTime, 90);
    EXPECT_DOUBLE_EQ(parts[1].RegCost, 900);
    EXPECT_DOUBLE_EQ(parts[1].RegPrice, 135);  // the part's 90/h
    EXPECT_DOUBLE_EQ(parts[0].RegCost, 300);
    // The project's own kinds (phase cost, project price) for a negative kind.
    auto own = loadall::parts({.projectId = 10, .phaseId = 1, .partId = 11, .withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn});
    ASSERT_EQ(own.size(), 1u);
    EXPECT_DOUBLE_EQ(own[0].RegCost, 900);
    EXPECT_DOUBLE_EQ(own[0].RegPrice, 1500);
    EXPECT_EQ(outTakeBuffer(), "");
}

// One statement for the whole tree gives every level the figures that the
// three loaders give it, on each project of the fixture (rows on a part the
// structure lacks included) and for a fixed and the projects' own price kind.
TEST_F(ProjectLoaders, TreeSumsEqualTheLevelLoaders) {
    auto same = [](const TreeSums& got, const TreeSums& want) {
        EXPECT_EQ(got.RegTime, want.RegTime);
        EXPECT_EQ(got.DebTime, want.DebTime);
        EXPECT_EQ(got.PlannedTime, want.PlannedTime);
        EXPECT_DOUBLE_EQ(got.RegPrice, want.RegPrice);
        EXPECT_DOUBLE_EQ(got.DebPrice, want.DebPrice);
        EXPECT_DOUBLE_EQ(got.PlannedPrice, want.PlannedPrice);
        EXPECT_DOUBLE_EQ(got.ExtraPrice, want.ExtraPrice);
    };
    for (const ProjectInfo& head : loadall::projects({})) {
        for (RateKind kind : {kRateProject, kRateOwn}) {
            SCOPED_TRACE("project " + std::to_string(head.ProjectID) + " kind " + std::to_string(kind));
            const int id = head.ProjectID;
            ProjectInfo project = loadall::projects({.projectId = id}).at(0);
            std::vector<PhaseInfo> phases = loadall::phases({.projectId = id});
            std::vector<PartInfo> parts = loadall::parts({.projectId = id});
            ASSERT_TRUE(addProjectTreeSums(kind, project, phases, parts).done());
            same(project, loadall::projects({.projectId = id, .withTime = true, .priceKind = kind}).at(0));
            std::vector<PhaseInfo> wantPhases = loadall::phases({.projectId = id, .withTime = true, .priceKind = kind});
            ASSERT_EQ(phases.size(), wantPhases.size());
            for (size_t i = 0; i < phases.size(); ++i) same(phases[i], wantPhases[i]);
            std::vector<PartInfo> wantParts = loadall::parts({.projectId = id, .withTime = true, .priceKind = kind});
            ASSERT_EQ(parts.size(), wantParts.size());
            for (size_t i = 0; i < parts.size(); ++i) same(parts[i], wantParts[i]);
        }
    }
    EXPECT_EQ(outTakeBuffer(), "");
}

TEST_F(ProjectLoaders, MembersAndTheirSums) {
    auto members = loadall::members({.projectId = 10, .withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn});
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].UserName, "anna");  // Andersson before Berg
    EXPECT_EQ(members[0].RegTime, 120);
    EXPECT_EQ(members[0].PlannedTime, 120);
    EXPECT_DOUBLE_EQ(members[0].RegCost, 1200);
    EXPECT_DOUBLE_EQ(members[0].RegPrice, 2000);
    EXPECT_DOUBLE_EQ(members[0].ExtraCost, 20);
    EXPECT_DOUBLE_EQ(members[0].CostPerHour, 300);
    EXPECT_EQ(members[1].UserName, "bob");
    EXPECT_EQ(members[1].DebTime, 0);
    EXPECT_DOUBLE_EQ(members[1].RegCost, 50);
    EXPECT_DOUBLE_EQ(members[1].ExtraCost, 100);

    // Part members carry their assignment's dates.
    auto part = loadall::members({.projectId = 10, .phaseId = 1, .partId = 11, .withTime = true});
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].RegTime, 90);
    EXPECT_EQ(part[0].StartDate.tm_mday, 2);
    EXPECT_EQ(part[0].EndDate.tm_mday, 6);
    EXPECT_EQ(loadall::members({.projectId = 10, .phaseId = 1}).size(), 1u);

    // All users without a project, with their figures over every project.
    auto everyone = loadall::members({.withTime = true, .costKind = kRateUser});
    ASSERT_EQ(everyone.size(), 3u);
    EXPECT_EQ(everyone[2].UserName, "carl");
    EXPECT_EQ(everyone[0].RegTime, 180);
    EXPECT_EQ(everyone[1].RegTime, 180);
    EXPECT_DOUBLE_EQ(everyone[1].RegCost, 600);
    EXPECT_EQ(outTakeBuffer(), "");
}

// Time of a user who is no member (one who left) is logged, with the loader's
// own file, and left out; nothing goes into the page.
TEST_F(ProjectLoaders, TimeOfANonMemberIsLeftOut) {
    std::vector<MemberInfo> members;
    EXPECT_TRUE(getMemberInfo({.projectId = 30, .withTime = true, .costKind = kRateProject}, members).done());
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].RegTime, 60);
    EXPECT_EQ(outTakeBuffer(), "");
    std::string log = env->readFile("log/KX_sqllog.log");
    EXPECT_NE(log.find("make carl a member of the project. See next logbook-line for more info"), std::string::npos);
    EXPECT_NE(log.find("Loaders.cpp"), std::string::npos);
}

TEST_F(ProjectLoaders, Descriptions) {
    std::string text = "old";
    EXPECT_FALSE(getProjectDescription(10, text).failed());
    EXPECT_EQ(text, "About alpha");
    EXPECT_FALSE(getProjectDescription(20, text).failed());
    EXPECT_EQ(text, "");
    EXPECT_FALSE(getPhaseDescription(10, 1, text).failed());
    EXPECT_EQ(text, "Phase text");
    EXPECT_FALSE(getPartDescription(10, 1, 11, text).failed());
    EXPECT_EQ(text, "");
}

TEST(ProjectLoaderPieces, StateFilterAndRateJoin) {
    EXPECT_EQ(stateFilter(kStateOpen).text(), "a.State IN (1, 2)");
    EXPECT_EQ(stateFilter(kAnyState).text(), "");
    EXPECT_EQ(stateFilter(static_cast<StateCode>(9)).text(), "");
    Sql tables, cond;
    tables.append("NURV_TimeTable b");
    costRateJoin(tables, cond, kRatePhase);
    EXPECT_EQ(tables.text(), "NURV_TimeTable b, KX_Project_Phase c");
    EXPECT_EQ(cond.text(), "c.ProjectID = b.ProjectID AND c.PhaseID = b.PhaseID");
    Sql t0, c0;
    costRateJoin(t0, c0, kRateNone);
    EXPECT_TRUE(t0.empty() && c0.empty());
}
