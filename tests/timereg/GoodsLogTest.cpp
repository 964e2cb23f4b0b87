// Articles and extras run as the web server runs them: new and changed
// extras with catalogue and free-text articles, the rights on other users'
// and invoiced extras, posted fields read strictly (a bad one stores
// nothing and the form shows again what was sent), second sends, and the
// project report.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

class GoodsLogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("timereg_goodslog", true);
        env->writeFile("tpl/Nurv_Article_Bottom.htm",
                       "<%RegArticles%>|<%NoArticles%>|n=<%NumberOfArticles%>|sum=<%Sum%>|<%UserName%>|<%RegDate%>|"
                       "<%KeptForm%>");
        env->writeFile("tpl/Nurv_Article_Bottom_ex.htm",
                       "[<%LineNo%>,<%MKey%>,<%TheArticleID%>,<%TheDelivererID%>,<%UserName%>,<%TheDeliverer%>,"
                       "<%TheArticle%>,<%ArtDate%>,<%TheUnit%>,<%TheQuantity%>,<%ThePrice%>,<%TotPrice%>,<%TdWidth%>]");
        env->writeFile("tpl/Nurv_Article_Top.htm",
                       "<%ProjectName%>|<%PhaseName%>|<%PartName%>|<%HelpPage%>|<%HelpAnchor%>");
        env->writeFile("tpl/Nurv_Article_Report.htm", "<%Report%>|n=<%NumberOfArticles%>|sum=<%Sum%>");
        env->writeFile("tpl/Nurv_Article_Report_ex1.htm", "{P:<%PhaseName%>}");
        env->writeFile("tpl/Nurv_Article_Report_ex2.htm", "{p:<%PartName%>}");
        env->writeFile("tpl/Nurv_Article_Report_ex3.htm", "(<%LineNo%>:<%MKey%>)");
        env->writeConfig({{"MALLPATH", env->path("tpl/")}});
        anna = env->login("anna", 3);
        bob = env->login("bob", 3);
        leader = env->login("leader", 2);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    // A save or delete on project 3, phase 1, part 1 answered by the list.
    // A change or delete carries the stamp of its extra as loaded now, as the
    // page hands it (none when the key names no extra), unless it names one.
    static CgiResult save(const std::string& cookie, Fields fields, const std::string& part = "1") {
        Fields f = {{"Downer", "1"}, {"ProjectID", "3"}, {"PhaseID", "1"}, {"PartID", part}, {"FrameSet", "KX"}};
        f.insert(f.end(), fields.begin(), fields.end());
        bool stamped = false;
        std::string mkey;
        for (const auto& [n, v] : fields) {
            if (n == "RowStamp") stamped = true;
            if (n == "MKey") mkey = v;
        }
        if (!stamped && std::regex_match(mkey, std::regex("[1-9][0-9]{0,8}"))) {
            const std::string stamp = env->value("SELECT xmin::text FROM NURV_Extra WHERE MKey = " + mkey);
            if (!stamp.empty()) f.push_back({"RowStamp", stamp});
        }
        return env->post("Nurv_GoodsLog", formBody(f), cookie);
    }
    static std::string extra(const std::string& mkey) {
        return env->value("SELECT UserName || ';' || ArtID || ';' || Article || ';' || Quantity || ';' || Unit || ';' || "
                          "Price || ';' || Cost || ';' || RegDate FROM NURV_Extra WHERE MKey = " + mkey);
    }
    static std::unique_ptr<TestEnv> env;
    static std::string anna, bob, leader;
};
std::unique_ptr<TestEnv> GoodsLogTest::env;
std::string GoodsLogTest::anna, GoodsLogTest::bob, GoodsLogTest::leader;

// Today as the program reads it (the local calendar), "YYYY-MM-DD".
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return text;
}
const std::string kRefusal = "<p class=\"error\">The operation failed.";
const std::string kNotSaved = "<p class=\"error\">The extra was not saved. ";
// A key that names no row: the row was deleted since the page was loaded.
const std::string kDeleted = "<p class=\"stale\">This row was deleted since your page was loaded.";

// The fields with these set: replaced where present, else added.
Fields with(Fields f, const Fields& more) {
    for (const auto& [name, value] : more) {
        auto it = std::find_if(f.begin(), f.end(), [&](const auto& p) { return p.first == name; });
        if (it != f.end()) it->second = value;
        else f.push_back({name, value});
    }
    return f;
}
}  // namespace

TEST_F(GoodsLogTest, CatalogueAndFreeTextExtras) {
    // The demo holds extras 1 to 8: new keys go on from 9.
    save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "2"}, {"OtherArticle", "ignored"}, {"Deliverer", "1"},
                {"Quantity", "1.236"}, {"Unit", "night"}, {"Price", "1400"}, {"Cost", "1150"}, {"RegDate", "2027-01-12"}});
    CgiResult r = save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "0"},
                              {"OtherArticle", "Taxi 'airport' <b>"}, {"Deliverer", "0"}, {"Unit", "trip"},
                              {"Price", "420.5"}, {"RegDate", "2027-01-11"}, {"UserName", "anna"}});
    EXPECT_EQ(extra("9"), "anna;2;;1.236;night;1400;1150;2027-01-12");
    EXPECT_EQ(extra("10"), "anna;0;Taxi 'airport' <b>;1;trip;420.5;0;2027-01-11");  // no Quantity: 1
    // The list shows the catalogue's name or the free text, by date; the
    // line number alternates; the sum is quantity times price.
    EXPECT_EQ(r.body(),
              "[1,10,0,0,anna,,Taxi &#39;airport&#39; &lt;b&gt;,2027-01-11,trip,1.00,420.50,420.50, width=170]"
              "[2,9,2,1,anna,Office &amp; Travel Supply AB,Hotel night,2027-01-12,night,1.24,1400.00,1730.40, width=170]"
              "||n=2|sum=2150.90|anna|2027-01-11|null")
        << r.body();

    // A change rounds to two decimals and, without a posted cost, keeps it.
    save(anna, {{"Action", "SaveRow"}, {"MKey", "9"}, {"Article", "2"}, {"Deliverer", "1"}, {"Quantity", "1.236"},
                {"Unit", "night"}, {"Price", "1399.999"}, {"RegDate", "2027-01-13"}});
    EXPECT_EQ(extra("9"), "anna;2;;1.24;night;1400;1150;2027-01-13");

    // Another user's list is empty: NoArticles follows the rows.
    EXPECT_EQ(save(bob, {{"UserName", "bob"}}).body(),
              "|<tr><td>No articles or extras registered.</td></tr>\n|n=0|sum=0.00|bob|" + today() + "|null");
}

TEST_F(GoodsLogTest, OnlyOpenExtrasOfOneselfChange) {
    save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "1"}, {"Deliverer", "1"}, {"Quantity", "10"},
                {"Price", "3.5"}, {"RegDate", "2027-02-01"}});
    std::string key = env->value("SELECT MAX(MKey) FROM NURV_Extra");
    std::string stored = extra(key);

    // A member cannot change or delete another member's extra by its key.
    CgiResult r = save(bob, {{"Action", "SaveRow"}, {"MKey", key}, {"Article", "1"}, {"Deliverer", "1"},
                             {"Quantity", "99"}, {"RegDate", "2027-02-01"}});
    EXPECT_TRUE(contains(r.body(), kRefusal));
    r = save(bob, {{"Action", "DeleteRow"}, {"MKey", key}});
    EXPECT_TRUE(contains(r.body(), kRefusal));
    EXPECT_EQ(extra(key), stored);

    // Nor register one for him: it is written for the member himself (bob
    // now works on the part too, so his own extra is taken).
    env->sql("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName) VALUES (3, 1, 1, 'bob')");
    save(bob, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"UserName", "anna"}, {"Article", "1"}, {"Deliverer", "1"},
               {"RegDate", "2027-02-02"}});
    EXPECT_EQ(env->value("SELECT UserName FROM NURV_Extra WHERE RegDate = '2027-02-02'"), "bob");

    // An extra on an invoice base is not changed, not even by its owner.
    env->sql("UPDATE NURV_Extra SET InvoiceStatus = 1 WHERE MKey = " + key + ";");
    std::string list = save(anna, {{"UserName", "anna"}}).body();
    size_t row = list.find("," + key + ",");
    ASSERT_NE(row, std::string::npos) << list;
    EXPECT_EQ(list.substr(list.find(']', row) - 1, 2), ",]") << list;  // no width: no links
    for (const Fields& f : {Fields{{"Action", "DeleteRow"}, {"MKey", key}},
                            Fields{{"Action", "SaveRow"}, {"MKey", key}, {"Article", "1"}, {"Deliverer", "1"},
                                   {"RegDate", "2027-02-01"}}}) {
        EXPECT_TRUE(contains(save(anna, f).body(), kRefusal));
        EXPECT_EQ(extra(key), stored);
    }

    // A project leader acts for others: he edits an open extra of anna's and
    // registers one for her.
    env->sql("UPDATE NURV_Extra SET InvoiceStatus = 0 WHERE MKey = " + key + ";");
    save(leader, {{"Action", "SaveRow"}, {"MKey", key}, {"Article", "1"}, {"Deliverer", "1"}, {"Quantity", "12"},
                  {"Price", "3.5"}, {"RegDate", "2027-02-01"}});
    EXPECT_EQ(env->value("SELECT Quantity FROM NURV_Extra WHERE MKey = " + key), "12");
    save(leader, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"UserName", "anna"}, {"Article", "3"}, {"Deliverer", "1"},
                  {"RegDate", "2027-02-03"}});
    EXPECT_EQ(env->value("SELECT UserName FROM NURV_Extra WHERE RegDate = '2027-02-03'"), "anna");
    save(anna, {{"Action", "DeleteRow"}, {"MKey", key}});
    EXPECT_EQ(extra(key), "");
}

// An extra is changed or deleted only while its part is still one the page
// offers the extra's user, with the refusal a new extra gets.
TEST_F(GoodsLogTest, ChangesNeedThePartStillOffered) {
    save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "1"}, {"Deliverer", "1"}, {"Quantity", "4"},
                {"Price", "2"}, {"RegDate", "2027-03-01"}});
    const std::string key = env->value("SELECT MAX(MKey) FROM NURV_Extra");
    const std::string stored = extra(key);
    const std::string project = env->value("SELECT State FROM KX_Project WHERE ProjectID = 3");
    struct Case {
        std::string close, open;
    } cases[] = {
        {"UPDATE KX_Project_Phase_Part SET State = 0 WHERE ProjectID = 3 AND PhaseID = 1 AND PartID = 1",
         "UPDATE KX_Project_Phase_Part SET State = 1 WHERE ProjectID = 3 AND PhaseID = 1 AND PartID = 1"},
        {"UPDATE KX_Project SET State = 3 WHERE ProjectID = 3",
         "UPDATE KX_Project SET State = " + project + " WHERE ProjectID = 3"},
        {"UPDATE KX_Project_Phase_Part_Members SET UserName = 'annax' WHERE ProjectID = 3 AND PhaseID = 1 AND "
         "PartID = 1 AND UserName = 'anna'",
         "UPDATE KX_Project_Phase_Part_Members SET UserName = 'anna' WHERE UserName = 'annax'"},
    };
    const Fields del = {{"Action", "DeleteRow"}, {"MKey", key}};
    const Fields upd = {{"Action", "SaveRow"}, {"MKey", key}, {"Article", "1"}, {"Deliverer", "1"},
                        {"Quantity", "9"}, {"RegDate", "2027-03-02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        env->sql(c.close + ";");
        // Also a leader, who may act for the extra's user.
        for (const std::string& who : {anna, leader})
            for (const Fields& f : {del, upd}) {
                EXPECT_TRUE(contains(save(who, f).body(), kRefusal));
                EXPECT_EQ(extra(key), stored);
            }
        env->sql(c.open + ";");
    }
    save(anna, upd);
    EXPECT_EQ(env->value("SELECT Quantity FROM NURV_Extra WHERE MKey = " + key), "9");
    save(anna, del);
    EXPECT_EQ(extra(key), "");
}

TEST_F(GoodsLogTest, PostedDatesIdsAndRegisters) {
    const std::string before = env->value("SELECT COUNT(*) FROM NURV_Extra");
    const Fields extra = {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "1"}, {"Deliverer", "1"}};
    struct Case {
        Fields fields;
        std::string error;
    } cases[] = {
        {with(extra, {{"RegDate", "2027-03-01' OR '1'='1"}}), "Date: is not a valid value."},
        {with(extra, {{"RegDate", "2027-13-01"}}), "Date: is not a valid value."},
        {extra, "Date: is missing."},
        {with(extra, {{"RegDate", "2027-03-01"}, {"Deliverer", "77"}}), "Supplier: is outside the allowed values."},
        {with(extra, {{"RegDate", "2027-03-01"}, {"Article", "77"}}), "Article: is outside the allowed values."},
    };
    for (auto& c : cases) {
        CgiResult r = save(anna, c.fields);
        EXPECT_TRUE(contains(r.body(), kNotSaved + c.error)) << r.body();
    }
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_Extra"), before);

    // Without its part the window answers 400 with a page, and nothing is
    // stored.
    CgiResult r = save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "0"}, {"OtherArticle", "no part"},
                              {"RegDate", "2027-03-02"}},
                       "0");
    EXPECT_TRUE(contains(r.headers(), "Status: 400")) << r.headers();
    EXPECT_TRUE(contains(r.body(), "<html>")) << r.body();
    EXPECT_FALSE(contains(r.body(), "Error in Target"));
    r = env->get("Nurv_GoodsLog", "FrameSet=KX", anna);
    EXPECT_TRUE(contains(r.headers(), "Status: 400")) << r.headers();
    EXPECT_TRUE(contains(r.body(), "<html>")) << r.body();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_Extra WHERE Article = 'no part'"), "0");

    // The top frame names project, phase and part, or says what it missed.
    EXPECT_EQ(env->get("Nurv_GoodsLog", "Upper=1&ProjectID=3&PhaseID=1&PartID=1&FrameSet=KX", anna).body(),
              "HASY-2027-001 Harbour monitoring pre-study|<tr><td valign=\"top\">Phase:</td><td><b>Pre-study</b>&nbsp;"
              "</td></tr>\n|<tr><td valign=\"top\">Part:</td><td><b>Requirements</b>&nbsp;</td></tr>\n|KX_Project|"
              "RegisterMaterial");
    const std::string failed = "The operation failed. Nothing was changed, or the changes were not completed.";
    EXPECT_EQ(env->get("Nurv_GoodsLog", "Upper=1&ProjectID=99&PhaseID=99&PartID=99&FrameSet=SA", anna).body(),
              failed + "|" + failed + "|" + failed + "|Nurv_SA_Register|Material");
}

TEST_F(GoodsLogTest, ReportGroupsByPhaseAndPart) {
    // Project 1 holds demo extras 5 and 7 (part 5), 6 (part 6) and 8 (part 7)
    // of phase 3; one more in phase 1 makes two phase groups.
    env->sql("INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, "
             "Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, ExportStatus) VALUES "
             "(500, 1, 1, 1, 'anna', 0, 0, 'Maps', 2, 'pcs', 50, 40, '2027-01-05', 0, 0, 0, 0);");
    CgiResult r = env->get("Nurv_GoodsLog", "Report=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX", anna);
    EXPECT_EQ(r.body(),
              "{P:Pre-study}{p:Requirements}(1:500)"
              "</table><br><table cellspacing=\"0\" cellpadding=2 border=0 width=\"100%\">\n"
              "{P:Implementation}{p:Programming}(1:5)(2:7){p:Integration}(1:6){p:Documentation}(1:8)"
              "|n=5|sum=16535.00")
        << r.body();
}

TEST_F(GoodsLogTest, EveryPageOpensWithItsTemplates) {
    env->writeConfig();
    for (const char* page : {"Upper=1", "Downer=1", "Report=1", "Other=1"}) {
        CgiResult r = env->get("Nurv_GoodsLog", std::string(page) + "&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX", anna);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(contains(r.body(), "<H5>")) << page << r.body();
        EXPECT_FALSE(contains(r.body(), "Error in")) << page << r.body();
        EXPECT_TRUE(contains(r.body(), "</html>")) << page;
    }
    std::string bottom = env->get("Nurv_GoodsLog", "Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX", anna).body();
    EXPECT_TRUE(contains(bottom, "prod[0] = new Product(1,1,\"Mileage allowance\",\"km\",3.50)\n")) << bottom;
    EXPECT_TRUE(contains(bottom, "onclick=\"return updateArticle(7,0)\">Edit</a>")) << bottom;
    env->writeConfig({{"MALLPATH", env->path("tpl/")}});
}

// Opened from a time row, the window takes the row's day: the frame set
// hands it to both frames and the entry form starts on it. No date, or one
// that is no calendar date, starts on today.
TEST_F(GoodsLogTest, WindowOpensOnTheDayItIsOpenedFor) {
    env->writeConfig();
    struct Case {
        const char* date;
        std::string shown;
    } cases[] = {{"&RegDate=2027-01-12", "2027-01-12"},
                 {"", today()},
                 {"&RegDate=2027-02-30", today()},
                 {"&RegDate=2027-01-12%27%3Balert(1)%2F%2F", today()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const std::string part = "&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX" + std::string(c.date);
        std::string frames = env->get("Nurv_GoodsLog", "Other=1" + part, anna).body();
        EXPECT_TRUE(contains(frames, "&RegDate=" + c.shown + "&FrameSet=KX'")) << frames;
        EXPECT_FALSE(contains(frames, "alert"));
        std::string bottom = env->get("Nurv_GoodsLog", "Downer=1" + part, anna).body();
        EXPECT_TRUE(contains(bottom, "<input type=\"text\" name=\"RegDate\" value=\"" + c.shown + "\"")) << bottom;
    }
    env->writeConfig({{"MALLPATH", env->path("tpl/")}});
}

// Every field of a save is read strictly: one table of bad inputs, each
// answered with the error word and the field; nothing is stored and the
// form shows again what was sent.
TEST_F(GoodsLogTest, BadInputsStoreNothingAndKeepTheForm) {
    save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "1"}, {"Deliverer", "1"}, {"Quantity", "4"},
                {"Unit", "km"}, {"Price", "3.5"}, {"RegDate", "2027-04-01"}});
    const std::string key = env->value("SELECT MAX(MKey) FROM NURV_Extra");
    const Fields extra = {{"Action", "SaveRow"}, {"MKey", "-1"},    {"RegDate", "2027-04-02"}, {"Deliverer", "1"},
                          {"Article", "1"},      {"Quantity", "2"}, {"Unit", "km"},            {"Price", "3,5"},
                          {"Cost", "2,5"}};
    const Fields own = {{"Article", "0"}, {"Deliverer", "0"}};
    const std::string outside = ": is outside the allowed values.", malformed = ": is not a valid value.",
                      missing = ": is missing.";
    struct Case {
        Fields fields;
        std::string answer;
    } cases[] = {
        {with(extra, {{"Quantity", "abc"}}), "Quantity" + malformed},
        {with(extra, {{"Quantity", "1e5"}}), "Quantity" + malformed},
        {with(extra, {{"Quantity", "inf"}}), "Quantity" + malformed},
        {with(extra, {{"Quantity", "nan"}}), "Quantity" + malformed},
        {with(extra, {{"Quantity", "-1"}}), "Quantity" + outside},
        {with(extra, {{"Quantity", "0"}}), "Quantity" + outside},
        {with(extra, {{"Quantity", "1000000"}}), "Quantity" + outside},
        {with(extra, {{"Price", "-5"}}), "Price" + outside},
        {with(extra, {{"Price", "1e309"}}), "Price" + malformed},
        {with(extra, {{"Price", "12.5.0"}}), "Price" + malformed},
        {with(extra, {{"Cost", "0x1A"}}), "Cost" + malformed},
        {with(extra, {{"Unit", "kilometres!"}}), "Unit" + outside},
        {with(extra, own), "Other article" + missing},
        {with(extra, with(own, {{"OtherArticle", "   "}})), "Other article" + missing},
        {with(extra, with(own, {{"OtherArticle", std::string("taxi\0x", 6)}})), "Other article" + malformed},
        {with(extra, with(own, {{"OtherArticle", std::string(101, 'a')}})), "Other article" + outside},
        {with(extra, {{"Article", "4"}, {"Deliverer", "0"}}), "Article" + outside},  // another supplier's
        {with(extra, {{"Article", "-2"}}), "Article" + outside},
        {with(extra, {{"Deliverer", "1'"}}), "Supplier" + malformed},
        {with(extra, {{"RegDate", "2027-02-29"}}), "Date" + malformed},
        {with(extra, {{"MKey", "x"}}), "MKey" + malformed},
        {with(extra, {{"MKey", "0"}}), "MKey" + outside},
        {with(extra, {{"MKey", key}, {"Quantity", "-3"}}), "Quantity" + outside},
    };
    const std::string state = "SELECT md5(string_agg(e::text, '|' ORDER BY e.MKey)) FROM NURV_Extra e";
    const std::string before = env->value(state);
    for (const Case& c : cases) {
        std::string body = save(anna, c.fields).body();
        EXPECT_TRUE(contains(body, kNotSaved + c.answer)) << c.answer << "\n" << body;
        EXPECT_TRUE(contains(body, "|{MKey: \"")) << c.answer << "\n" << body;
    }
    EXPECT_EQ(env->value(state), before);

    // What was sent comes back as a script value that cannot end the script.
    std::string body = save(anna, with(extra, {{"Article", "0"}, {"OtherArticle", "Taxi \"</script><b>\""},
                                               {"Quantity", "abc"}}))
                           .body();
    EXPECT_TRUE(contains(body, "|{MKey: \"-1\", RegDate: \"2027-04-02\", Deliverer: \"1\", Article: \"0\", "
                               "OtherArticle: \"Taxi \\\"\\x3C/script>\\x3Cb>\\\"\", Quantity: \"abc\", Unit: \"km\", "
                               "Price: \"3,5\", Cost: \"2,5\"}"))
        << body;

    // Unknown keys are refused as deleted; a delete of a malformed key is refused.
    EXPECT_TRUE(contains(save(anna, with(extra, {{"MKey", "99999"}})).body(), kDeleted));
    EXPECT_TRUE(contains(save(anna, {{"Action", "DeleteRow"}, {"MKey", "99999"}}).body(), kDeleted));
    EXPECT_TRUE(contains(save(anna, {{"Action", "DeleteRow"}, {"MKey", "9 OR 1=1"}}).body(),
                         kRefusal + " Nothing was changed, or the changes were not completed. MKey: is not a valid value."));
    EXPECT_EQ(env->value(state), before);
}

// Numbers with a decimal comma, names with Windows-1252 letters; a change
// keeps what its page did not send.
TEST_F(GoodsLogTest, GoodInputsAreSaved) {
    save(anna, {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "0"}, {"Deliverer", "0"},
                {"OtherArticle", "Taxi fr\xE5n Malm\xF6 till caf\xE9 \xE4ngen"}, {"Quantity", "2,5"},
                {"Unit", "tur\xE5ttiotv"}, {"Price", "12,50"}, {"Cost", "10,25"}, {"RegDate", "2027-05-03"}});
    const std::string key = env->value("SELECT MKey FROM NURV_Extra WHERE RegDate = '2027-05-03'");
    EXPECT_EQ(extra(key), "anna;0;Taxi fr\xC3\xA5n Malm\xC3\xB6 till caf\xC3\xA9 \xC3\xA4ngen;2.5;tur\xC3\xA5ttiotv;12.5;10.25;"
                          "2027-05-03");
    save(anna, {{"Action", "SaveRow"}, {"MKey", key}, {"Article", "0"}, {"Deliverer", "0"}, {"OtherArticle", "Taxi"},
                {"Quantity", "3"}, {"RegDate", "2027-05-04"}});
    EXPECT_EQ(extra(key), "anna;0;Taxi;3;tur\xC3\xA5ttiotv;12.5;10.25;2027-05-04");
}

// A second send of the same new extra stores it once.
TEST_F(GoodsLogTest, SecondSendOfAnExtraStoresItOnce) {
    const Fields extra = {{"Action", "SaveRow"}, {"MKey", "-1"}, {"Article", "3"}, {"Deliverer", "1"},
                          {"Quantity", "2"},     {"Unit", "pcs"}, {"Price", "250"}, {"RegDate", "2027-05-10"}};
    EXPECT_FALSE(contains(save(anna, extra).body(), "class=\"error\""));
    std::string body = save(anna, extra).body();
    EXPECT_TRUE(contains(body, "<p class=\"error\">The same extra is already registered on this day.")) << body;
    EXPECT_FALSE(contains(save(anna, with(extra, {{"Quantity", "3"}})).body(), "class=\"error\""));
    EXPECT_EQ(env->value("SELECT string_agg(Quantity::text, ',' ORDER BY MKey) FROM NURV_Extra "
                         "WHERE RegDate = '2027-05-10'"),
              "2,3");
}
