// The states page, own time on a part and one user's registrations.
#include "StructureFixture.h"

using namespace kxtest;

namespace {

const std::string kRefused = "The operation failed";

class StageWorkTest : public StructureTest {
protected:
    std::string stateRows() const {
        return rows("SELECT 'phase', PhaseID, 0, State FROM KX_Project_Phase WHERE ProjectID = 900 UNION ALL "
                    "SELECT 'part', PhaseID, PartID, State FROM KX_Project_Phase_Part WHERE ProjectID = 900 "
                    "UNION ALL SELECT 'project', 0, 0, State FROM KX_Project WHERE ProjectID = 900 ORDER BY 1, 2, 3");
    }
    std::string timeRows() const {
        return rows("SELECT UserName, RegDate, DayPos, RegTime, PhaseID, PartID, Comments, TimeTypeID FROM "
                    "NURV_TimeTable ORDER BY 1, 2, 3");
    }
    CgiResult addTime(const std::string& user, int phase, int part, const std::string& date,
                      const std::string& comment = "on site") {
        return post("KX_StageWork",
                    {{"SaveTime", "1"}, {"AddTime", "1"}, {"ProjectID", "900"}, {"PhaseID", std::to_string(phase)},
                     {"PartID", std::to_string(part)}, {"Date", date}, {"Hours", "2"}, {"Minutes", "30"},
                     {"TimeType", "4"}, {"Comments", comment}},
                    user);
    }
};

// Part 101_201 finishes, 101_202 has no state field and is removed, phase
// 102 starts; the leader and an administrator may, others change nothing.
TEST_F(StageWorkTest, StatesAreSavedByTheLeaderOrAnAdministratorOnly) {
    const Fields save = {{"SaveAll", "1"}, {"ProjectID", "900"}, {"PhaseID", "0"},   {"PartID", "0"},
                         {"AllPhases", "1"}, {"PartID", "101_201"}, {"101_201", "3"}, {"PartID", "101_202"},
                         {"PhaseID", "102"}, {"102", "2"},          {"PartID", "7_x"}};
    std::string before = stateRows();
    for (const char* user : {"mia", "pl2"}) {
        CgiResult r = post("KX_StageWork", save, user);
        EXPECT_TRUE(contains(r.body(), kRefused)) << user;
        EXPECT_EQ(stateRows(), before) << user;
    }
    for (const char* user : {"lead", "boss"}) {
        env.sql("UPDATE KX_Project_Phase_Part SET State = 1 WHERE ProjectID = 900 AND PartID IN (201, 202)");
        CgiResult r = post("KX_StageWork", save, user);
        EXPECT_FALSE(contains(r.body(), kRefused)) << user;
        EXPECT_EQ(stateRows(),
                  "part|101|201|3\npart|101|202|0\npart|102|203|1\npart|105|206|0\n"
                  "phase|101|0|1\nphase|102|0|2\nphase|105|0|0\nproject|0|0|1\n")
            << user;
    }
    // Removed phases and parts leave the page.
    CgiResult page = get("KX_StageWork", "ProjectID=900&PhaseID=-1", "lead");
    EXPECT_TRUE(contains(page.body(), "Sketches"));
    EXPECT_FALSE(contains(page.body(), "Drawings"));
    EXPECT_FALSE(contains(page.body(), "Test run"));
}

// 2 h 30 min after two rows of the day is row 3 and starts the work; time
// goes only on a part the user is assigned to, and only with a real date.
TEST_F(StageWorkTest, OwnTimeGoesOnAnAssignedPartWithAValidDate) {
    CgiResult r = addTime("mia", 101, 201, "2026-03-02", "x' OR ''='<script>");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(line("SELECT concat_ws('|', DayPos, RegTime, TimeTypeID, Comments) FROM NURV_TimeTable WHERE "
                    "UserName = 'mia' AND RegDate = '2026-03-02' AND DayPos = 3"),
              "3|150|4|x' OR ''='<script>");
    EXPECT_EQ(stateRows(),
              "part|101|201|2\npart|101|202|1\npart|102|203|1\npart|105|206|0\n"
              "phase|101|0|2\nphase|102|0|1\nphase|105|0|0\nproject|0|0|2\n");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_LastProjects WHERE UserName = 'mia' AND ProjectID = 900"), "1");

    std::string before = timeRows();
    struct Case {
        const char* user;
        int phase, part;
        const char* date;
        const char* message;
    } cases[] = {
        {"ola", 101, 201, "2026-03-03", kRefused.c_str()},  // not assigned
        {"lead", 101, 202, "2026-03-03", kRefused.c_str()}, // leads the project, not on the part
        {"mia", 101, 201, "2026-02-30", "The date is not valid"},
        {"mia", 101, 201, "2026-03-03' OR ''='", "The date is not valid"},
        {"mia", 101, 201, "2026-3-3", "The date is not valid"},
    };
    for (const Case& c : cases) {
        CgiResult bad = addTime(c.user, c.phase, c.part, c.date);
        EXPECT_TRUE(contains(bad.body(), c.message)) << c.user << " " << c.date;
    }
    EXPECT_EQ(timeRows(), before);

    // The list prints the comment as text.
    CgiResult list = get("KX_StageWork", "UserReg=1&ProjectID=900&PhaseID=101&PartID=201&UserName=mia", "mia");
    EXPECT_TRUE(contains(list.body(), "x&#39; OR &#39;&#39;=&#39;&lt;script&gt;") ||
                contains(list.body(), "x' OR ''='&lt;script&gt;"))
        << list.body();
    EXPECT_FALSE(contains(list.body(), "<script>"));
}

// A member sees only his own registrations, whatever user he asks for; the
// leader sees the one asked for.
TEST_F(StageWorkTest, MembersSeeOnlyTheirOwnRegistrationList) {
    env.sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, Comments, "
            "InvoiceStatus, TimeTypeID) VALUES ('ola', '2026-03-16', 1, 45, 900, 102, 203, 'ola walls', 0, 0)");
    const std::string q = "UserReg=1&ProjectID=900&PhaseID=102&PartID=203&UserName=";
    CgiResult own = get("KX_StageWork", q + "ola", "mia");
    EXPECT_TRUE(contains(own.body(), "second")) << own.body();
    EXPECT_TRUE(contains(own.body(), "Mia Berg"));
    EXPECT_FALSE(contains(own.body(), "ola walls"));
    CgiResult asked = get("KX_StageWork", q + "ola", "lead");
    EXPECT_TRUE(contains(asked.body(), "ola walls"));
    EXPECT_TRUE(contains(asked.body(), "0:45"));
    EXPECT_FALSE(contains(asked.body(), "second"));
}

// Time and material links only on the user's own parts; the chosen part
// lists who registered on it.
TEST_F(StageWorkTest, LinksOnlyOnAssignedPartsAndRegistrationsOfTheChosenPart) {
    CgiResult ola = get("KX_StageWork", "ProjectID=900&PhaseID=-1&PartID=203", "ola");
    EXPECT_TRUE(contains(ola.body(), "openTime(102,203)")) << ola.body();
    EXPECT_FALSE(contains(ola.body(), "openTime(101,201)"));
    EXPECT_TRUE(contains(ola.body(), "openUserReg(102,203, 'mia')\">Mia Berg</a>"));
    CgiResult mia = get("KX_StageWork", "ProjectID=900&PhaseID=-1", "mia");
    for (const char* link : {"openTime(101,201)", "openTime(101,202)", "openTime(102,203)", "openMaterial(101,201)"})
        EXPECT_TRUE(contains(mia.body(), link)) << link;
}

TEST_F(StageWorkTest, MinuteIntervalChoosesTheTimeSelectors) {
    struct Case {
        const char* setting;  // nullptr: no setting
        std::string expected;
    } cases[] = {
        {"0", "<option value=\"45\">45</option>\n</select>"},
        {"45", "<option value=\"45\">45</option>\n</select>"},
        {nullptr, "<option value=\"45\">45</option>\n</select>"},
        {"10", "<option value=\"50\">50</option>\n</select>"},
        {"1", "<input type=\"text\" name=\"Minutes\" value=\"\" size=3 maxlength=3>"},
    };
    for (const Case& c : cases) {
        env.sql("DELETE FROM KX_Settings WHERE SettingName = 'MinuteInterval'");
        if (c.setting)
            env.sql(std::string("INSERT INTO KX_Settings (SettingName, SettingValue) VALUES ('MinuteInterval', '") +
                    c.setting + "')");
        CgiResult r = get("KX_StageWork", "AddTime=1&ProjectID=900&PhaseID=101&PartID=201", "mia");
        EXPECT_TRUE(contains(r.body(), c.expected)) << (c.setting ? c.setting : "none") << r.body();
        if (std::string(c.setting ? c.setting : "") != "1") {
            EXPECT_TRUE(contains(r.body(), "<option value=\"16\">16</option>\n</select>"));
        }
    }
}

}  // namespace
