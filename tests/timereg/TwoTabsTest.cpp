// Two or three tabs on one day's time rows and on one part's extras, run
// through the real pages: each save names its row by key and carries the
// stamp and the values its page loaded, so a save from an older tab stores
// what its user changed and keeps what the other tabs changed; only a field
// both changed is refused, and the refusal's form saved as it stands keeps
// the other tab's change. A deleted row's key is never given to a new row,
// so an older tab's save or delete of it never reaches another row.
#include <gtest/gtest.h>

#include <regex>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kChanged = "Someone else changed this item after you opened it, and changed some of the fields";
const std::string kMerged = "Saved. Someone else changed this item after you opened it";
const std::string kDeleted = "This row was deleted since your page was loaded.";
const std::string kAskedToDelete = "You asked to delete this item";

// The value of attribute attr of the element whose id is id.
std::string attrOf(const std::string& body, const std::string& id, const std::string& attr) {
    std::smatch m;
    std::regex re("id=\"" + id + "\"[^>]*" + attr + "=\"([^\"]*)\"");
    return std::regex_search(body, m, re) ? htmlUnescape(m[1].str()) : "";
}

// The text of the element whose id is id.
std::string textOf(const std::string& body, const std::string& id) {
    std::smatch m;
    std::regex re("id=\"" + id + "\"[^>]*>([^<]*)<");
    return std::regex_search(body, m, re) ? htmlUnescape(m[1].str()) : "";
}

// The fields of a refusal page's StaleForm as it stands, empty when there is none.
Fields staleForm(const std::string& body) {
    for (const kxtest::HtmlForm& form : kxtest::parseForms(body))
        if (form.name == "StaleForm") return Fields(form.fields.begin(), form.fields.end());
    return {};
}

std::string fieldOf(const Fields& f, const std::string& name) {
    for (const auto& [n, v] : f)
        if (n == name) return v;
    return "";
}

Fields with(Fields f, const Fields& set) {
    for (const auto& [k, v] : set) {
        bool found = false;
        for (auto& e : f)
            if (e.first == k) e.second = v, found = true;
        if (!found) f.push_back({k, v});
    }
    return f;
}

// The rows of the refusal's table of stored beside typed values.
int staleLines(const std::string& body) {
    size_t at = body.find("<table class=\"stale\">");
    if (at == std::string::npos) return 0;
    size_t end = body.find("</table>", at);
    int rows = -1;  // its heading
    for (size_t p = body.find("<tr>", at); p != std::string::npos && p < end; p = body.find("<tr>", p + 1)) ++rows;
    return rows;
}

class TwoTabsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("timereg_twotabs", true);
        env->writeConfig();
        anna = env->login("anna", 3);
    }
    static void TearDownTestSuite() { env.reset(); }

    // anna's rows 1 and 2 of date, 2:00 each, commented "row 1" and "row 2",
    // on her parts of 2026-12-14; no position of the day was given before.
    static void twoRows(const std::string& date) {
        env->sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, "
                 "TimeTypeID, Comments, LastEdited, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, ExportStatus) "
                 "SELECT UserName, '" + date + "', DayPos, 120, ProjectID, PhaseID, PartID, TimeTypeID, 'row ' || DayPos, "
                 "LastEdited, 0, 0, 0, 0 FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '2026-12-14' "
                 "AND DayPos IN (1, 2)");
    }
    static std::string rowsPage(const std::string& date) {
        return env->get("Nurv_Logbook", "Registered=1&FrameSet=KX&RegDate=" + date, anna).body();
    }
    // The choice frame's form as a tab's rows page hands it a row (its
    // script), with the fields set.
    static Fields editForm(const std::string& tab, const std::string& date, const std::string& pos) {
        const std::string row = "row" + pos;
        return {{"Action", "Update"},
                {"Registered", "1"},
                {"ReloadMain", "1"},
                {"FrameSet", "KX"},
                {"OldDate", date},
                {"Position", pos},
                {"RowStamp", attrOf(tab, row, "data-stamp")},
                {"RowStampBase", attrOf(tab, row, "data-base")},
                {"UserName", ""},
                {"RegDate", date},
                {"Customer", "0"},
                {"ProjectID", attrOf(tab, row, "data-project")},
                {"PhaseID", attrOf(tab, row, "data-phase")},
                {"PartID", attrOf(tab, row, "data-part")},
                {"TimeType", attrOf(tab, row, "data-timetype")},
                {"Hours", attrOf(tab, row, "data-hours")},
                {"Minutes", attrOf(tab, row, "data-minutes")},
                {"Comments", textOf(tab, "comment" + pos)}};
    }
    static CgiResult update(const std::string& tab, const std::string& date, const std::string& pos, const Fields& set) {
        return env->post("Nurv_Logbook", formBody(with(editForm(tab, date, pos), set)), anna);
    }
    // The rows page's delete form as its script fills it.
    static CgiResult remove(const std::string& tab, const std::string& date, const std::string& pos) {
        return env->post("Nurv_Logbook",
                         formBody({{"Action", "Delete"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", date},
                                   {"RegDate", date}, {"Position", pos},
                                   {"RowStamp", attrOf(tab, "row" + pos, "data-stamp")},
                                   {"ProjectID", attrOf(tab, "row" + pos, "data-project")}, {"UserName", ""}}),
                         anna);
    }
    static std::string row(const std::string& date, const std::string& pos) {
        return env->value("SELECT RegTime || ';' || COALESCE(Comments, '') FROM NURV_TimeTable WHERE UserName = 'anna' "
                          "AND RegDate = '" + date + "' AND DayPos = " + pos);
    }
    static std::string day(const std::string& date) {
        return env->value("SELECT string_agg(DayPos || ':' || RegTime || ';' || COALESCE(Comments, ''), ' ' ORDER BY "
                          "DayPos) FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '" + date + "'");
    }

    // The extras window's entry form as its script loads an extra of a tab.
    static Fields extraForm(const std::string& tab, const std::string& mkey) {
        const std::string id = "art" + mkey;
        return {{"Downer", "1"},
                {"Action", "SaveRow"},
                {"MKey", mkey},
                {"RowStamp", attrOf(tab, id, "data-stamp")},
                {"RowStampBase", attrOf(tab, id, "data-base")},
                {"ProjectID", "1"},
                {"PhaseID", "3"},
                {"PartID", "5"},
                {"UserName", "anna"},
                {"FrameSet", "KX"},
                {"RegDate", attrOf(tab, id, "data-date")},
                {"Month", "0"},
                {"Deliverer", attrOf(tab, id, "data-deliverer")},
                {"Article", attrOf(tab, id, "data-article")},
                {"OtherArticle", attrOf(tab, id, "data-article") == "0" ? textOf(tab, "text" + mkey) : ""},
                {"Quantity", attrOf(tab, id, "data-quantity")},
                {"Unit", textOf(tab, "unit" + mkey)},
                {"Price", attrOf(tab, id, "data-price")},
                {"Cost", ""}};
    }
    static std::string extrasPage() {
        return env->get("Nurv_GoodsLog", "Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX", anna).body();
    }
    static CgiResult saveExtra(const std::string& tab, const std::string& mkey, const Fields& set) {
        return env->post("Nurv_GoodsLog", formBody(with(extraForm(tab, mkey), set)), anna);
    }
    static CgiResult deleteExtra(const std::string& tab, const std::string& mkey) {
        return saveExtra(tab, mkey, {{"Action", "DeleteRow"}});
    }
    static std::string extra(const std::string& mkey) {
        return env->value("SELECT Quantity || ';' || Price || ';' || Article FROM NURV_Extra WHERE MKey = " + mkey);
    }

    static std::unique_ptr<TestEnv> env;
    static std::string anna;
};
std::unique_ptr<TestEnv> TwoTabsTest::env;
std::string TwoTabsTest::anna;
}  // namespace

// anna's row of 2:00: tab 1 sets 2:45, tab 2 (loaded before) only the
// comment: both kept. Tab 3, loaded before both, sets 2:15: refused, listing
// just the time; its refusal saved as it stands keeps tab 2's comment. The
// choice frame's form is handed the same.
TEST_F(TwoTabsTest, DayRowsMergeByKeyAndStamp) {
    const std::string date = "2027-03-01";
    twoRows(date);
    const std::string tab1 = rowsPage(date), tab2 = rowsPage(date), tab3 = rowsPage(date);
    ASSERT_FALSE(attrOf(tab1, "row1", "data-base").empty()) << tab1;

    CgiResult r = update(tab1, date, "1", {{"Minutes", "45"}});
    ASSERT_FALSE(contains(r.body(), "class=\"error\"") || contains(r.body(), kMerged)) << r.body();
    r = update(tab2, date, "1", {{"Comments", "comment of tab 2"}});
    EXPECT_FALSE(contains(r.body(), kChanged) || contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), kMerged)) << r.body();
    r = update(tab2, date, "2", {{"Hours", "1"}});
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(day(date), "1:165;comment of tab 2 2:60;row 2");

    r = update(tab3, date, "1", {{"Minutes", "15"}});
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(staleLines(r.body()), 1) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>2.75</td><td>2.25</td>")) << r.body();
    EXPECT_EQ(day(date), "1:165;comment of tab 2 2:60;row 2");
    // The choice frame's form takes what the save would store.
    EXPECT_TRUE(contains(r.body(), "Minutes: \"15\", Comments: \"comment of tab 2\"}}")) << r.body();
    Fields again = staleForm(r.body());
    ASSERT_FALSE(again.empty()) << r.body();
    EXPECT_EQ(fieldOf(again, "Comments"), "comment of tab 2");
    r = env->post("Nurv_Logbook", formBody(again), anna);
    EXPECT_FALSE(contains(r.body(), "class=\"error\"") || contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(day(date), "1:135;comment of tab 2 2:60;row 2");

    // A save without its stamp, or with an empty one, is refused.
    const std::string tab4 = rowsPage(date);
    for (const char* stamp : {"", "x'1"}) {
        Fields f = with(editForm(tab4, date, "1"), {{"RowStamp", stamp}, {"Minutes", "0"}});
        r = env->post("Nurv_Logbook", formBody(f), anna);
        EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    }
    EXPECT_EQ(day(date), "1:135;comment of tab 2 2:60;row 2");
}

// A delete from an older page: of a row changed since, refused with the row
// as stored now (its form deletes it when sent again); of another row,
// exactly that row; of a row gone meanwhile, refused as deleted.
TEST_F(TwoTabsTest, StaleDeletesNameTheirRow) {
    const std::string date = "2027-03-02";
    twoRows(date);
    const std::string tab1 = rowsPage(date), tab2 = rowsPage(date);

    ASSERT_FALSE(contains(update(tab1, date, "1", {{"Comments", "changed in tab 1"}}).body(), "class=\"error\""));
    CgiResult r = remove(tab2, date, "1");
    EXPECT_TRUE(contains(r.body(), kAskedToDelete)) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>changed in tab 1</td></tr>")) << r.body();
    EXPECT_EQ(row(date, "1"), "120;changed in tab 1");
    Fields again = staleForm(r.body());
    ASSERT_FALSE(again.empty()) << r.body();

    r = remove(tab2, date, "2");
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(day(date), "1:120;changed in tab 1");
    r = remove(tab1, date, "2");
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();

    // Without its stamp a delete is refused.
    r = env->post("Nurv_Logbook",
                  formBody({{"Action", "Delete"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", date},
                            {"Position", "1"}}),
                  anna);
    EXPECT_TRUE(contains(r.body(), kAskedToDelete)) << r.body();
    EXPECT_EQ(day(date), "1:120;changed in tab 1");

    // The refusal's form, sent as it stands, deletes the row it showed.
    r = env->post("Nurv_Logbook", formBody(again), anna);
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(day(date), "");
}

// Tab 1 deletes the day's last row; tab 2 adds a row, which takes a new
// position; tab 3, loaded before both, saves and deletes the deleted row:
// both refused as deleted, tab 2's row untouched. The refused save's form
// stores what tab 3 typed as a new row.
TEST_F(TwoTabsTest, FreedDayPositionIsNeverGivenAgain) {
    const std::string date = "2027-03-03";
    twoRows(date);
    const std::string tab3 = rowsPage(date), tab1 = rowsPage(date);
    ASSERT_FALSE(contains(remove(tab1, date, "2").body(), "class=\"error\""));
    Fields add = with(editForm(tab1, date, "1"), {{"Action", "Insert"}, {"OldDate", ""}, {"Position", ""},
                                                  {"RowStamp", ""}, {"RowStampBase", ""},
                                                  {"Comments", "added in tab 2"}});
    CgiResult r = env->post("Nurv_Logbook", formBody(add), anna);
    ASSERT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    const std::string added = env->value("SELECT DayPos FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '" +
                                         date + "' AND Comments = 'added in tab 2'");
    ASSERT_FALSE(added.empty());
    EXPECT_GT(std::stoi(added), 2) << "the new row took the deleted row's position";
    const std::string before = day(date);

    r = update(tab3, date, "2", {{"Hours", "3"}, {"Comments", "typed in tab 3"}});
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>typed in tab 3</td>")) << r.body();
    EXPECT_EQ(day(date), before);
    // The choice frame's form becomes a new row's.
    EXPECT_TRUE(contains(r.body(), "stamp: \"\", base: \"\", values: {")) << r.body();
    Fields asNew = staleForm(r.body());
    EXPECT_EQ(fieldOf(asNew, "Action"), "Insert");

    r = remove(tab3, date, "2");
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();
    EXPECT_EQ(day(date), before);

    r = env->post("Nurv_Logbook", formBody(asNew), anna);
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(env->value("SELECT RegTime FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '" + date +
                         "' AND Comments = 'typed in tab 3' AND DayPos > " + added),
              "180");
    EXPECT_TRUE(contains(day(date), added + ":120;added in tab 2")) << day(date);
}

// Tab A saves an extra's quantity, tab B (loaded before) its price: both
// kept. Tab C, loaded before both, saves another quantity: refused, listing
// the quantity; its refusal saved as it stands keeps B's price. A stale
// delete is refused with the extra as stored now.
TEST_F(TwoTabsTest, ExtrasMergeByKeyAndStamp) {
    env->sql("INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, "
             "Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, ExportStatus) VALUES "
             "(940, 1, 3, 5, 'anna', 0, 0, 'Taxi', 1, 'trip', 10, 10, '2026-12-11', 0, 0, 0, 0)");
    const std::string a = extrasPage(), b = extrasPage(), c = extrasPage();
    ASSERT_FALSE(attrOf(a, "art940", "data-base").empty()) << a;
    CgiResult r = saveExtra(a, "940", {{"Quantity", "3"}});
    ASSERT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    r = saveExtra(b, "940", {{"Price", "75"}});
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_TRUE(contains(r.body(), kMerged)) << r.body();
    EXPECT_EQ(extra("940"), "3;75;Taxi");

    r = saveExtra(c, "940", {{"Quantity", "6"}});
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(staleLines(r.body()), 1) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>3.00</td><td>6.00</td>")) << r.body();
    EXPECT_EQ(extra("940"), "3;75;Taxi");
    // The entry form keeps what the save would store.
    EXPECT_TRUE(contains(r.body(), "Quantity: \"6\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "Price: \"75.00\"")) << r.body();
    Fields again = staleForm(r.body());
    ASSERT_FALSE(again.empty()) << r.body();
    r = env->post("Nurv_GoodsLog", formBody(again), anna);
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(extra("940"), "6;75;Taxi");

    r = deleteExtra(b, "940");
    EXPECT_TRUE(contains(r.body(), kAskedToDelete)) << r.body();
    EXPECT_EQ(extra("940"), "6;75;Taxi");
    // Without its stamp a delete is refused.
    r = env->post("Nurv_GoodsLog",
                  formBody({{"Action", "DeleteRow"}, {"Downer", "1"}, {"ProjectID", "1"}, {"PhaseID", "3"},
                            {"PartID", "5"}, {"FrameSet", "KX"}, {"MKey", "940"}}),
                  anna);
    EXPECT_TRUE(contains(r.body(), kAskedToDelete)) << r.body();
    EXPECT_EQ(extra("940"), "6;75;Taxi");
}

// Tab 1 deletes the table's highest extra; tab 2 adds one, which takes a new
// key; tab 3, loaded before both, saves and deletes the deleted extra: both
// refused as deleted, tab 2's extra untouched; the refused save's entry form
// and refusal form store it as a new extra.
TEST_F(TwoTabsTest, FreedExtraKeyIsNeverGivenAgain) {
    env->sql("INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, "
             "Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, ExportStatus) VALUES "
             "(990, 1, 3, 5, 'anna', 0, 0, 'Hotel', 1, 'night', 90, 90, '2026-12-11', 0, 0, 0, 0), "
             "(991, 1, 3, 5, 'anna', 0, 0, 'Parking', 1, 'day', 20, 20, '2026-12-11', 0, 0, 0, 0)");
    ASSERT_EQ(env->value("SELECT MAX(MKey) FROM NURV_Extra"), "991");
    const std::string tab3 = extrasPage(), tab1 = extrasPage();
    CgiResult r = deleteExtra(tab1, "991");
    ASSERT_FALSE(contains(r.body(), "class=\"error\"") || contains(r.body(), "class=\"stale\"")) << r.body();
    r = saveExtra(tab1, "991", {{"MKey", "-1"}, {"RowStamp", ""}, {"RowStampBase", ""}, {"OtherArticle", "Ferry"},
                                {"Quantity", "2"}});
    ASSERT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    const std::string added = env->value("SELECT MKey FROM NURV_Extra WHERE Article = 'Ferry'");
    ASSERT_FALSE(added.empty());
    EXPECT_GT(std::stoi(added), 991) << "the new extra took the deleted extra's key";

    r = saveExtra(tab3, "991", {{"Quantity", "4"}, {"OtherArticle", "Parking at the customer"}});
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_TRUE(contains(r.body(), "<td>Parking at the customer</td>")) << r.body();
    EXPECT_EQ(extra(added), "2;20;Ferry");
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_Extra WHERE MKey = 991"), "0");
    // The entry form and the refusal's form save it as a new extra.
    EXPECT_TRUE(contains(r.body(), "MKey: \"-1\"")) << r.body();
    Fields asNew = staleForm(r.body());
    EXPECT_EQ(fieldOf(asNew, "MKey"), "-1");

    r = deleteExtra(tab3, "991");
    EXPECT_TRUE(contains(r.body(), kDeleted)) << r.body();
    EXPECT_EQ(extra(added), "2;20;Ferry");

    r = env->post("Nurv_GoodsLog", formBody(asNew), anna);
    EXPECT_FALSE(contains(r.body(), "class=\"error\"")) << r.body();
    EXPECT_EQ(env->value("SELECT Quantity FROM NURV_Extra WHERE Article = 'Parking at the customer' AND MKey > " +
                         added),
              "4");
    EXPECT_EQ(extra(added), "2;20;Ferry");
    EXPECT_EQ(extra("990"), "1;90;Hotel");
}
