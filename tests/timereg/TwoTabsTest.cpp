// Two tabs on one day's time rows and on one part's extras, run through the
// real pages: each save names its row by key and carries the stamp its page
// loaded, so a save from the older tab changes exactly the row it showed, or
// is refused with what is stored now and a form that saves the typed values.
#include <gtest/gtest.h>

#include <regex>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kChanged = "This item was changed by someone else after you opened it.";
const std::string kNotFound = "The item was not found.";

// The value of attribute attr of the element whose id is id.
std::string attrOf(const std::string& body, const std::string& id, const std::string& attr) {
    std::smatch m;
    std::regex re("id=\"" + id + "\"[^>]*" + attr + "=\"([^\"]*)\"");
    return std::regex_search(body, m, re) ? m[1].str() : "";
}

// The fields of a refusal page's StaleForm as it stands, empty when there is none.
Fields staleForm(const std::string& body) {
    for (const kxtest::HtmlForm& form : kxtest::parseForms(body))
        if (form.name == "StaleForm") return Fields(form.fields.begin(), form.fields.end());
    return {};
}

class TwoTabsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("timereg_twotabs", true);
        env->writeConfig();
        anna = env->login("anna", 3);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::string rowsPage(const std::string& date) {
        return env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=" + date, anna).body();
    }
    // A save from the choice frame, with the key and stamp of the row that
    // a rows page (tab) handed it.
    static CgiResult update(const std::string& tab, const std::string& date, const std::string& pos, Fields more) {
        Fields f = {{"Action", "Update"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", date},
                    {"Position", pos},    {"RowStamp", attrOf(tab, "row" + pos, "data-stamp")}};
        f.insert(f.end(), more.begin(), more.end());
        return env->post("Nurv_Logbook", formBody(f), anna);
    }
    static CgiResult remove(const std::string& tab, const std::string& date, const std::string& pos) {
        return env->post("Nurv_Logbook",
                         formBody({{"Action", "Delete"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", date},
                                   {"RegDate", date}, {"Position", pos},
                                   {"RowStamp", attrOf(tab, "row" + pos, "data-stamp")}}),
                         anna);
    }
    static std::string row(const std::string& date, const std::string& pos) {
        return env->value("SELECT RegTime || ';' || COALESCE(Comments, '') FROM NURV_TimeTable WHERE UserName = 'anna' "
                          "AND RegDate = '" + date + "' AND DayPos = " + pos);
    }
    static std::string count(const std::string& date) {
        return env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '" + date + "'");
    }

    static std::unique_ptr<TestEnv> env;
    static std::string anna;
};
std::unique_ptr<TestEnv> TwoTabsTest::env;
std::string TwoTabsTest::anna;
}  // namespace

// Tab 1 changes row 1; tab 2, loaded before, changes row 2: both stored, no
// row doubled or lost. Tab 2 then saving row 1 as it loaded it is refused
// with the row as stored now; the refusal page's form saves what was typed.
TEST_F(TwoTabsTest, DayRowsChangeByKeyAndStamp) {
    const std::string date = "2026-12-14";
    const std::string rows = count(date);
    ASSERT_GE(std::stoi(rows), 2);
    const std::string tab1 = rowsPage(date), tab2 = rowsPage(date);
    ASSERT_FALSE(attrOf(tab1, "row1", "data-stamp").empty()) << tab1;

    CgiResult r = update(tab1, date, "1", {{"Hours", "4"}, {"Minutes", "0"}, {"Comments", "Bug fixes"}});
    ASSERT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    r = update(tab2, date, "2", {{"Hours", "1"}, {"Minutes", "0"}, {"Comments", "Status report"}});
    ASSERT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(row(date, "1"), "240;Bug fixes");
    EXPECT_EQ(row(date, "2"), "60;Status report");
    EXPECT_EQ(count(date), rows);

    // The same row from the older tab: refused, tab 1's change kept, the
    // stored time beside the typed one.
    r = update(tab2, date, "1", {{"Hours", "2"}, {"Minutes", "30"}, {"Comments", "typed in tab 2"}});
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>4.00</td><td>2.50</td>")) << r.body();
    EXPECT_EQ(row(date, "1"), "240;Bug fixes");
    // The choice frame's form is given the current stamp too.
    EXPECT_TRUE(contains(r.body(), "var staleRow = {date: \"" + date + "\", position: 1, stamp: \"")) << r.body();
    Fields again = staleForm(r.body());
    ASSERT_FALSE(again.empty()) << r.body();
    r = env->post("Nurv_Logbook", formBody(again), anna);
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(row(date, "1"), "150;typed in tab 2");
    EXPECT_EQ(count(date), rows);
}

// A delete from an older page: of a row changed since, refused (its form
// deletes it when sent again); of another row, exactly that row; of a row
// gone meanwhile, not found.
TEST_F(TwoTabsTest, StaleDeletesNameTheirRow) {
    const std::string date = "2026-12-11";
    const int rows = std::stoi(count(date));
    ASSERT_GE(rows, 2);
    const std::string tab1 = rowsPage(date), tab2 = rowsPage(date);
    const std::string second = row(date, "2");

    ASSERT_FALSE(contains(update(tab1, date, "1", {{"Comments", "changed in tab 1"}}).body(), "class=\"error\""));
    CgiResult r = remove(tab2, date, "1");
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(row(date, "1").substr(row(date, "1").find(';')), ";changed in tab 1");
    Fields again = staleForm(r.body());
    ASSERT_FALSE(again.empty()) << r.body();

    // Another row of the day from the same old page: deleted, and only it.
    r = remove(tab2, date, "2");
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(row(date, "2"), "");
    EXPECT_NE(row(date, "1"), "");
    EXPECT_EQ(std::stoi(count(date)), rows - 1);
    r = remove(tab1, date, "2");
    EXPECT_TRUE(contains(r.body(), kNotFound)) << r.body();

    // The refusal's form, sent as it stands, deletes the row it showed.
    r = env->post("Nurv_Logbook", formBody(again), anna);
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(row(date, "1"), "");
    EXPECT_EQ(std::stoi(count(date)), rows - 2);
}

// Two sessions on one extra: A saves quantity 3, B (loaded before) saves
// price 75: refused with the stored quantity beside the typed one; the
// refusal page's form stores B's values. Another extra of the part saves
// from the older page.
TEST_F(TwoTabsTest, ExtrasChangeByKeyAndStamp) {
    const std::string page = "Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX";
    const std::string a = env->get("Nurv_GoodsLog", page, anna).body(), b = env->get("Nurv_GoodsLog", page, anna).body();
    auto save = [&](const std::string& tab, const std::string& mkey, Fields set) {
        Fields f = {{"Action", "SaveRow"}, {"Downer", "1"},   {"ProjectID", "1"}, {"PhaseID", "3"},
                    {"PartID", "5"},       {"UserName", ""},  {"FrameSet", "KX"}, {"MKey", mkey},
                    {"RowStamp", attrOf(tab, "art" + mkey, "data-stamp")},
                    {"RegDate", attrOf(tab, "art" + mkey, "data-date")},
                    {"Deliverer", attrOf(tab, "art" + mkey, "data-deliverer")},
                    {"Article", attrOf(tab, "art" + mkey, "data-article")},
                    {"Quantity", attrOf(tab, "art" + mkey, "data-quantity")},
                    {"Price", attrOf(tab, "art" + mkey, "data-price")},
                    {"OtherArticle", ""}};
        for (auto& [k, v] : set)
            for (auto& e : f)
                if (e.first == k) e.second = v;
        return env->post("Nurv_GoodsLog", formBody(f), anna);
    };
    auto extra = [&](const std::string& mkey) {
        return env->value("SELECT Quantity || ';' || Price FROM NURV_Extra WHERE MKey = " + mkey);
    };
    ASSERT_FALSE(attrOf(a, "art5", "data-stamp").empty()) << a;
    CgiResult r = save(a, "5", {{"Quantity", "3"}});
    ASSERT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    r = save(b, "5", {{"Price", "75"}});
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>3.00</td><td>90.00</td>")) << r.body();
    EXPECT_EQ(extra("5"), "3;3.5");
    // The entry form keeps what was typed, with the current stamp.
    EXPECT_TRUE(contains(r.body(), "Price: \"75\"")) << r.body();
    Fields again = staleForm(r.body());
    ASSERT_FALSE(again.empty()) << r.body();
    r = env->post("Nurv_GoodsLog", formBody(again), anna);
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(extra("5"), "90;75");

    // Another extra from the older page saves; a stale delete is refused.
    r = save(b, "7", {{"Price", "400"}, {"OtherArticle", "Taxi to the customer"}});
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(extra("7"), "1;400");
    r = env->post("Nurv_GoodsLog",
                  formBody({{"Action", "DeleteRow"}, {"Downer", "1"}, {"ProjectID", "1"}, {"PhaseID", "3"},
                            {"PartID", "5"}, {"FrameSet", "KX"}, {"MKey", "5"},
                            {"RowStamp", attrOf(b, "art5", "data-stamp")}}),
                  anna);
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(extra("5"), "90;75");
}
