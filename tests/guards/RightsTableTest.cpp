// Who may write what, as the programs check it: time and extras only on
// parts the page offers the registered user, prices only for roles 1 and 2
// and the project's leader, leaders only from the offered list, and writes
// only by POST from this site. Every refused row leaves the data as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "Guards.h"
#include "HtmlForms.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kRefusal = "<p class=\"error\">The operation failed.";

class RightsTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("guards_rights", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::string state() { return guardstest::planningState(*env); }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> RightsTable::env;

Fields timeRow(const std::string& project, const std::string& phase, const std::string& part) {
    return {{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"},    {"RegDate", "2026-12-02"},
            {"ProjectID", project}, {"PhaseID", phase}, {"PartID", part},     {"TimeType", "0"},
            {"Hours", "1"},         {"Minutes", "30"},  {"Comments", "rights"}};
}

Fields extra(const std::string& mkey, const std::string& project, const std::string& phase, const std::string& part) {
    return {{"Action", "SaveRow"}, {"Downer", "1"},        {"FrameSet", "KX"}, {"MKey", mkey},
            {"ProjectID", project}, {"PhaseID", phase},    {"PartID", part},   {"Article", "1"},
            {"Deliverer", "1"},     {"Quantity", "5"},     {"Unit", "km"},     {"Price", "3.5"},
            {"RegDate", "2026-12-02"}};
}

Fields head(const std::string& leader) {
    return {{"Action", "saveProject"}, {"ProjectID", "1"},         {"Project_Title", "Warehouse system"},
            {"PLeader", leader},       {"Customer", "1"},          {"StartDate", "2026-09-01"},
            {"ReadyDate", "2027-03-31"}, {"ProjectType", "1"},     {"Status", "2"},
            {"ProjectGroup", "1"},     {"DescLang", "EN"},         {"ResultUnit", "100"},
            {"CostType", "1"},         {"PriceType", "0"}};
}

// The fields with these set: replaced where present, else added (a field
// sent twice with two values is malformed).
Fields with(Fields f, const Fields& more) {
    for (const auto& [name, value] : more) {
        auto it = std::find_if(f.begin(), f.end(), [&](const auto& p) { return p.first == name; });
        if (it != f.end()) it->second = value;
        else f.push_back({name, value});
    }
    return f;
}
}  // namespace

TEST_F(RightsTable, RefusedWritesChangeNothing) {
    std::string anna = env->login("anna", 3), bob = env->login("bob", 3), leader = env->login("leader", 2);
    std::string annaRow = env->value("SELECT RegDate::date || ' ' || DayPos FROM NURV_TimeTable WHERE UserName = 'anna' "
                                     "AND COALESCE(InvoiceStatus, 0) = 0 AND ProjectID = 1 ORDER BY RegDate LIMIT 1");
    ASSERT_FALSE(annaRow.empty());
    std::string oldDate = annaRow.substr(0, 10), oldPos = annaRow.substr(11);
    struct Row {
        const char* what;
        std::string program, cookie;
        Fields fields;
        std::string method = "POST";
        std::map<std::string, std::string> env = {};
    } rows[] = {
        {"time on a part of another's project", "Nurv_Logbook", anna, timeRow("2", "6", "12")},
        {"time on the user's part of a finished project", "Nurv_Logbook", anna, timeRow("5", "3", "5")},
        {"time on a part of the project the user is not in", "Nurv_Logbook", bob, timeRow("1", "3", "5")},
        {"a leader registering for a user not in the part", "Nurv_Logbook", leader,
         with(timeRow("1", "3", "6"), {{"UserName", "anna"}})},
        {"an own row moved to another's part", "Nurv_Logbook", anna,
         with(timeRow("2", "6", "12"), {{"Action", "Update"}, {"OldDate", oldDate}, {"Position", oldPos}})},
        {"an extra on a finished project", "Nurv_GoodsLog", anna, extra("-1", "5", "3", "5")},
        {"an extra on a part the user is not in", "Nurv_GoodsLog", bob, extra("-1", "1", "3", "5")},
        {"an own extra on a finished project changed", "Nurv_GoodsLog", anna, extra("1", "5", "3", "5")},
        {"prices saved by a member", "KX_ProjectCard", anna,
         {{"ProjectID", "1"}, {"Price", "2"}, {"PriceType", "0"}, {"ContractPrice", "1"}, {"NoOfPayments", "9"}}},
        {"a member as the project's leader", "KX_ProjectCard", leader, head("anna")},
        {"an unknown project leader", "KX_ProjectCard", leader, head("nobody")},
        {"a new project with a member as leader", "KX_ProjectCard", leader,
         with(head("bob"), {{"ProjectID", "0"}, {"Project_Title", "Forged"}})},
        {"a time row by GET", "Nurv_Logbook", anna, timeRow("1", "3", "5"), "GET"},
        {"an extra by GET", "Nurv_GoodsLog", anna, extra("-1", "1", "3", "5"), "GET"},
        {"a head save by GET", "KX_ProjectCard", leader, head("leader"), "GET"},
        {"a time row from another site", "Nurv_Logbook", anna, timeRow("1", "3", "5"), "POST",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "https://evil.example"}}},
        {"a time row from another site by its Referer", "Nurv_Logbook", anna, timeRow("1", "3", "5"), "POST",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_REFERER", "http://kx.example.evil.example/kx/"}}},
        {"prices from a page with a null origin", "KX_ProjectCard", leader,
         {{"ProjectID", "1"}, {"Price", "2"}, {"PriceType", "1"}, {"PricePerHour", "1"}}, "POST",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "null"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string before = state();
        CgiRequest r;
        r.method = row.method;
        r.cookie = row.cookie;
        r.env = row.env;
        if (row.method == "GET") {
            r.query = formBody(row.fields);
        } else {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = formBody(row.fields);
        }
        CgiResult out = env->run(row.program, r);
        EXPECT_EQ(state(), before);
        std::string body = out.body();
        size_t refusal = body.find(kRefusal);
        ASSERT_NE(refusal, std::string::npos) << body;
        // Inside the page: after its opening body tag, never before <html>.
        size_t bodyTag = body.find("<body");
        EXPECT_NE(bodyTag, std::string::npos) << body;
        EXPECT_GT(refusal, bodyTag) << body;
    }

    // The same writes where the rules allow them are stored.
    std::string before = state();
    CgiRequest ok;
    ok.method = "POST";
    ok.contentType = "application/x-www-form-urlencoded";
    ok.cookie = anna;
    ok.body = formBody(timeRow("1", "3", "5"));
    ok.env = {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://kx.example"}};
    EXPECT_FALSE(contains(env->run("Nurv_Logbook", ok).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'rights' AND UserName = 'anna'"), "1");
    CgiResult r = env->post("Nurv_Logbook",
                            formBody(with(timeRow("1", "3", "5"), {{"UserName", "anna"}, {"Comments", "rights 2"}})),
                            leader);
    EXPECT_FALSE(contains(r.body(), kRefusal)) << r.body();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments LIKE 'rights%' AND UserName = 'anna'"), "2");
    // The extra's change carries the stamp and base its page hands the form.
    const std::string extras = env->get("Nurv_GoodsLog", "Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX", anna).body();
    auto attr = [&](const std::string& name) {
        std::smatch m;
        return std::regex_search(extras, m, std::regex("id=\"art5\"[^>]*" + name + "=\"([^\"]*)\""))
                   ? htmlUnescape(m[1].str())
                   : std::string();
    };
    r = env->post("Nurv_GoodsLog",
                  formBody(with(extra("5", "1", "3", "5"),
                                {{"RowStamp", attr("data-stamp")}, {"RowStampBase", attr("data-base")},
                                 {"RegDate", attr("data-date")}, {"Unit", "km"}})),
                  anna);
    EXPECT_FALSE(contains(r.body(), kRefusal)) << r.body();
    EXPECT_EQ(env->value("SELECT Quantity FROM NURV_Extra WHERE MKey = 5"), "5");
    r = env->post("KX_ProjectCard",
                  formBody(with(head("admin"), stampFields(env->get("KX_ProjectCard", "ProjectID=1", leader).body()))),
                  leader);
    EXPECT_FALSE(contains(r.body(), kRefusal)) << r.body();
    EXPECT_EQ(env->value("SELECT ProjectLeader_UserName FROM KX_Project WHERE ProjectID = 1"), "admin");
    EXPECT_NE(state(), before);
}

// The price pages show contract prices, payments and hourly prices only to
// the administrator and the project's leader (project 3 is led by admin; a
// role-2 user who leads another project sees none).
TEST_F(RightsTable, PricePagesOnlyForLeaders) {
    env->sql("UPDATE KX_Project SET ContractPrice = 123456.75, NoOfPayments = 7, PricePerHour = 987.25 "
             "WHERE ProjectID = 3");
    struct Case {
        std::string user;
        int role;
        bool sees;
    } cases[] = {{"anna", 3, false}, {"bob", 3, false}, {"leader", 2, false}, {"admin", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        std::string cookie = env->login(c.user, c.role);
        for (const char* type : {"0", "1"}) {
            std::string body =
                env->get("KX_ProjectCard", std::string("Price=1&ProjectID=3&PriceType=") + type, cookie).body();
            EXPECT_EQ(contains(body, "123456.75") || contains(body, "987.25"), c.sees) << body;
            EXPECT_EQ(contains(body, kRefusal), !c.sees) << body;
        }
    }
}

// The customer projects page: the status choices select what they say and
// the chosen one stays chosen after Show, with the search text.
TEST_F(RightsTable, CustomerProjectsKeepTheChosenStatus) {
    std::string admin = env->login("admin", 1);
    std::string body = env->get("KX_ClientProjects", "CustomerID=2&StatusID=0&SearchText=%3Cb%3E", admin).body();
    EXPECT_TRUE(contains(body, "<option value=\"0\" selected>Inactive</option>")) << body;
    EXPECT_TRUE(contains(body, "<option value=\"2\">Open</option>")) << body;
    EXPECT_TRUE(contains(body, "value=\"&lt;b&gt;\"")) << body;
    EXPECT_FALSE(contains(body, "Not started"));
    body = env->get("KX_ClientProjects", "CustomerID=2", admin).body();
    EXPECT_TRUE(contains(body, "<option value=\"2\" selected>Open</option>")) << body;
}
