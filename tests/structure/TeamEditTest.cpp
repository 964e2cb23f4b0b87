// Members of a project, a phase and a part, and the planning page's stamps
// after members or structure changed under an open planner.
#include <ctime>

#include "BarPlanner.h"
#include "StructureFixture.h"

using namespace kxtest;

namespace {


class TeamEditTest : public StructureTest {
protected:
    CgiResult saveMembers(const std::string& user, int phase, int part, const Fields& names) {
        Fields f = {{"Action", "saveMembers"},
                    {"ProjectID", "900"},
                    {"PhaseID", std::to_string(phase)},
                    {"PartID", std::to_string(part)}};
        f.insert(f.end(), names.begin(), names.end());
        return post("KX_TeamEdit", fromPage("KX_TeamEdit", level(phase, part), f, user), user);
    }
    static std::string level(int phase, int part) {
        return "ProjectID=900&PhaseID=" + std::to_string(phase) + "&PartID=" + std::to_string(part);
    }
    std::string memberRows() const {
        return rows("SELECT 'p', 0, 0, UserName FROM KX_Project_Members WHERE ProjectID = 900 UNION ALL SELECT 'ph', "
                    "PhaseID, 0, UserName FROM KX_Project_Phase_Members WHERE ProjectID = 900 UNION ALL SELECT 'pt', "
                    "PhaseID, PartID, UserName FROM KX_Project_Phase_Part_Members WHERE ProjectID = 900 UNION ALL "
                    "SELECT 'plan', PhaseID, PartID, UserName FROM KX_PlannedTime WHERE ProjectID = 900 "
                    "ORDER BY 1, 2, 3, 4");
    }
    std::string stamps() const {
        return rows("SELECT UserName, PlanSavedTime FROM KX_Users WHERE PlanSavedTime <> 0 UNION ALL SELECT "
                    "'project', PlanSavedTime FROM KX_Project WHERE ProjectID = 900 ORDER BY 1");
    }
};

// mia leaves the project: she leaves every phase and part with her plan;
// the others keep theirs. ola joins every phase he was not in yet.
TEST_F(TeamEditTest, LeavingTheProjectTakesEverythingBelowAndStampsTheLeavers) {
    CgiResult r = saveMembers("lead", 0, 0,
                              {{"Leader", ""}, {"Member", "lead"}, {"Member", "ola"}, {"AllPhases", "ola"}});
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(memberRows(),
              "p|0|0|lead\np|0|0|ola\nph|101|0|lead\nph|101|0|ola\nph|102|0|ola\nph|105|0|ola\n"
              "plan|101|201|lead\nplan|102|203|ola\nplan|105|206|ola\n"
              "pt|101|201|lead\npt|102|203|ola\npt|105|206|ola\n");
    // An empty leader keeps the current one.
    EXPECT_EQ(value("SELECT ProjectLeader_UserName FROM KX_Project WHERE ProjectID = 900"), "lead");
    std::string stamp = value("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = 900");
    EXPECT_GT(std::stoll(stamp), std::time(nullptr) - 60);
    EXPECT_EQ(stamps(), "mia|" + stamp + "\nproject|" + stamp + "\n");
}

// A phase's save removes its leavers from its parts only; a part's save
// gives the staying users the part's dates again.
TEST_F(TeamEditTest, PhaseAndPartLevelsRemoveOnlyBelowThemselves) {
    saveMembers("lead", 101, 0, {{"Leader", "mia"}, {"Member", "lead"}, {"Member", "mia"}, {"AllParts", "lead"}});
    saveMembers("lead", 101, 0, {{"Leader", "lead"}, {"Member", "lead"}});
    EXPECT_EQ(value("SELECT Responsible_UserName FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 101"), "lead");
    EXPECT_EQ(memberRows(),
              "p|0|0|lead\np|0|0|mia\np|0|0|ola\nph|101|0|lead\nph|102|0|mia\nph|102|0|ola\n"
              "plan|101|201|lead\nplan|102|203|mia\nplan|102|203|ola\nplan|105|206|ola\n"
              "pt|101|201|lead\npt|101|202|lead\npt|102|203|mia\npt|102|203|ola\npt|105|206|ola\n");

    env.sql("UPDATE KX_Project_Phase_Part_Members SET StartDate = '2026-03-20' WHERE PartID = 203 AND UserName = 'ola'");
    saveMembers("lead", 102, 203, {{"Leader", "ola"}, {"Member", "ola"}});
    EXPECT_EQ(rows("SELECT UserName, StartDate::date, EndDate::date FROM KX_Project_Phase_Part_Members WHERE "
                   "PartID = 203 UNION ALL SELECT UserName, RegDate::date, NULL FROM KX_PlannedTime WHERE PartID = 203"),
              "ola|2026-03-16|2026-03-31\nola|2026-03-16|\n");
}

// Each refused save changes nothing: the wrong user, a name the page does
// not offer at that level, a malformed field or a level that does not exist.
TEST_F(TeamEditTest, RefusedSavesChangeNothing) {
    const std::string offered = "is outside the allowed values.", malformed = "is not a valid value.";
    struct Case {
        const char* user;
        int phase, part;
        Fields names;
        std::string message;  // after the error word; "" the refusal alone
    } cases[] = {
        {"mia", 0, 0, {{"Member", "mia"}}, ""},
        {"pl2", 0, 0, {{"Member", "pl2"}}, ""},
        {"lead", 0, 0, {{"Leader", "mia"}, {"Member", "lead"}}, "Project leader: " + offered},  // a member may not lead
        {"lead", 0, 0, {{"Member", "x' OR ''='"}}, "Member: " + offered},
        {"lead", 0, 0, {{"Member", "gone"}}, "Member: " + offered},  // inactive and no member
        {"lead", 0, 0, {{"Member", "lead"}, {"AllParts", "<script>"}}, "All parts: " + offered},
        {"lead", 0, 0, {{"Member", "lead"}, {"AllPhases", "out"}, {"AllPhases", std::string("ola\0", 4)}},
         "All phases: " + malformed},
        {"lead", 0, 0, {{"Member", "lead"}, {"Member", std::string(16, 'm')}}, "Member: " + offered},
        {"lead", 0, 0, {{"Member", "lead"}, {"Member", "mi\ta"}}, "Member: " + offered},
        {"lead", 0, 0, {{"Member", "lead"}, {"Member", "mi\x01" "a"}}, "Member: " + malformed},
        {"lead", 101, 0, {{"Member", "out"}}, "Member: " + offered},       // not in the project
        {"lead", 102, 203, {{"Member", "lead"}}, "Member: " + offered},    // not in the phase
        {"lead", 102, 203, {{"Member", "ola"}, {"Leader", "lead"}}, "Responsible: " + offered},
        {"lead", 102, 999, {{"Member", "ola"}}, "The item was not found. Nothing was changed."},
        {"lead", 109, 0, {{"Member", "ola"}}, "The item was not found. Nothing was changed."},
        // A new project leader is an existing active user of role 1 or 2.
        {"boss", 0, 0, {{"Member", "lead"}, {"Leader", "gone"}}, "Project leader: " + offered},  // role 2, inactive
        {"boss", 0, 0, {{"Member", "lead"}, {"Leader", "out"}}, "Project leader: " + offered},   // role 3, no member
        {"boss", 0, 0, {{"Member", "lead"}, {"Leader", "nobody"}}, "Project leader: " + offered},
        {"boss", 0, 0, {{"Member", "lead"}, {"Leader", "pl2"}, {"Leader", "boss"}}, "Project leader: " + malformed},
        {"boss", 0, 0, {{"Member", "lead"}, {"Leader", "pl2" + std::string(13, 'x')}}, "Project leader: " + offered},
    };
    env.sql("UPDATE KX_Users SET User_Role = 2 WHERE UserName = 'gone'");
    std::string before = projectState();
    for (const Case& c : cases) {
        CgiResult r = saveMembers(c.user, c.phase, c.part, c.names);
        std::string what = std::string(c.user) + " " + c.names.back().second;
        if (c.message.empty() || c.message[0] != 'T') {
            EXPECT_TRUE(contains(r.body(), "<p class=\"error\">" + kRefused)) << what << r.body();
        }
        EXPECT_TRUE(contains(r.body(), c.message)) << what << "\n" << r.body();
        EXPECT_EQ(projectState(), before) << what;
    }
    // Malformed keys of the level.
    for (const auto& [field, value] : Fields{{"ProjectID", "900x"}, {"PhaseID", "101;"}, {"PartID", "-201"}}) {
        Fields f = {{"Action", "saveMembers"}, {"ProjectID", "900"}, {"Member", "lead"}};
        if (field == "ProjectID") f[1].second = value;
        else f.push_back({field, value});
        CgiResult r = post("KX_TeamEdit", fromPage("KX_TeamEdit", level(0, 0), f, "lead"), "lead");
        EXPECT_TRUE(contains(r.body(), kRefused)) << field << r.body();
        EXPECT_EQ(projectState(), before) << field;
    }
    // The refused lists show what was posted, not what is stored.
    CgiResult r = saveMembers("lead", 0, 0, {{"Leader", "pl2"}, {"Member", "pl2"}, {"Member", "out"},
                                             {"AllPhases", "out"}, {"Member", "gone"}});
    EXPECT_TRUE(contains(r.body(), "name=\"Leader\" value=\"pl2\" onClick=\"changeLeader(this)\" checked>")) << r.body();
    EXPECT_TRUE(contains(r.body(), "value=\"out\" onClick=\"changeMember(this,0,0,0,0)\" checked>"));
    EXPECT_TRUE(contains(r.body(), "value=\"mia\" onClick=\"changeMember(this,1,1,360,180)\">"));
    EXPECT_TRUE(contains(r.body(), "name=\"AllPhases\" value=\"out\" onClick=\"changeAllPhases(this)\" checked>"));
    EXPECT_EQ(projectState(), before);
    // An administrator may hand the project to another leader.
    saveMembers("boss", 0, 0, {{"Leader", "pl2"}, {"Member", "pl2"}, {"Member", "lead"}, {"Member", "mia"},
                               {"Member", "ola"}});
    EXPECT_EQ(value("SELECT ProjectLeader_UserName FROM KX_Project WHERE ProjectID = 900"), "pl2");
}

// The project's leader is one of its members: a leader saved without his
// member box (or kept while unticked) joins the members in the same save.
TEST_F(TeamEditTest, TheProjectLeaderIsAlwaysAMember) {
    const char* reset = "UPDATE KX_Project SET ProjectLeader_UserName = 'lead' WHERE ProjectID = 900;"
                        "DELETE FROM KX_Project_Members WHERE ProjectID = 900;"
                        "INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (900, 'lead'), (900, 'mia'), "
                        "(900, 'ola'); UPDATE KX_Users SET Active_Status = 1 WHERE UserName = 'lead'";
    struct Case {
        const char* user;
        Fields names;
        const char* setup;
        const char* leader;
        const char* members;
    } cases[] = {
        {"lead", {{"Leader", "pl2"}, {"Member", "lead"}, {"Member", "mia"}, {"Member", "ola"}}, "", "pl2",
         "lead,mia,ola,pl2"},
        {"boss", {{"Leader", "boss"}, {"Member", "mia"}, {"Member", "ola"}}, "", "boss", "boss,mia,ola"},
        {"boss", {{"Leader", ""}, {"Member", "mia"}, {"Member", "ola"}}, "", "lead", "lead,mia,ola"},
        {"boss", {{"Member", "mia"}}, "", "lead", "lead,mia"},
        // The leader kept as he is, though no longer active.
        {"boss", {{"Leader", "lead"}, {"Member", "mia"}},
         "UPDATE KX_Users SET Active_Status = 0 WHERE UserName = 'lead'", "lead", "lead,mia"},
        // A leader who was no member (stored before this rule) joins at the next save.
        {"boss", {{"Member", "mia"}}, "DELETE FROM KX_Project_Members WHERE UserName = 'lead'", "lead", "lead,mia"},
    };
    for (const Case& c : cases) {
        if (*c.setup) env.sql(c.setup);
        CgiResult r = saveMembers(c.user, 0, 0, c.names);
        EXPECT_FALSE(contains(r.body(), kRefused)) << c.user << " " << c.leader << r.body();
        EXPECT_EQ(value("SELECT ProjectLeader_UserName || ':' || string_agg(m.UserName, ',' ORDER BY m.UserName) "
                        "FROM KX_Project p JOIN KX_Project_Members m ON m.ProjectID = p.ProjectID WHERE p.ProjectID = "
                        "900 GROUP BY p.ProjectLeader_UserName"),
                  std::string(c.leader) + ":" + c.members)
            << c.user << " " << c.leader;
        env.sql(reset);
    }
}

TEST_F(TeamEditTest, PageListsCandidatesWithTheirFlags) {
    env.sql("UPDATE KX_Users SET Active_Status = 0 WHERE UserName = 'ola'");
    CgiResult r = get("KX_TeamEdit", "ProjectID=900", "lead");
    std::string body = r.body();
    // An inactive member is listed, an inactive non-member is not; a member
    // below cannot lead the project.
    EXPECT_TRUE(contains(body, "<td>ola</td>")) << body;
    EXPECT_FALSE(contains(body, "<td>gone</td>"));
    EXPECT_TRUE(contains(body, "name=\"Leader\" value=\"lead\" onClick=\"changeLeader(this)\" checked>"));
    EXPECT_FALSE(contains(body, "name=\"Leader\" value=\"mia\""));
    // mia: member below, responsible for part 201, 6 hours planned and 3 registered.
    EXPECT_TRUE(contains(body, "value=\"mia\" onClick=\"changeMember(this,1,1,360,180)\" checked>"));
    // out: no member, both boxes offered.
    EXPECT_TRUE(contains(body, "value=\"out\" onClick=\"changeMember(this,0,0,0,0)\">"));
    EXPECT_TRUE(contains(body, "name=\"AllPhases\" value=\"out\""));
}

// A planner loaded before a member or structure change (in the same second)
// must confirm, and its save brings back no removed assignment or plan.
TEST_F(TeamEditTest, APlannerLoadedBeforeAChangeMustConfirmAndRevivesNothing) {
    const std::string now = "1773900000";
    const std::vector<std::string> clock = {std::string("LD_PRELOAD=") + KX_FAKECLOCK, "KX_FAKE_NOW=" + now};
    PlannerClient lead = planner("lead");
    long long loaded = PlannerClient::timeStampOf(lead.planData(clock));
    ASSERT_EQ(loaded, std::stoll(now));

    CgiRequest req;
    req.method = "POST";
    req.contentType = "application/x-www-form-urlencoded";
    req.body = formBody(fromPage("KX_TeamEdit", level(0, 0),
                                 {{"Action", "saveMembers"}, {"ProjectID", "900"}, {"Member", "lead"}, {"Member", "ola"}},
                                 "lead"));
    req.cookie = cookie("lead");
    req.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", now}};
    env.run("KX_TeamEdit", req);

    const std::vector<DateEntry> dates = {{101, 201, "mia", "2026-03-02", "2026-03-06"}};
    const std::vector<MinuteEntry> minutes = {{101, 201, "mia", "2026-03-03", 120}, {101, 201, "lead", "2026-03-03", 30}};
    EXPECT_EQ(lead.save(loaded, false, dates, minutes).lines, (std::vector<std::string>{"$new$", "$confirm$"}));
    ProtocolAnswer forced = lead.save(loaded, true, dates, minutes);
    EXPECT_GT(PlannerClient::savedStampOf(forced), loaded);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_PlannedTime WHERE UserName = 'mia' AND ProjectID = 900"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE UserName = 'mia' AND ProjectID = 900"),
              "0");
    EXPECT_EQ(value("SELECT PlannedTime FROM KX_PlannedTime WHERE UserName = 'lead' AND RegDate = '2026-03-03'"), "30");
}

// Two leaders load in the same second; the second save must confirm. A
// planner loaded after a save in the same second saves without confirming.
TEST_F(TeamEditTest, TwoLeadersInOneSecond) {
    const std::vector<std::string> clock = {std::string("LD_PRELOAD=") + KX_FAKECLOCK, "KX_FAKE_NOW=1773900000"};
    PlannerClient lead = planner("lead"), boss = planner("boss");
    long long a = PlannerClient::timeStampOf(lead.planData(clock));
    long long b = PlannerClient::timeStampOf(boss.planData(clock));
    ASSERT_EQ(a, b);
    auto save = [&](PlannerClient& c, long long stamp) {
        return c.request(kPlanSave,
                         {{"TimeStamp", std::to_string(stamp)}, {"Phase", "101"}, {"Part", "-1"}, {"User", ""},
                          {"Start", "2026-03-01"}, {"End", "2026-03-14"}},
                         clock);
    };
    ProtocolAnswer first = save(boss, b);
    long long saved = PlannerClient::savedStampOf(first);
    EXPECT_EQ(saved, b + 1);
    EXPECT_EQ(save(lead, a).lines, (std::vector<std::string>{"$new$", "$confirm$"}));

    long long reloaded = PlannerClient::timeStampOf(lead.planData(clock));
    EXPECT_EQ(reloaded, saved);
    ProtocolAnswer again = save(lead, reloaded);
    EXPECT_EQ(again.lines, (std::vector<std::string>{"$new$", std::to_string(saved + 1)}));
    // Saving with the stamp a save returned never asks.
    EXPECT_EQ(save(lead, saved + 1).lines.size(), 2u);
}

}  // namespace
