// The project, week and status reports: a selection that cannot be read
// answers the report's own selection page, whole, with the field named in the
// user's language and the choices kept, and writes no export file; a project
// that does not exist or that the user may not see answers the no-project
// line.
#include <gtest/gtest.h>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

// The report's error paragraph starts with this sentence, and each case's field fault follows it
// straight after its final space.
const std::string kReportFault = "The report was not made: a value of the selection cannot be used. ";
const std::string kNoProject = "No project matches the selection.";

class SelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("digests_selection");
        env->sql(kDigestsFixture);
        env->writeConfig();
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    // Logs in with the given language, expects the program to end with exit code 0, and returns
    // only the body.
    static std::string post(const std::string& program, const std::string& user, int role, const Fields& fields,
                            const std::string& language = "EN") {
        CgiResult r = env->post(program, formBody(fields), env->login(user, role, language));
        EXPECT_EQ(r.exitCode, 0);
        return r.body();
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> SelectionTest::env;

// One unreadable selection: the program to post to, the form fields, the fault text the page must
// name, and a piece of the page showing the user's own choice again.
struct Case {
    const char* program;
    Fields fields;
    std::string named;  // the fault as the page names it
    std::string kept;   // a choice of the user that the page shows again
};

// The selection page of each program, as its form starts.
std::string selectionForm(const std::string& program) {
    // Any program name other than the first two falls back to the status report's form.
    if (program == "KX_ProjectDigest") return "<form name=\"selection\" method=\"post\" action=\"KX_ProjectDigest.exe\"";
    if (program == "KX_WeekSheet") return "<form name=\"selection\" method=\"post\" action=\"KX_WeekSheet.exe\"";
    return "<form name=\"selection\" method=\"post\" action=\"KX_ProgressSheet.exe\"";
}
}  // namespace

TEST_F(SelectionTest, UnreadableSelectionAnswersTheSelectionPage) {
    // UsersChoice decides how ProjectID is read in the project report: 1 as projects, 2 as
    // customers (so "abc" is not a number), 3 as result units (so an over-long key is out of
    // range), and 4 is no valid choice. A quote in a kept value comes back as &#39;. A From date
    // after the To date, such as 2030-03-01 to 2030-02-01, is out of range rather than unreadable.
    const Case cases[] = {
        // The project report.
        {"KX_ProjectDigest", {{"Search", "1"}, {"ProjectID", "10"}, {"DateFrom", "2030-01-01' OR '1'='1"}},
         "From date: is not a valid value.", "name=\"DateFrom\" size=\"11\" maxlength=\"10\" value=\"2030-01-01&#39; OR"},
        {"KX_ProjectDigest", {{"Search", "1"}, {"ProjectID", "10"}, {"DateTo", "2030-02-30"}},
         "To date: is not a valid value.", "value=\"2030-02-30\""},
        {"KX_ProjectDigest", {{"Search", "1"}, {"ProjectID", "10"}, {"DateFrom", "2030-03-01"}, {"DateTo", "2030-02-01"}},
         "To date: is outside the allowed values.", "value=\"2030-03-01\""},
        {"KX_ProjectDigest", {{"Search", "1"}, {"ProjectID", "10"}, {"ProjectID", "1'"}, {"DateFrom", "2030-03-01"}},
         "Projects: is not a valid value.", "value=\"2030-03-01\""},
        {"KX_ProjectDigest", {{"Search", "1"}, {"UsersChoice", "2"}, {"ProjectID", "abc"}}, "Customers: is not a valid value.",
         "name=\"selection\""},
        {"KX_ProjectDigest", {{"Search", "1"}, {"UsersChoice", "3"}, {"ProjectID", "RU1-TOO-LONG"}},
         "Result units: is outside the allowed values.", "name=\"selection\""},
        {"KX_ProjectDigest", {{"Search", "1"}, {"UsersChoice", "4"}, {"ProjectID", "10"}}, "Selection: is outside the allowed values.",
         "name=\"selection\""},
        {"KX_ProjectDigest", {{"Search", "1"}, {"ProjectID", "10"}, {"UsedTime", "yes"}, {"PlannedTime", "1"}},
         "Registered: is not a valid value.", "PlannedTime\" value=\"1\" checked"},
        {"KX_ProjectDigest", {{"Search", "1"}, {"ProjectID", "10"}, {"ProjStatus", "7"}}, "State: is outside the allowed values.",
         "name=\"selection\""},
        {"KX_ProjectDigest", {{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "10"}, {"DateTo", "x"}},
         "To date: is not a valid value.", "value=\"x\""},
        // The week report.
        {"KX_WeekSheet", {{"Search", "1"}, {"DateTo", "2030'-01-01"}}, "To date: is not a valid value.",
         "value=\"2030&#39;-01-01\""},
        {"KX_WeekSheet", {{"Search", "1"}, {"DateFrom", "2030-12-31"}, {"DateTo", "2030-01-01"}},
         "To date: is outside the allowed values.", "value=\"2030-12-31\""},
        {"KX_WeekSheet", {{"Search", "1"}, {"ProjectSelection", "1"}, {"ProjectID", "10"}, {"ProjectID", "20x"}},
         "Projects: is not a valid value.", "var chosen = [10];"},
        {"KX_WeekSheet", {{"Search", "1"}, {"ProjectSelection", "9"}}, "Projects: is outside the allowed values.",
         "selection = 0;"},
        {"KX_WeekSheet", {{"Search", "1"}, {"ProjectType", "-1"}, {"ProjectSelection", "3"}},
         "Project type: is outside the allowed values.", "selection = 3;"},
        // The status report.
        {"KX_ProgressSheet", {{"ToDo", "2"}, {"ProjectID", "10'"}}, "Project: is not a valid value.", "name=\"selection\""},
        {"KX_ProgressSheet", {{"ToDo", "1"}, {"CustomerID", "abc"}}, "Customer: is not a valid value.", "name=\"selection\""},
        {"KX_ProgressSheet", {{"ToDo", "1"}, {"CustomerID", "1"}, {"ResultUnitID", "RU1\x01"}},
         "Result unit: is not a valid value.", "<option value=\"1\" selected>Acme"},
    };
    // Each export file is deleted before its case, so the checks that none exists afterwards refer
    // to this request alone; a failed remove of a missing file is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.named);
        std::remove(env->path("excel/lead_report.xls").c_str());
        std::remove(env->path("excel/lead_reportmaterial.xls").c_str());
        std::remove(env->path("excel/lead_report_timeplan.xls").c_str());
        std::string page = post(c.program, "lead", 2, c.fields);
        // The answer must be a whole page starting at <html>, not a fragment placed inside another
        // page.
        EXPECT_EQ(page.find("<html>"), 0u) << page;
        EXPECT_TRUE(contains(page, "charset=windows-1252"));
        EXPECT_TRUE(contains(page, "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\">"));
        EXPECT_TRUE(contains(page, "<p class=\"error\">" + kReportFault + c.named + "</p>")) << page;
        EXPECT_TRUE(contains(page, selectionForm(c.program)));
        EXPECT_TRUE(contains(page, c.kept)) << page;
        // No report heading may appear: the fault stops the report before any project is printed.
        EXPECT_FALSE(contains(page, "Alpha</b>"));
        EXPECT_FALSE(env->fileExists("excel/lead_report.xls"));
        EXPECT_FALSE(env->fileExists("excel/lead_reportmaterial.xls"));
        EXPECT_FALSE(env->fileExists("excel/lead_report_timeplan.xls"));
    }

    // What to show (ToDo) names the page itself: one the status report does
    // not serve is no request (400), and no selection page.
    for (const char* toDo : {"3", "x"}) {
        CgiResult r = env->post("KX_ProgressSheet", formBody({{"ToDo", toDo}}), env->login("lead", 2));
        EXPECT_EQ(r.headers().find("Status: 400"), 0u) << toDo << "\n" << r.headers();
        EXPECT_FALSE(contains(r.body(), "name=\"selection\"")) << toDo;
    }

    // In the user's language.
    std::string page = post("KX_WeekSheet", "lead", 2, {{"Search", "1"}, {"DateFrom", "2030-13-01"}}, "SE");
    // The same fault for a Swedish user, written in Swedish, with the accented letters as single
    // windows-1252 bytes to match the page's charset.
    EXPECT_TRUE(contains(page, "Rapporten gjordes inte: ett v\xE4rde i urvalet kan inte anv\xE4ndas. Fr\xE5n datum: "
                               "\xE4r inte ett giltigt v\xE4rde."))
        << page;

    // Readable selections still make the reports.
    EXPECT_TRUE(contains(post("KX_ProjectDigest", "lead", 2,
                              {{"Search", "1"}, {"ProjectID", " 10 "}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}}),
                         "<b>10 Alpha</b>"));
    // A single readable key under ProjectSelection 1 still prints Beta's week report.
    EXPECT_TRUE(contains(post("KX_WeekSheet", "lead", 2, {{"Search", "1"}, {"ProjectSelection", "1"}, {"ProjectID", "20"}}),
                         "Beta"));
    EXPECT_TRUE(contains(post("KX_ProgressSheet", "lead", 2, {{"ToDo", "1"}, {"ResultUnitID", "RU1"}}), "Alpha"));
}

// A project that does not exist, or one the user may not see, answers the
// no-project line instead of an empty report.
TEST_F(SelectionTest, UnknownOrForbiddenProjectAnswersNoProject) {
    // A request the test expects to answer the no-project line: the program, the user, and the
    // fields.
    struct NoProject {
        const char* program;
        std::string user;
        Fields fields;
    };
    // The cases cover a key with no project (99999), a project the member is not in (20 for mem),
    // key 0, the status list, the customer reading of keys, and the extras request (GetMaterial).
    const NoProject cases[] = {
        {"KX_ProgressSheet", "lead", {{"ToDo", "2"}, {"ProjectID", "99999"}}},
        {"KX_ProgressSheet", "mem", {{"ToDo", "2"}, {"ProjectID", "20"}}},
        {"KX_ProgressSheet", "lead", {{"ToDo", "2"}, {"ProjectID", "0"}}},
        {"KX_ProgressSheet", "lead", {{"ToDo", "1"}, {"ProjectID", "99999"}}},
        {"KX_ProjectDigest", "lead", {{"Search", "1"}, {"UsersChoice", "1"}, {"ProjectID", "99999"}}},
        {"KX_ProjectDigest", "mem", {{"Search", "1"}, {"UsersChoice", "1"}, {"ProjectID", "20"}}},
        {"KX_ProjectDigest", "lead", {{"Search", "1"}, {"UsersChoice", "2"}, {"ProjectID", "99999"}}},
        {"KX_ProjectDigest", "lead", {{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "99999"}}},
        {"KX_ProjectDigest", "mem", {{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "20"}}},
    };
    for (const NoProject& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.user + " " + formBody(c.fields));
        // Lead logs in with role 2 and every other user with role 3, as in the fixture.
        std::string page = post(c.program, c.user, c.user == "lead" ? 2 : 3, c.fields);
        EXPECT_EQ(page.find("<html>"), 0u) << page;
        EXPECT_TRUE(contains(page, kNoProject)) << page;
        // A missing or forbidden project is not a selection fault, so no error paragraph may
        // appear.
        EXPECT_FALSE(contains(page, "class=\"error\""));
        // Beta must leak neither as a report heading nor as a link to its page.
        EXPECT_FALSE(contains(page, "<b>20 Beta</b>") || contains(page, "showProject('20')"));
        // Lena Leader is lead's full name and the leader of every fixture project, so finding it
        // would mean a project head was printed.
        EXPECT_FALSE(contains(page, "Lena Leader"));  // no head of a project
    }
    // The status page's answer is its selection page with the line on top.
    std::string page = post("KX_ProgressSheet", "lead", 2, {{"ToDo", "2"}, {"ProjectID", "99999"}});
    // On the status report the line comes right after <body>, before the selection page's title.
    EXPECT_TRUE(contains(page, "<body><p>" + kNoProject + "</p>\n\n<p class=\"title\">")) << page;
    EXPECT_TRUE(contains(page, selectionForm("KX_ProgressSheet")));
    // A member's own extras on all his projects are still his to see.
    EXPECT_TRUE(contains(post("KX_ProjectDigest", "mem", 3, {{"GetMaterial", "1"}, {"UsersChoice", "2"}, {"ProjectID", "0"}}),
                         "Taxi"));
    // A project the user may see must never answer the no-project line.
    EXPECT_FALSE(contains(post("KX_ProgressSheet", "lead", 2, {{"ToDo", "2"}, {"ProjectID", "10"}}), kNoProject));
}
