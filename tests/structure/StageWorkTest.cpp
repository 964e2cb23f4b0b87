// The states page, own time on a part and one user's registrations.
#include <algorithm>

#include "StructureFixture.h"

using namespace kxtest;

namespace {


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
    // The time form as the page posts it for 2 h 30 min on part 201, with
    // fields changed (kAbsent leaves one out).
    static Fields timeForm(const Fields& changes) {
        Fields f = {{"SaveTime", "1"}, {"AddTime", "1"},      {"DoClose", "1"},   {"ProjectID", "900"},
                    {"PhaseID", "101"}, {"PartID", "201"},    {"Date", "2026-03-03"}, {"Hours", "2"},
                    {"Minutes", "30"},  {"TimeType", "4"},    {"Comments", "on site"}};
        for (const auto& [name, value] : changes) {
            auto it = std::find_if(f.begin(), f.end(), [&](const auto& e) { return e.first == name; });
            if (it == f.end()) f.push_back({name, value});
            else if (value == kAbsent) f.erase(it);
            else it->second = value;
        }
        return f;
    }
    static constexpr const char* kAbsent = "\x7f";
    // The states form of the page with every phase as the leader loads it
    // now, with states set and a part's radios left out (none chosen).
    Fields statesForm(const Fields& set, const std::string& unchosen = "") {
        Fields f = withFields(formFields(get("KX_StageWork", "ProjectID=900&PhaseID=-1", "lead").body(), "KX_StageWork"),
                              set);
        std::erase_if(f, [&](const auto& e) { return e.first == unchosen; });
        return f;
    }
    // What a registration may change: the time rows, the states, the last projects.
    std::string touched() const {
        return timeRows() + stateRows() + rows("SELECT UserName, ProjectID FROM KX_LastProjects ORDER BY 1, 2");
    }
};

// Part 101_201 finishes, 101_202 has no state field and is removed, phase
// 102 starts; the leader and an administrator may, others change nothing.
TEST_F(StageWorkTest, StatesAreSavedByTheLeaderOrAnAdministratorOnly) {
    auto save = [&] { return statesForm({{"101_201", "3"}, {"102", "2"}}, "101_202"); };
    std::string before = stateRows();
    for (const char* user : {"mia", "pl2"}) {
        CgiResult r = post("KX_StageWork", save(), user);
        EXPECT_TRUE(contains(r.body(), kRefused)) << user;
        EXPECT_EQ(stateRows(), before) << user;
    }
    for (const char* user : {"lead", "boss"}) {
        env.sql("UPDATE KX_Project_Phase_Part SET State = 1 WHERE ProjectID = 900 AND PartID IN (201, 202)");
        CgiResult r = post("KX_StageWork", save(), user);
        EXPECT_FALSE(contains(r.body(), kRefused)) << user << r.body();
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

// A state out of 0 to 3, a malformed row or a row that is not the
// project's: the save stores nothing, the good rows beside it included.
TEST_F(StageWorkTest, BadStatesAndForeignRowsStoreNothing) {
    const Fields good = statesForm({{"101_202", "3"}, {"102", "2"}});
    // A row's key is one more of the list; its state replaces the page's.
    const Fields cases[] = {
        {{"PartID", "101_201"}, {"101_201", "abc"}},
        {{"PartID", "101_201"}, {"101_201", "4"}},
        {{"PartID", "101_201"}, {"101_201", "-1"}},
        {{"PartID", "101_201"}, {"101_201", "1.5"}},
        {{"PhaseID", "101"}, {"101", "9"}},
        {{"PartID", "7_x"}},
        {{"PartID", "101_"}},
        {{"PhaseID", "x"}},
        {{"PartID", "102_201"}, {"102_201", "3"}},  // part of another phase
        {{"PartID", "101_205"}, {"101_205", "3"}},  // part of another project
        {{"PartID", "101_999"}, {"101_999", "3"}},
        {{"PhaseID", "104"}, {"104", "2"}},         // not in the project
        {{"ProjectID", "900x"}},
    };
    std::string before = stateRows();
    for (const Fields& c : cases) {
        Fields f = good;
        for (const auto& [name, value] : c)
            f = withFields(f, {{name == "PartID" || name == "PhaseID" ? "+" + name : name, value}});
        const bool badProject = c.front().first == "ProjectID";
        // A project that cannot be read is one only an administrator may change.
        CgiResult r = post("KX_StageWork", f, badProject ? "boss" : "lead");
        EXPECT_TRUE(contains(r.body(), "The value is not valid: Phase / part")) << c.front().second << r.body();
        EXPECT_EQ(stateRows(), before) << c.front().second;
    }
    // The same save without the bad row.
    EXPECT_FALSE(contains(post("KX_StageWork", good, "lead").body(), kRefused));
    EXPECT_EQ(stateRows(),
              "part|101|201|1\npart|101|202|3\npart|102|203|1\npart|105|206|0\n"
              "phase|101|0|1\nphase|102|0|2\nphase|105|0|0\nproject|0|0|1\n");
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

// A second send of the same time (a double click, a reload of the answer)
// stores it once; another comment is a row of its own, and so is the same
// time saved longer ago.
TEST_F(StageWorkTest, SecondSendOfTheTimeFormStoresItOnce) {
    const std::string day = "SELECT string_agg(DayPos || ':' || Comments, ',' ORDER BY DayPos) FROM NURV_TimeTable "
                            "WHERE UserName = 'mia' AND RegDate = '2026-03-05'";
    for (int i = 0; i < 2; ++i) {
        CgiResult r = addTime("mia", 101, 201, "2026-03-05", "twice");
        EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    }
    EXPECT_EQ(value(day), "1:twice");
    EXPECT_FALSE(contains(addTime("mia", 101, 201, "2026-03-05", "twice, again").body(), kRefused));
    EXPECT_EQ(value(day), "1:twice,2:twice, again");
    env.sql("UPDATE NURV_TimeTable SET LastEdited = LastEdited - interval '2 minutes' WHERE UserName = 'mia' "
            "AND RegDate = '2026-03-05'");
    EXPECT_FALSE(contains(addTime("mia", 101, 201, "2026-03-05", "twice").body(), kRefused));
    EXPECT_EQ(value(day), "1:twice,2:twice, again,3:twice");
}

// Time goes only on a part the page offers the user (a member of the part,
// the project not finished, phase and part in use) with a time type of the
// register; a refusal stores no row and starts no work.
TEST_F(StageWorkTest, TimeGoesOnlyOnPartsThePageOffers) {
    const char* reset =
        "UPDATE KX_Project SET State = 1 WHERE ProjectID = 900;"
        "UPDATE KX_Project_Phase SET State = CASE PhaseID WHEN 105 THEN 0 ELSE 1 END WHERE ProjectID = 900;"
        "UPDATE KX_Project_Phase_Part SET State = CASE PartID WHEN 206 THEN 0 ELSE 1 END WHERE ProjectID = 900";
    struct Case {
        const char* what;
        const char* user;
        Fields changes;
        const char* setup;
    } refused[] = {
        {"finished project", "mia", {}, "UPDATE KX_Project SET State = 3 WHERE ProjectID = 900"},
        {"removed project", "mia", {}, "UPDATE KX_Project SET State = 0 WHERE ProjectID = 900"},
        {"removed phase", "mia", {}, "UPDATE KX_Project_Phase SET State = 0 WHERE PhaseID = 101"},
        {"removed part", "mia", {}, "UPDATE KX_Project_Phase_Part SET State = 0 WHERE PartID = 201"},
        {"removed phase and part", "ola", {{"PhaseID", "105"}, {"PartID", "206"}}, ""},
        {"unknown time type", "mia", {{"TimeType", "999"}}, ""},
        {"negative time type", "mia", {{"TimeType", "-1"}}, ""},
        {"project member, not on the part", "ola", {}, ""},
        {"leader, not on the part", "lead", {{"PartID", "202"}}, ""},
        {"administrator, not on the part", "boss", {}, ""},
        {"not in the project", "out", {}, ""},
        {"part under another phase", "mia", {{"PhaseID", "102"}}, ""},
        {"another project", "mia", {{"ProjectID", "901"}, {"PartID", "205"}}, ""},
    };
    for (const Case& c : refused) {
        if (*c.setup) env.sql(c.setup);
        std::string before = touched();
        CgiResult r = post("KX_StageWork", timeForm(c.changes), c.user);
        EXPECT_TRUE(contains(r.body(), kRefused)) << c.what << r.body();
        EXPECT_EQ(touched(), before) << c.what;
        env.sql(reset);
    }

    // A member books on his part of a running project, with every time type
    // of the register.
    env.sql("UPDATE KX_Project SET State = 2 WHERE ProjectID = 900");
    for (const char* type : {"0", "5"}) {
        CgiResult r = post("KX_StageWork", timeForm({{"PhaseID", "102"}, {"PartID", "203"}, {"TimeType", type}}),
                           "ola");
        EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    }
    EXPECT_EQ(rows("SELECT concat_ws('|', RegDate, RegTime, TimeTypeID) FROM NURV_TimeTable WHERE UserName = 'ola' "
                   "ORDER BY DayPos"),
              "2026-03-03|150|0\n2026-03-03|150|5\n");
}

// Hours as whole hours, H:MM or decimal hours plus minutes: more than
// nothing and at most a day; a bad value names its field, stores nothing
// and the page stays open with what was typed.
TEST_F(StageWorkTest, TimeValuesAreCheckedBeforeAnythingIsStored) {
    const std::string time = "The value is not valid: Time", type = "The value is not valid: Time type";
    struct Case {
        Fields changes;
        int minutes;  // stored, or 0: refused with the message
        std::string message;
    } cases[] = {
        {{{"Hours", "-500"}}, 0, time},
        {{{"Hours", "-1"}, {"Minutes", "30"}}, 0, time},
        {{{"Hours", "25"}, {"Minutes", "0"}}, 0, time},
        {{{"Hours", "24"}, {"Minutes", "15"}}, 0, time},
        {{{"Hours", "0"}, {"Minutes", "0"}}, 0, time},
        {{{"Hours", kAbsent}, {"Minutes", kAbsent}}, 0, time},
        {{{"Hours", "2h"}}, 0, time},
        {{{"Hours", "1e1"}}, 0, time},
        {{{"Minutes", "60"}}, 0, time},
        {{{"Minutes", "-15"}}, 0, time},
        {{{"Minutes", "abc"}}, 0, time},
        {{{"TimeType", "abc"}}, 0, type},
        {{{"TimeType", kAbsent}}, 0, type},
        {{{"Comments", std::string("a\x01") + "b"}}, 0, "The value is not valid: Comment"},
        {{{"Date", kAbsent}}, 0, "The date is not valid"},
        {{{"Date", "03/03/2026"}}, 0, "The date is not valid"},
        {{{"Hours", "2.5"}, {"Minutes", "0"}}, 150, ""},
        {{{"Hours", "7,25"}, {"Minutes", "0"}}, 435, ""},
        {{{"Hours", "1:45"}, {"Minutes", kAbsent}}, 105, ""},
        {{{"Hours", "0"}, {"Minutes", "15"}}, 15, ""},
        {{{"Hours", "24"}, {"Minutes", "0"}}, 1440, ""},
    };
    for (const Case& c : cases) {
        std::string before = touched();
        CgiResult r = post("KX_StageWork", timeForm(c.changes), "mia");
        std::string label = c.changes.front().first + "=" + c.changes.front().second;
        if (c.minutes == 0) {
            EXPECT_TRUE(contains(r.body(), c.message)) << label << r.body();
            EXPECT_EQ(touched(), before) << label;
            EXPECT_TRUE(contains(r.body(), "if (0 == 1)")) << label;  // the page stays open
        } else {
            EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << label << r.body();
            EXPECT_EQ(value("SELECT RegTime FROM NURV_TimeTable WHERE UserName = 'mia' AND RegDate = '2026-03-03' "
                            "ORDER BY DayPos DESC LIMIT 1"),
                      std::to_string(c.minutes))
                << label;
            EXPECT_TRUE(contains(r.body(), "if (1 == 1)")) << label;
        }
    }

    // The page shows again what was typed.
    CgiResult r = post("KX_StageWork",
                       timeForm({{"Hours", "25"}, {"Minutes", "15"}, {"TimeType", "3"}, {"Comments", "a \"<b>\""},
                                 {"Day", "3"}, {"Month", "3"}, {"Year", "2026"}}),
                       "mia");
    EXPECT_TRUE(contains(r.body(), "name=\"Comments\" size=\"40\" maxlength=\"255\" value=\"a &#34;&lt;b&gt;&#34;\""))
        << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"Day\" size=\"2\" maxlength=\"2\" value=\"3\""));
    EXPECT_TRUE(contains(r.body(), "<option value='3' selected>"));
    EXPECT_TRUE(contains(r.body(), "<option value=\"15\" selected>15</option>"));
    EXPECT_TRUE(contains(r.body(), "<option value=\"3\" selected>"));

    // A comment is cut at its column's width.
    post("KX_StageWork", timeForm({{"Comments", std::string(300, 'c')}}), "mia");
    EXPECT_EQ(value("SELECT length(Comments) FROM NURV_TimeTable WHERE UserName = 'mia' AND RegDate = '2026-03-03' "
                    "ORDER BY DayPos DESC LIMIT 1"),
              "255");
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
