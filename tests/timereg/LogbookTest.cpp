// Time registration run as the web server runs it: the day's rows and
// their total, inserts, updates and deletes with their day positions, the
// rights on other users' and invoiced rows, posted fields read strictly (a
// bad one stores nothing), second sends, and stand-alone registration on
// activities.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

class LogbookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("timereg_logbook", true);
        // Marker fixtures: a page dumps the markers a test looks at.
        const std::string rowsPage =
            "<%PrintTimeTable%>|<%Material%>|<%Registered%>|sum=<%SumHours%>|last=<%LastEdited%>|<%RegDate%>|"
            "<%FrameSet%>";
        env->writeFile("tpl/TimeTable_Registered.htm", "KX " + rowsPage);
        env->writeFile("tpl/TimeTable_Registered_SA.htm", "SA " + rowsPage);
        const std::string row =
            "[<%Counter%>,<%LineNo%>,<%Position%>,<%ProjectID%>/<%PhaseID%>/<%PartID%>,<%PhaseTitle%>,<%PartTitle%>,"
            "<%Time%>,<%Hours%>:<%Minutes%>,<%Comment%>,<%TdWidth%>,<%EditLink%>]";
        env->writeFile("tpl/TimeTableRows.htm", row);
        env->writeFile("tpl/TimeTableRows_SA.htm", "sa" + row);
        const std::string choice =
            "<%PrintCustomers%>|<%PrintProjects%>|<%PrintPhases%>|<%PrintParts%>|<%Project_Array_SA%>|"
            "<%Customer_Options%>|<%HoursSelector%>|<%MinutesSelector%>|<%MinuteInterval%>|<%FrameSet%>";
        env->writeFile("tpl/TimeTable_Selection.htm", "KX " + choice);
        env->writeFile("tpl/TimeTable_Selection_SA.htm", "SA " + choice);
        useFixtures();
        anna = env->login("anna", 3);
        bob = env->login("bob", 3);
        leader = env->login("leader", 2);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static void useFixtures() { env->writeConfig({{"MALLPATH", env->path("tpl/")}}); }

    // A change or delete carries the stamp of its row as loaded now, as the
    // page hands it (none when the key names no row), unless it names one.
    static CgiResult post(const std::string& cookie, Fields fields) {
        auto field = [&](const char* name) -> const std::string* {
            for (const auto& [n, v] : fields)
                if (n == name) return &v;
            return nullptr;
        };
        const std::string* action = field("Action");
        const std::string *date = field("OldDate"), *pos = field("Position");
        if (action && (*action == "Update" || *action == "Delete") && !field("RowStamp") && date && pos &&
            std::regex_match(*date, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")) &&
            std::regex_match(*pos, std::regex("[0-9]{1,9}"))) {
            std::string user = cookie == anna ? "anna" : cookie == bob ? "bob" : "leader";
            if (cookie == leader && field("UserName") && !field("UserName")->empty()) user = *field("UserName");
            const std::string stamp = env->value("SELECT xmin::text FROM NURV_TimeTable WHERE UserName = '" + user +
                                                 "' AND RegDate = '" + *date + "' AND DayPos = " + *pos);
            if (!stamp.empty()) fields.push_back({"RowStamp", stamp});
        }
        return env->post("Nurv_Logbook", formBody(fields), cookie);
    }
    static CgiResult insert(const std::string& cookie, const std::string& date, int project, int phase, int part,
                            const std::string& comment, int hours = 1, int minutes = 0, const std::string& frameSet = "KX") {
        Fields f = {{"Action", "Insert"},
                    {"Registered", "1"},
                    {"RegDate", date},
                    {"ProjectID", std::to_string(project)},
                    {"PhaseID", std::to_string(phase)},
                    {"PartID", std::to_string(part)},
                    {"TimeType", "0"},
                    {"Hours", std::to_string(hours)},
                    {"Minutes", std::to_string(minutes)},
                    {"Comments", comment}};
        if (!frameSet.empty()) f.push_back({"FrameSet", frameSet});
        return post(cookie, f);
    }
    // "DayPos:Comments" of a user's day, in position order.
    static std::vector<std::string> day(const std::string& user, const std::string& date) {
        return env->rows("SELECT DayPos || ':' || Comments FROM NURV_TimeTable WHERE UserName = '" + user +
                         "' AND RegDate = '" + date + "' ORDER BY DayPos");
    }

    static std::unique_ptr<TestEnv> env;
    static std::string anna, bob, leader;
};
std::unique_ptr<TestEnv> LogbookTest::env;
std::string LogbookTest::anna, LogbookTest::bob, LogbookTest::leader;

// The fields with these set: replaced where present, else added.
Fields with(Fields f, const Fields& more) {
    for (const auto& [name, value] : more) {
        auto it = std::find_if(f.begin(), f.end(), [&](const auto& p) { return p.first == name; });
        if (it != f.end()) it->second = value;
        else f.push_back({name, value});
    }
    return f;
}

const std::string kRefusal = "<p class=\"error\">The operation failed.";
const std::string kNotSaved = "<p class=\"error\">The time was not saved. ";
// A key that names no row: the row was deleted since the page was loaded.
const std::string kDeleted = "<p class=\"stale\">This row was deleted since your page was loaded.";
const std::string kSavedTwice = "<p class=\"error\">The same row was saved a moment ago.";
const std::string kBadDate = kNotSaved + "Date: is not a valid value.";

std::string editLink(int pos) {
    std::string p = std::to_string(pos);
    return "<br><img name=\"editImg" + p + "\" src=\"../images/gra_prick.gif\" width=9 height=9>"
           "<a href=\"javascript:void(0)\" onClick=\"return editRow('edit','" + p + "')\">Edit</a>&nbsp;/&nbsp;"
           "<a href=\"javascript:void(0)\" onClick=\"return deletePos('" + p + "')\">Delete</a>"
           "<img name=\"deleteImg" + p + "\" src=\"../images/gra_prick.gif\" width=9 height=9>";
}
}  // namespace

TEST_F(LogbookTest, DayRowsOnTwoPartsWithTheirTotal) {
    // Two parts on one day, given in reverse part order, and a row on the
    // next day of the same week that the day's page must leave out.
    EXPECT_EQ(insert(anna, "2027-02-01", 1, 3, 7, "binding <b>", 2, 15).exitCode, 0);
    insert(anna, "2027-02-01", 1, 3, 5, "it's done", 1, 75);
    insert(anna, "2027-02-02", 1, 3, 5, "next day", 8, 0);
    EXPECT_EQ(day("anna", "2027-02-01"), (std::vector<std::string>{"1:binding <b>", "2:it's done"}));
    EXPECT_EQ(env->value("SELECT RegTime FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '2027-02-01' "
                         "AND DayPos = 2"),
              "135");  // 1 hour and 75 minutes

    CgiResult r = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-02-01", anna);
    std::string body = r.body();
    std::string last = env->value("SELECT to_char(MAX(LastEdited), 'YYYY-MM-DD HH24:MI:SS') FROM NURV_TimeTable "
                                  "WHERE UserName = 'anna' AND RegDate = '2027-02-01'");
    // Rows in part order; the extras on part 5 (demo rows 5 and 7) and part 7
    // (row 8) of any user and date are counted; anna's TimeFormat 0 prints
    // decimal hours.
    EXPECT_EQ(body,
              "KX timetable[0] = new timeTable(1,3,5)\ntimetable[1] = new timeTable(1,3,7)\n|"
              "material[0] = 2\nmaterial[1] = 1\n|"
              "[0,1,2,1/3/5,Implementation,Programming,2.25,2:15,it&#39;s done, width=170," + editLink(2) + "]"
              "[1,2,1,1/3/7,Implementation,Documentation,2.25,2:15,binding &lt;b&gt;, width=170," + editLink(1) + "]"
              "|sum=4.50|last=" + last + "|2027-02-01|KX")
        << body;

    // A day without rows: empty arrays, no rows, no time stamp, zero time.
    EXPECT_EQ(env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-03-01", anna).body(),
              "KX |||sum=0.00|last=|2027-03-01|KX");
}

// bob works on part 6 of project 1.
TEST_F(LogbookTest, PositionsAfterDeleteAndUpdate) {
    for (const char* c : {"a", "b", "c"}) insert(bob, "2027-04-05", 1, 3, 6, c);
    insert(bob, "2027-04-06", 1, 3, 6, "x");
    ASSERT_EQ(day("bob", "2027-04-05"), (std::vector<std::string>{"1:a", "2:b", "3:c"}));

    // Moving "b" to the next day appends it there; its old day keeps the
    // other rows' positions, which are their keys.
    CgiResult r = post(bob, {{"Action", "Update"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", "2027-04-05"},
                             {"Position", "2"}, {"RegDate", "2027-04-06"}, {"ProjectID", "1"}, {"PhaseID", "3"},
                             {"PartID", "6"}, {"TimeType", "0"}, {"Hours", "3"}, {"Comments", "b moved"}});
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(day("bob", "2027-04-05"), (std::vector<std::string>{"1:a", "3:c"}));
    EXPECT_EQ(day("bob", "2027-04-06"), (std::vector<std::string>{"1:x", "2:b moved"}));

    // A change on its own day keeps the row's place; a later insert goes on
    // from the highest position; a delete leaves the others where they are.
    r = post(bob, {{"Action", "Update"}, {"FrameSet", "KX"}, {"OldDate", "2027-04-05"}, {"Position", "1"},
                   {"Comments", "a2"}});
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    insert(bob, "2027-04-05", 1, 3, 6, "d");
    EXPECT_EQ(day("bob", "2027-04-05"), (std::vector<std::string>{"1:a2", "3:c", "4:d"}));
    post(bob, {{"Action", "Delete"}, {"FrameSet", "KX"}, {"OldDate", "2027-04-05"}, {"Position", "1"}, {"ProjectID", "1"}});
    EXPECT_EQ(day("bob", "2027-04-05"), (std::vector<std::string>{"3:c", "4:d"}));

    // Updating or deleting a key that names no row: refused as deleted, and
    // nothing inserted.
    r = post(bob, {{"Action", "Update"}, {"FrameSet", "KX"}, {"OldDate", "2027-04-05"}, {"Position", "9"},
                   {"RegDate", "2027-04-05"}, {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "6"}, {"TimeType", "0"},
                   {"Hours", "1"}, {"Comments", "ghost"}});
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();
    r = post(bob, {{"Action", "Delete"}, {"FrameSet", "KX"}, {"OldDate", "2027-04-05"}, {"Position", "1"}});
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();
    EXPECT_EQ(day("bob", "2027-04-05"), (std::vector<std::string>{"3:c", "4:d"}));

    // An update with a time no day holds keeps the old row: it is neither
    // lost nor doubled.
    r = post(bob, {{"Action", "Update"}, {"FrameSet", "KX"}, {"OldDate", "2027-04-05"}, {"Position", "4"},
                   {"RegDate", "2027-04-06"}, {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "6"}, {"TimeType", "0"},
                   {"Hours", "2000000000"}, {"Comments", "too long"}});
    EXPECT_TRUE(contains(r.body(), kNotSaved + "Hours: is outside the allowed values.")) << r.body();
    EXPECT_EQ(day("bob", "2027-04-05"), (std::vector<std::string>{"3:c", "4:d"}));
    EXPECT_EQ(day("bob", "2027-04-06"), (std::vector<std::string>{"1:x", "2:b moved"}));
}

// An update changes only what its form sent: every other column keeps its
// stored value (an empty comment sent empties the comment).
TEST_F(LogbookTest, UpdateKeepsWhatItWasNotSent) {
    insert(bob, "2027-05-13", 1, 3, 6, "keep me", 2, 15);
    env->sql("UPDATE NURV_TimeTable SET TimeTypeID = 1 WHERE UserName = 'bob' AND RegDate = '2027-05-13'");
    auto row = [] {
        return env->value("SELECT concat_ws(';', RegDate::date, DayPos, RegTime, ProjectID || '/' || PhaseID || "
                          "'/' || PartID, TimeTypeID, Comments) FROM NURV_TimeTable "
                          "WHERE UserName = 'bob' AND RegDate IN ('2027-05-13', '2027-05-14')");
    };
    ASSERT_EQ(row(), "2027-05-13;1;135;1/3/6;1;keep me");
    const Fields key = {{"Action", "Update"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", "2027-05-13"}};
    struct Case {
        Fields sent;
        std::string stored;
    } cases[] = {
        {{{"Position", "1"}, {"Hours", "3"}}, "2027-05-13;1;180;1/3/6;1;keep me"},
        {{{"Position", "1"}, {"Minutes", "20"}}, "2027-05-13;1;20;1/3/6;1;keep me"},
        {{{"Position", "1"}, {"Comments", "new text"}}, "2027-05-13;1;20;1/3/6;1;new text"},
        {{{"Position", "1"}, {"Comments", ""}}, "2027-05-13;1;20;1/3/6;1;"},
        {{{"Position", "1"}, {"TimeType", "0"}, {"Comments", "typed"}}, "2027-05-13;1;20;1/3/6;0;typed"},
        {{{"Position", "1"}, {"RegDate", "2027-05-14"}}, "2027-05-14;1;20;1/3/6;0;typed"},
    };
    for (const Case& c : cases) {
        Fields f = with(key, c.sent);
        if (c.stored.starts_with("2027-05-14")) f = with(f, {{"OldDate", "2027-05-13"}});
        CgiResult r = post(bob, f);
        EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
        EXPECT_EQ(row(), c.stored) << c.sent.back().first;
    }
}

// A row is changed or deleted only while its part is still one the
// registration would take a new row on, with the insert's refusal.
TEST_F(LogbookTest, ChangesNeedThePartStillOffered) {
    insert(bob, "2027-05-20", 1, 3, 6, "offered");
    const std::string stored = env->value("SELECT string_agg(concat(DayPos, RegTime, Comments), ',') FROM NURV_TimeTable "
                                          "WHERE UserName = 'bob' AND RegDate = '2027-05-20'");
    ASSERT_EQ(stored, "160offered");
    const std::string project = env->value("SELECT State FROM KX_Project WHERE ProjectID = 1");
    struct Case {
        std::string close, open;
    } cases[] = {
        {"UPDATE KX_Project_Phase_Part SET State = 0 WHERE ProjectID = 1 AND PhaseID = 3 AND PartID = 6",
         "UPDATE KX_Project_Phase_Part SET State = 1 WHERE ProjectID = 1 AND PhaseID = 3 AND PartID = 6"},
        {"UPDATE KX_Project_Phase SET State = 0 WHERE ProjectID = 1 AND PhaseID = 3",
         "UPDATE KX_Project_Phase SET State = 1 WHERE ProjectID = 1 AND PhaseID = 3"},
        {"UPDATE KX_Project SET State = 3 WHERE ProjectID = 1",
         "UPDATE KX_Project SET State = " + project + " WHERE ProjectID = 1"},
        {"UPDATE KX_Project_Phase_Part_Members SET UserName = 'bobx' WHERE ProjectID = 1 AND PhaseID = 3 AND "
         "PartID = 6 AND UserName = 'bob'",
         "UPDATE KX_Project_Phase_Part_Members SET UserName = 'bob' WHERE UserName = 'bobx'"},
    };
    const Fields del = {{"Action", "Delete"}, {"FrameSet", "KX"}, {"OldDate", "2027-05-20"}, {"Position", "1"},
                        {"ProjectID", "1"}};
    const Fields upd = {{"Action", "Update"}, {"FrameSet", "KX"}, {"OldDate", "2027-05-20"}, {"Position", "1"},
                        {"Hours", "2"}, {"Comments", "changed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        env->sql(c.close + ";");
        for (const Fields& f : {del, upd}) {
            CgiResult r = post(bob, f);
            EXPECT_TRUE(contains(r.body(), kRefusal)) << r.body();
            EXPECT_EQ(env->value("SELECT string_agg(concat(DayPos, RegTime, Comments), ',') FROM NURV_TimeTable "
                                 "WHERE UserName = 'bob' AND RegDate = '2027-05-20'"),
                      stored);
        }
        env->sql(c.open + ";");
    }
    // Open again: the update goes through and so does the delete.
    EXPECT_FALSE(contains(post(bob, upd).body(), "class=\"error\""));
    EXPECT_EQ(day("bob", "2027-05-20"), (std::vector<std::string>{"1:changed"}));
    EXPECT_FALSE(contains(post(bob, with(del, {{"Position", "1"}})).body(), "class=\"error\""));
    EXPECT_TRUE(day("bob", "2027-05-20").empty());
}

TEST_F(LogbookTest, InvoicedRowsAreNeverChanged) {
    struct Case {
        int status;
        bool changeable;
    } cases[] = {{0, true}, {1, false}, {3, false}, {6, false}, {7, true}};
    for (const auto& c : cases) {
        const std::string date = "2027-05-0" + std::to_string(c.status + 1 > 9 ? 9 : c.status + 1);
        insert(bob, date, 1, 3, 6, "first");
        insert(bob, date, 1, 3, 6, "held");
        env->sql("UPDATE NURV_TimeTable SET InvoiceStatus = " + std::to_string(c.status) +
                 " WHERE UserName = 'bob' AND RegDate = '" + date + "' AND DayPos = 2;");
        // The page offers the links only on open and written-off rows.
        std::string page = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=" + date, bob).body();
        EXPECT_EQ(contains(page, editLink(2)), c.changeable) << c.status;

        CgiResult r = post(bob, {{"Action", "Update"}, {"FrameSet", "KX"}, {"OldDate", date}, {"Position", "2"},
                                 {"RegDate", date}, {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "6"},
                                 {"TimeType", "0"}, {"Hours", "1"}, {"Comments", "changed"}});
        EXPECT_EQ(contains(r.body(), kRefusal), !c.changeable) << c.status;
        if (c.changeable) {
            EXPECT_EQ(day("bob", date), (std::vector<std::string>{"1:first", "2:changed"})) << c.status;
        } else {
            EXPECT_EQ(day("bob", date), (std::vector<std::string>{"1:first", "2:held"})) << c.status;
            r = post(bob, {{"Action", "Delete"}, {"FrameSet", "KX"}, {"OldDate", date}, {"Position", "2"}});
            EXPECT_TRUE(contains(r.body(), kRefusal));
            EXPECT_EQ(day("bob", date), (std::vector<std::string>{"1:first", "2:held"})) << c.status;
        }
    }
}

TEST_F(LogbookTest, MembersWriteOnlyTheirOwnRows) {
    // A member who names another user registers, sees and deletes his own.
    insert(anna, "2027-06-01", 1, 3, 5, "anna's");
    post(bob, {{"Action", "Insert"}, {"UserName", "anna"}, {"FrameSet", "KX"}, {"RegDate", "2027-06-01"},
               {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "5"}, {"TimeType", "0"}, {"Hours", "1"},
               {"Comments", "by bob"}});
    post(bob, {{"Action", "Delete"}, {"UserName", "anna"}, {"FrameSet", "KX"}, {"OldDate", "2027-06-01"},
               {"Position", "1"}});
    EXPECT_EQ(day("anna", "2027-06-01"), (std::vector<std::string>{"1:anna's"}));
    EXPECT_EQ(day("bob", "2027-06-01"), (std::vector<std::string>{}));  // bob's own row 1 was deleted
    std::string page = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-06-01&UserName=anna", bob).body();
    EXPECT_FALSE(contains(page, "anna&#39;s")) << page;

    // A project leader may act for another user.
    post(leader, {{"Action", "Insert"}, {"UserName", "anna"}, {"FrameSet", "KX"}, {"RegDate", "2027-06-01"},
                  {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "5"}, {"TimeType", "0"}, {"Hours", "1"},
                  {"Comments", "by leader"}});
    EXPECT_EQ(day("anna", "2027-06-01"), (std::vector<std::string>{"1:anna's", "2:by leader"}));
    page = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-06-01&UserName=anna", leader).body();
    EXPECT_TRUE(contains(page, "by leader")) << page;
}

TEST_F(LogbookTest, MalformedDatesChangeNothing) {
    insert(anna, "2027-07-01", 1, 3, 5, "keep");
    const std::string before = env->value("SELECT COUNT(*) FROM NURV_TimeTable");
    const Fields row = {{"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "5"}, {"TimeType", "0"}, {"Hours", "1"}};
    const Fields attacks[] = {
        with(row, {{"Action", "Insert"}, {"RegDate", "2027-07-01' OR '1'='1"}}),
        with(row, {{"Action", "Insert"}, {"RegDate", "2027-02-30"}}),
        with(row, {{"Action", "Delete"}, {"OldDate", "2027-07-01' OR '1'='1"}, {"Position", "1"}}),
        with(row, {{"Action", "Delete"}, {"OldDate", "2027-07-01 00:00:00"}, {"Position", "1"}}),
        with(row, {{"Action", "Update"}, {"OldDate", "2027-07-01"}, {"Position", "1"},
                   {"RegDate", "x'); DELETE FROM NURV_TimeTable; --"}}),
    };
    for (Fields f : attacks) {
        f.push_back({"FrameSet", "KX"});
        f.push_back({"Registered", "1"});
        CgiResult r = post(anna, f);
        EXPECT_TRUE(contains(r.body(), kBadDate)) << r.body();
    }
    CgiResult missing = post(anna, with(row, {{"Action", "Insert"}, {"FrameSet", "KX"}}));
    EXPECT_TRUE(contains(missing.body(), kNotSaved + "Date: is missing.")) << missing.body();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable"), before);
    EXPECT_EQ(day("anna", "2027-07-01"), (std::vector<std::string>{"1:keep"}));
    // A malformed page date shows today's rows instead of printing it back.
    std::string page = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=%3Cscript%3E", anna).body();
    EXPECT_FALSE(contains(page, "<script>"));
}

TEST_F(LogbookTest, SavingMarksTheWorkStarted) {
    // Project 3, its phase 1 and part 1 are not started yet.
    env->sql("UPDATE KX_Project_Phase SET State = 1 WHERE ProjectID = 3 AND PhaseID = 1;");
    insert(anna, "2027-08-02", 3, 1, 1, "kick-off");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project WHERE ProjectID = 3"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase WHERE ProjectID = 3 AND PhaseID = 1"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase_Part WHERE ProjectID = 3 AND PhaseID = 1 AND PartID = 1"), "2");
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_LastProjects WHERE UserName = 'anna' AND ProjectID = 3"), "1");
}

TEST_F(LogbookTest, StandAloneRegistersOnActivities) {
    env->sql("UPDATE KX_Project SET State = 1 WHERE ProjectID = 3;"
             "UPDATE KX_Project_Phase SET State = 1 WHERE ProjectID = 3;");
    // Without FrameSet: an activity (3 Development) in place of phase and part.
    CgiResult r = insert(anna, "2027-09-01", 3, 3, 0, "activity", 2, 30, "");
    EXPECT_TRUE(contains(r.body(), "SA timetable[0] = new timeTable(3,3,0)")) << r.body();
    EXPECT_TRUE(contains(r.body(), "sa[0,1,1,3/3/0,Development,,2.50,2:30,activity, width=170,")) << r.body();
    EXPECT_TRUE(contains(r.body(), "|SA")) << r.body();
    // Starting work marks only the project.
    EXPECT_EQ(env->value("SELECT State FROM KX_Project WHERE ProjectID = 3"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase WHERE ProjectID = 3 AND PhaseID = 1"), "1");

    // A posted "SA" keeps the frame set's pages but takes the stand-alone
    // row template; the rows are then named by the catalogue.
    std::string page = env->get("Nurv_Logbook", "Registered=1&FrameSet=SA&RegDate=2027-09-01", anna).body();
    EXPECT_EQ(page.rfind("KX ", 0), 0u) << page;
    EXPECT_TRUE(contains(page, "sa[0,1,1,3/3/0,")) << page;

    // The stand-alone choice page lists every open project and customer;
    // the member choice page only anna's part memberships.
    std::string sa = env->get("Nurv_Logbook", "Selection=1", anna).body();
    // anna orders by title; titles are cut at 35 characters.
    EXPECT_TRUE(contains(sa, "|project[1] = new Project(2,\"BATR-2026-002 Web shop integration\",2)\n"
                             "project[2] = new Project(3,\"HASY-2027-001 Harbour monitoring...\",3)\n"))
        << sa;
    EXPECT_TRUE(contains(sa, "<option value=\"2\">")) << sa;
    std::string kx = env->get("Nurv_Logbook", "Selection=1&FrameSet=KX", anna).body();
    EXPECT_FALSE(contains(kx, "Web shop")) << kx;
    EXPECT_TRUE(contains(kx, "phase[1] = new Phase(1,\"")) << kx;
    EXPECT_TRUE(contains(kx, "new Part(1,3,\"Programming\",5)")) << kx;
}

TEST_F(LogbookTest, MinuteStepChoosesTheTimeInputs) {
    const std::string hours = "<select name=\"Hours\">\n";
    struct Case {
        std::string setting, minutes;
    } cases[] = {
        {"0", "<option value=\"45\">45</option>\n</select>\n|15|"},
        {"31", "<option value=\"45\">45</option>\n</select>\n|15|"},
        {"ten", "<option value=\"45\">45</option>\n</select>\n|15|"},
        {"20", "<select name=\"Minutes\">\n<option value=\"0\">0</option>\n<option value=\"20\">20</option>\n"
               "<option value=\"40\">40</option>\n</select>\n|20|"},
        {"1", "<input type=\"text\" name=\"Hours\" value=\"\" size=3 maxlength=3>\n|"
              "<input type=\"text\" name=\"Minutes\" value=\"\" size=3 maxlength=3>\n|1|"},
    };
    for (const auto& c : cases) {
        env->sql("UPDATE KX_Settings SET SettingValue = '" + c.setting + "' WHERE SettingName = 'MinuteInterval';");
        std::string page = env->get("Nurv_Logbook", "Selection=1&FrameSet=KX", anna).body();
        EXPECT_TRUE(contains(page, c.minutes)) << c.setting << "\n" << page;
        if (c.setting != "1") {
            EXPECT_TRUE(contains(page, hours + "<option value=\"0\">0</option>\n")) << c.setting;
        }
    }
    env->sql("UPDATE KX_Settings SET SettingValue = '15' WHERE SettingName = 'MinuteInterval';");
}

TEST_F(LogbookTest, EveryPageOpensWithItsTemplates) {
    env->writeConfig();
    insert(anna, "2027-10-01", 1, 3, 5, "real page");
    for (const char* frameSet : {"&FrameSet=KX", ""}) {
        for (const char* page : {"TimeFrame=1", "TimeCounter=1", "Selection=1", "Registered=1", "Other=1"}) {
            CgiResult r = env->get("Nurv_Logbook", std::string(page) + frameSet + "&RegDate=2027-10-01", anna);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_FALSE(contains(r.body(), "<H5>")) << page << frameSet << r.body();
            EXPECT_TRUE(contains(r.body(), "</html>")) << page << frameSet;
        }
    }
    std::string rows = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-10-01", anna).body();
    EXPECT_TRUE(contains(rows, "real page"));
    useFixtures();
}

// Every field of a write is read strictly: one table of bad inputs, each
// answered with the error word and the field, and nothing stored.
TEST_F(LogbookTest, BadInputsStoreNothing) {
    insert(anna, "2027-11-02", 1, 3, 5, "the row to change");
    const Fields row = {{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"RegDate", "2027-11-02"},
                        {"ProjectID", "1"},   {"PhaseID", "3"},    {"PartID", "5"},     {"TimeType", "0"},
                        {"Hours", "1"},       {"Minutes", "0"},    {"Comments", "bad input"}};
    const Fields change = {{"Action", "Update"}, {"OldDate", "2027-11-02"}, {"Position", "1"}};
    const std::string outside = ": is outside the allowed values.", malformed = ": is not a valid value.",
                      missing = ": is missing.";
    struct Case {
        Fields fields;
        std::string answer;
    } cases[] = {
        {with(row, {{"Hours", "-1"}}), "Hours" + outside},
        {with(row, {{"Hours", "0"}, {"Minutes", "0"}}), "Hours" + outside},
        {with(row, {{"Hours", ""}, {"Minutes", ""}}), "Hours" + missing},
        {with(row, {{"Hours", "abc"}}), "Hours" + malformed},
        {with(row, {{"Hours", "30"}}), "Hours" + outside},
        {with(row, {{"Hours", "2000000"}}), "Hours" + outside},
        {with(row, {{"Hours", "99999999999"}}), "Hours" + outside},
        {with(row, {{"Hours", "24"}, {"Minutes", "1"}}), "Hours" + outside},
        {with(row, {{"Hours", "1e3"}}), "Hours" + malformed},
        {with(row, {{"Hours", "inf"}}), "Hours" + malformed},
        {with(row, {{"Hours", "0x10"}}), "Hours" + malformed},
        {with(row, {{"Minutes", "-5"}}), "Minutes" + outside},
        {with(row, {{"Minutes", "1.5"}}), "Minutes" + malformed},
        {with(row, {{"TimeType", "99"}}), "Time type" + outside},
        {with(row, {{"TimeType", "x"}}), "Time type" + malformed},
        {with(row, {{"TimeType", ""}}), "Time type" + missing},
        {with(row, {{"ProjectID", "1'"}}), "Project" + malformed},
        {with(row, {{"PhaseID", ""}}), "Phase" + missing},
        {with(row, {{"PartID", "0"}}), "Part" + outside},
        {with(row, {{"Comments", std::string("a\0b", 3)}}), "Comment" + malformed},
        {with(row, {{"Comments", std::string(256, 'x')}}), "Comment" + outside},
        {with(row, {{"RegDate", "2027-11-31"}}), "Date" + malformed},
        // A change is checked whole before the old row goes.
        {with(with(row, change), {{"Hours", "25"}}), "Hours" + outside},
        {with(with(row, change), {{"TimeType", "-1"}}), "Time type" + outside},
        {with(with(row, change), {{"Position", "x"}}), "Position" + malformed},
        {with(with(row, change), {{"OldDate", ""}}), "Date" + missing},
        {{{"Action", "Delete"}, {"FrameSet", "KX"}, {"OldDate", "2027-11-02"}, {"Position", "-1"}}, "Position" + outside},
        {{{"Action", "Delete"}, {"FrameSet", "KX"}, {"OldDate", "2027-11-02"}, {"Position", "1"}, {"ProjectID", "x"}},
         "Project" + malformed},
    };
    const std::string state = "SELECT md5(string_agg(x, '|' ORDER BY x)) FROM (SELECT t::text AS x FROM NURV_TimeTable t "
                              "UNION ALL SELECT l::text FROM KX_LastProjects l UNION ALL SELECT p::text FROM "
                              "KX_Project_Phase_Part p) z";
    const std::string before = env->value(state);
    for (const Case& c : cases) {
        CgiResult r = post(anna, c.fields);
        EXPECT_TRUE(contains(r.body(), kNotSaved + c.answer)) << c.answer << "\n" << r.body();
    }
    EXPECT_EQ(env->value(state), before);
    EXPECT_EQ(day("anna", "2027-11-02"), (std::vector<std::string>{"1:the row to change"}));
}

// Hours as the page sends them (whole hours, or what a text box holds:
// "H:MM", decimal hours with a point or a comma), up to a whole day; names
// with Windows-1252 letters and lines kept as sent.
TEST_F(LogbookTest, GoodInputsAreSaved) {
    struct Case {
        std::string hours, minutes;
        int regTime;
    } cases[] = {{"24", "0", 1440}, {"1,5", "", 90}, {"7:45", "0", 465}, {"", "30", 30}, {"0", "90", 90},
                 {"2.25", "0", 135}, {"16", "45", 1005}};
    int n = 0;
    for (const Case& c : cases) {
        std::string comment = "good " + std::to_string(++n);
        CgiResult r = post(anna, {{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"RegDate", "2027-11-09"},
                                  {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "5"}, {"TimeType", "1"},
                                  {"Hours", c.hours}, {"Minutes", c.minutes}, {"Comments", comment}});
        EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << c.hours << "|" << c.minutes << "\n" << r.body();
        EXPECT_EQ(env->value("SELECT RegTime || ' ' || TimeTypeID FROM NURV_TimeTable WHERE UserName = 'anna' "
                             "AND Comments = '" + comment + "'"),
                  std::to_string(c.regTime) + " 1")
            << c.hours << "|" << c.minutes;
    }
    insert(anna, "2027-11-10", 1, 3, 5, "Sm\xE5 \xE4ndringar, \xF6versyn och caf\xE9\r\nrad tv\xE5");
    EXPECT_EQ(day("anna", "2027-11-10"),
              (std::vector<std::string>{"1:Sm\xC3\xA5 \xC3\xA4ndringar, \xC3\xB6versyn och caf\xC3\xA9", "rad tv\xC3\xA5"}));
}

// A second send of the same row (a double click, a reload of the answer)
// stores it once; the same time with another comment is a row of its own.
TEST_F(LogbookTest, SecondSendOfARowStoresItOnce) {
    EXPECT_FALSE(contains(insert(anna, "2027-11-16", 1, 3, 5, "twice", 2, 30).body(), "class=\"error\""));
    CgiResult r = insert(anna, "2027-11-16", 1, 3, 5, "twice", 2, 30);
    EXPECT_TRUE(contains(r.body(), kSavedTwice)) << r.body();
    EXPECT_FALSE(contains(insert(anna, "2027-11-16", 1, 3, 5, "twice, again", 2, 30).body(), "class=\"error\""));
    EXPECT_EQ(day("anna", "2027-11-16"), (std::vector<std::string>{"1:twice", "2:twice, again"}));
    // A row saved longer ago is no second send.
    env->sql("UPDATE NURV_TimeTable SET LastEdited = LastEdited - interval '2 minutes' WHERE UserName = 'anna' "
             "AND RegDate = '2027-11-16'");
    EXPECT_FALSE(contains(insert(anna, "2027-11-16", 1, 3, 5, "twice", 2, 30).body(), "class=\"error\""));
    EXPECT_EQ(day("anna", "2027-11-16"), (std::vector<std::string>{"1:twice", "2:twice, again", "3:twice"}));
}

// The shared rule of registration: the part offered to the registered user
// and a time type of the register; stand-alone, an open activity and a user
// of the register.
TEST_F(LogbookTest, RegistrationFollowsTheSharedRule) {
    env->sql("UPDATE KX_Project SET State = 1 WHERE ProjectID = 3;");
    const std::string before = env->value("SELECT COUNT(*) FROM NURV_TimeTable");
    struct Case {
        std::string cookie;
        Fields fields;
        std::string answer;
    } cases[] = {
        // A part of the project that anna is not a member of.
        {anna, {{"FrameSet", "KX"}, {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "6"}}, kRefusal},
        // Stand-alone: an activity that does not exist, a time type outside
        // the register, a user a leader names who is not one of it.
        {anna, {{"ProjectID", "3"}, {"PhaseID", "99"}, {"PartID", "0"}}, kRefusal},
        {anna, {{"ProjectID", "3"}, {"PhaseID", "3"}, {"PartID", "0"}, {"TimeType", "7"}},
         kNotSaved + "Time type: is outside the allowed values."},
        {anna, {{"ProjectID", "3"}, {"PhaseID", "3"}, {"PartID", "5"}}, kNotSaved + "Part: is outside the allowed values."},
        {leader, {{"ProjectID", "3"}, {"PhaseID", "3"}, {"PartID", "0"}, {"UserName", "nobody"}}, kRefusal},
    };
    for (const Case& c : cases) {
        Fields f = with({{"Action", "Insert"}, {"Registered", "1"}, {"RegDate", "2027-11-23"}, {"TimeType", "0"},
                         {"Hours", "1"}, {"Comments", "rule"}},
                        c.fields);
        CgiResult r = post(c.cookie, f);
        EXPECT_TRUE(contains(r.body(), c.answer)) << c.answer << "\n" << r.body();
    }
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable"), before);
    // The leader registers stand-alone for anna.
    CgiResult r = post(leader, {{"Action", "Insert"}, {"Registered", "1"}, {"RegDate", "2027-11-23"}, {"ProjectID", "3"},
                                {"PhaseID", "3"}, {"PartID", "0"}, {"TimeType", "0"}, {"Hours", "1"},
                                {"UserName", "anna"}, {"Comments", "rule"}});
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(day("anna", "2027-11-23"), (std::vector<std::string>{"1:rule"}));
}

// The answer to a refused save is the day's page with the error in it; it
// leaves the form of the choice frame as the user typed it (it resets the
// form only after a save).
TEST_F(LogbookTest, ARefusedSaveKeepsTheTypedForm) {
    env->writeConfig();
    Fields f = {{"Action", "Insert"}, {"Registered", "1"}, {"ReloadMain", "1"}, {"FrameSet", "KX"},
                {"RegDate", "2027-11-30"}, {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "5"},
                {"TimeType", "0"}, {"Hours", "25"}, {"Minutes", "0"}, {"Comments", "kept"}};
    std::string page = post(anna, f).body();
    size_t error = page.find(kNotSaved + "Hours: is outside the allowed values.");
    ASSERT_NE(error, std::string::npos) << page;
    EXPECT_GT(error, page.find("<body"));
    EXPECT_TRUE(contains(page, "var reloadMain = 0;")) << page;
    page = post(anna, with(f, {{"Hours", "2"}})).body();
    EXPECT_FALSE(contains(page, "class=\"error\"")) << page;
    EXPECT_TRUE(contains(page, "var reloadMain = 1;")) << page;
    useFixtures();
}

// A list of the page that could not be read is told on the page, never shown
// as an empty choice or as a day without extras.
TEST_F(LogbookTest, AFailedListIsTold) {
    const std::string text = "The operation failed. Nothing was changed, or the changes were not completed.";
    const std::string failed = "<p class=\"error\">" + text + "</p>\n";
    env->sql("ALTER TABLE KX_Customers RENAME TO kx_customers_away");
    std::string kx = env->get("Nurv_Logbook", "Selection=1&FrameSet=KX", anna).body();
    std::string sa = env->get("Nurv_Logbook", "Selection=1", anna).body();
    env->sql("ALTER TABLE kx_customers_away RENAME TO KX_Customers");
    // The script lists come before the page's body: the notice follows.
    EXPECT_TRUE(kx.starts_with("KX |project[1] = new Project(")) << kx;
    EXPECT_TRUE(kx.ends_with("|KX" + failed)) << kx;
    EXPECT_TRUE(contains(sa, "<option value=\"0\">" + text + "</option>\n|")) << sa;

    insert(anna, "2027-12-06", 1, 3, 5, "with extras");
    env->sql("ALTER TABLE NURV_Extra RENAME TO nurv_extra_away");
    std::string rows = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-12-06", anna).body();
    env->sql("ALTER TABLE nurv_extra_away RENAME TO NURV_Extra");
    EXPECT_TRUE(contains(rows, "with extras")) << rows;
    EXPECT_TRUE(rows.ends_with(failed)) << rows;
}

// A day whose rows cannot be read says the read failed; it never shows as a
// day without rows.
TEST_F(LogbookTest, AFailedReadOfTheDayIsShownAsAFailure) {
    insert(anna, "2027-10-04", 1, 3, 5, "kept");
    env->sql("ALTER TABLE KX_TimeTypes RENAME TO kx_timetypes_away");
    std::string body = env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=2027-10-04", anna).body();
    env->sql("ALTER TABLE kx_timetypes_away RENAME TO KX_TimeTypes");
    EXPECT_NE(body.find(kRefusal), std::string::npos) << body;
    EXPECT_TRUE(contains(body, "|sum=|")) << body;  // no total of rows not read
    EXPECT_EQ(day("anna", "2027-10-04"), (std::vector<std::string>{"1:kept"}));
}
