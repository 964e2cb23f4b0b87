// Every program that writes a file, on a disk that fails (a preloaded shim
// makes writes, syncs or renames under the export folder fail): the page
// says so in the user's language and offers no link, the previous file
// stays byte for byte and no temporary file is left. And typed text that
// looks like a formula reaches every spreadsheet export as text.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {
const char* const kNotWritten = "The file could not be written. The previous file was kept.";

// One program's file: the request that writes it and the link that its
// page shows when the file was written.
struct FileCase {
    const char* name;
    const char* program;
    const char* user;
    int role;
    std::string body;
    const char* file;  // under excel/; "" for chart images, whose names change
    const char* link;
};

const std::vector<FileCase>& fileCases() {
    static const std::vector<FileCase> cases = {
        {"users", "KX_Set_Staff", "admin", 1, "Action=GetExcel", "admin.xls", "excelfiles/admin.xls"},
        {"customers", "KX_Set_Clients", "leader", 2, "Action=GetExcel", "leader.xls", "excelfiles/leader.xls"},
        {"suppliers", "KX_Set_Suppliers", "leader", 2, "Action=GetExcel", "leader.xls", "excelfiles/leader.xls"},
        {"project report", "KX_ProjectDigest", "leader", 2,
         "Search=1&UsersChoice=1&UsedTime=1&PlannedTime=1&RemainingTime=1&ActivityTime=1&UserName=0&ProjectID=1",
         "leader_report.xls", "excelfiles/leader_report.xls"},
        {"article report", "KX_ProjectDigest", "leader", 2, "GetMaterial=1&UsersChoice=1&ProjectID=1",
         "leader_reportmaterial.xls", "excelfiles/leader_reportmaterial.xls"},
        {"week report", "KX_WeekSheet", "leader", 2, "Search=1&DateFrom=2026-01-01&DateTo=2027-03-31",
         "leader_report_timeplan.xls", "excelfiles/leader_report_timeplan.xls"},
        {"offer", "KX_Quotation", "leader", 2, "ProjectID=1&Calculation=1", "leader.xls", "excelfiles/leader.xls"},
        {"salary file", "KX_PayrollExport", "admin", 1,
         "Search=1&FromDate=2026-01-01&ToDate=2026-12-31&CreateSIE4=1&FirstSelection=1", "lon.si",
         "excelfiles/lon.si"},
        {"accounting file", "KX_BillingList", "admin", 1, "ListType=10&FromJournal=1", "Fakt.si",
         "excelfiles/Fakt.si"},
        {"plan chart", "KX_PlanChart", "leader", 2, "ToDo=2&Search=1&ProjectID=1", "", "excelfiles/leader_ProjPlan_"},
        {"staff chart", "KX_StaffChart", "leader", 2,
         "Action=loadResult&UserName=-1&PrintMode=screen&ViewType=0&ProjectID=1", "",
         "excelfiles/leader_UserGantt_"},
    };
    return cases;
}

class FailedWritesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("files", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    // op: "" for a working disk, else what fails under the export folder.
    static CgiResult run(const FileCase& c, const std::string& op, const std::string& language = "EN") {
        CgiRequest q;
        q.method = "POST";
        q.contentType = "application/x-www-form-urlencoded";
        q.body = c.body;
        q.cookie = env->login(c.user, c.role, language);
        q.env = {{"LD_PRELOAD", KX_FAILWRITES}};
        if (!op.empty()) q.env.insert({{"KX_FAIL_UNDER", env->path("excel/")}, {"KX_FAIL_OP", op}});
        return env->run(c.program, q);
    }
    // The export folder's names that begin with prefix (every name for "").
    static std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix = "") {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(env->path(folder))) {
            std::string name = e.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        return names;
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> FailedWritesTest::env;
}  // namespace

TEST_F(FailedWritesTest, EveryFileStaysAsItWasWhenTheDiskFails) {
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        CgiResult written = run(c, "");
        ASSERT_EQ(written.exitCode, 0);
        ASSERT_TRUE(contains(written.body(), c.link)) << written.body();
        EXPECT_FALSE(contains(written.body(), kNotWritten));
        const std::string before = *c.file ? env->readFile(std::string("excel/") + c.file) : "";
        if (*c.file) {
            EXPECT_FALSE(before.empty());
        }
        for (const char* op : {"write", "fsync", "rename"}) {
            SCOPED_TRACE(op);
            CgiResult failed = run(c, op);
            EXPECT_EQ(failed.exitCode, 0);
            EXPECT_TRUE(contains(failed.body(), kNotWritten)) << failed.body();
            EXPECT_FALSE(contains(failed.body(), c.link)) << failed.body();
            if (*c.file) {
                EXPECT_EQ(env->readFile(std::string("excel/") + c.file), before);
            } else {
                EXPECT_EQ(namesIn("excel", std::string(c.link).substr(11)), std::vector<std::string>{});
            }
            EXPECT_EQ(namesIn("excel", "."), std::vector<std::string>{});  // no temporary file left
        }
    }
}

// The failure in the user's own language; a file cut short at 4 KB never
// replaces the whole one.
TEST_F(FailedWritesTest, ShortWriteAnswersInTheUsersLanguage) {
    const FileCase& report = fileCases()[3];
    ASSERT_EQ(run(report, "").exitCode, 0);
    // Time rows with long comments make the report larger than the disk.
    env->sql("UPDATE NURV_TimeTable SET Comments = repeat('long comment ', 19) WHERE ProjectID = 1;");
    ASSERT_EQ(run(report, "").exitCode, 0);
    const std::string whole = env->readFile("excel/leader_report.xls");
    ASSERT_GT(whole.size(), 4096u);
    CgiResult failed = run(report, "short", "SE");
    EXPECT_TRUE(contains(failed.body(), "Filen kunde inte skrivas. Den tidigare filen beh")) << failed.body();
    EXPECT_FALSE(contains(failed.body(), report.link));
    EXPECT_EQ(env->readFile("excel/leader_report.xls"), whole);
    EXPECT_EQ(namesIn("excel", "."), std::vector<std::string>{});
}

// A stored upload is whole or absent: a failing disk leaves no file, and a
// file of the same name that would be overwritten stays.
TEST_F(FailedWritesTest, UploadIsStoredWholeOrNotAtAll) {
    env->writeFile("CgiUpload.ini", "UPLOAD_PATH " + env->path("upload/") + "\nUPLOAD_KEEP_NAME 1\nUPLOAD_OVERWRITE 1\n");
    env->writeFile("upload/plan.txt", "old");
    auto upload = [](const std::string& op) {
        CgiRequest q;
        q.method = "POST";
        q.contentType = "multipart/form-data; boundary=XyZ";
        q.body = "--XyZ\r\nContent-Disposition: form-data; name=\"Action\"\r\n\r\nfields\r\n"
                 "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"plan.txt\"\r\n"
                 "Content-Type: text/plain\r\n\r\n" + std::string(10000, 'n') + "\r\n--XyZ--\r\n";
        q.env = {{"LD_PRELOAD", KX_FAILWRITES}};
        if (!op.empty()) q.env.insert({{"KX_FAIL_UNDER", env->path("upload/")}, {"KX_FAIL_OP", op}});
        return runProgram(testBinDir() + "/KX_TestProbe", env->workDir(), q,
                          {{"ODBCINI", env->path("odbc.ini")}, {"ODBCSYSINI", env->workDir()}});
    };
    for (const char* op : {"short", "fsync", "rename"}) {
        SCOPED_TRACE(op);
        CgiResult r = upload(op);
        EXPECT_TRUE(contains(r.body(), "entry|f|plan.txt|text/plain||4")) << r.body();
        EXPECT_EQ(env->readFile("upload/plan.txt"), "old");
        EXPECT_EQ(namesIn("upload"), std::vector<std::string>{"plan.txt"});
    }
    EXPECT_TRUE(contains(upload("").body(), "entry|f|plan.txt|text/plain|plan.txt|0"));
    EXPECT_EQ(env->readFile("upload/plan.txt"), std::string(10000, 'n'));
    EXPECT_EQ(namesIn("upload"), std::vector<std::string>{"plan.txt"});
}

// A formula typed into a card, a title or a comment reaches each
// spreadsheet export as text: a "'" before it, never at a cell's start.
TEST_F(FailedWritesTest, TypedFormulasReachSpreadsheetsAsText) {
    env->sql(R"SQL(
UPDATE ELQ_Users SET User_FName = '=HYPERLINK("http://x","y")' WHERE UserName = 'anna';
UPDATE KX_Customers SET Company = '+1+cmd' WHERE CustomerID = 1;
UPDATE KX_Deliverers SET DelivName = '@SUM(1)';
UPDATE KX_Project SET Project_Title = '=1+2' WHERE ProjectID = 1;
UPDATE KX_Phase SET EN = '-3+4' WHERE PhaseID IN (SELECT PhaseID FROM KX_Project_Phase WHERE ProjectID = 1);
UPDATE NURV_TimeTable SET Comments = '=5+6' WHERE ProjectID = 1;
)SQL");
    const struct {
        size_t fileCase;
        std::vector<std::string> typed;
    } checks[] = {
        {0, {"=HYPERLINK(\"http://x\",\"y\")"}},
        {1, {"+1+cmd"}},
        {2, {"@SUM(1)"}},
        {3, {"=1+2", "-3+4", "=5+6"}},
        {5, {"=1+2", "-3+4"}},
        {6, {"-3+4"}},
    };
    for (const auto& check : checks) {
        const FileCase& c = fileCases()[check.fileCase];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c, "").exitCode, 0);
        const std::string file = env->readFile(std::string("excel/") + c.file);
        for (const std::string& typed : check.typed) {
            EXPECT_TRUE(contains(file, "'" + typed)) << typed << "\n" << file;
            EXPECT_FALSE(contains(file, "\t" + typed) || contains(file, "\n" + typed) || file.rfind(typed, 0) == 0)
                << typed << "\n" << file;
        }
    }
}
