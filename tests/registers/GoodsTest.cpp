// Articles and services: new articles with names in every language, saves
// that keep the names, names per language in one statement, delete
// refusals, rights and the search.
#include <regex>

#include "RegistersFixture.h"

using namespace kxtest;
using namespace registerstest;

namespace {

class GoodsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("registers_goods", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    // A save of a stored article is made from its page as it stands.
    CgiResult goods(const Fields& f, const std::string& cookie) {
        const std::string action = fieldOf(f, "Action"), id = fieldOf(f, "ArtID");
        std::string page;
        if (action == "saveArticle" && isStoredKey(id)) page = "Action=GetArticle&ArtID=" + id;
        if (action == "updateLanguages" && isStoredKey(id)) page = "Action=loadLanguages&ArtID=" + id;
        return env->post("KX_Set_Goods", formBody(fromPage(*env, "KX_Set_Goods", page, f, cookie)), cookie);
    }
    std::string value(const std::string& q) { return row(*env, q); }
    static Fields article(const std::string& id, const std::string& name) {
        return {{"Action", "saveArticle"}, {"ArtID", id},        {"ArticleName", name}, {"ArtNumber", "N-1"},
                {"ArtGroup", "GRP"},       {"Account_Code", "3001"}, {"Unit", "pcs"},   {"Art_Price", "12.345"},
                {"DelivID", "1"},          {"OnSalary", "1"},    {"SalaryType", "0"}};
    }
};
std::unique_ptr<TestEnv> GoodsTest::env;

TEST_F(GoodsTest, NewArticlesTakeTheirNameInEveryLanguage) {
    std::string leader = env->login("leader");
    // An inactive language column gets the name too.
    env->sql("UPDATE ELQ_Languages SET Is_Active = 0 WHERE LanguageID = 'SE';"
             "CREATE TABLE kx_saved_articles AS SELECT * FROM KX_ArticlesAndServices;"
             "DELETE FROM KX_ArticlesAndServices;");
    CgiResult r = goods(article("0", "O'Brien's <kit>"), leader);
    EXPECT_TRUE(contains(r.body(), "name=\"ArtID\" value=\"1\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "O&#39;Brien&#39;s &lt;kit&gt;"));
    EXPECT_EQ(value("SELECT concat_ws('/', ArtID, EN, SE, ArtNumber, ArtGroup, Account_Code, Unit, Art_Price, DelivID, "
                    "OnSalary, SalaryType) FROM KX_ArticlesAndServices"),
              "1/O'Brien's <kit>/O'Brien's <kit>/N-1/GRP/3001/pcs/12.35/1/1/0");
    // SalaryType 0 prints nothing.
    EXPECT_TRUE(contains(r.body(), "name=\"SalaryType\" value=\"\""));

    // A save of an existing article keeps its names.
    goods(with(article("1", "Other name"), "Unit", "box"), leader);
    EXPECT_EQ(value("SELECT EN || '/' || Unit FROM KX_ArticlesAndServices WHERE ArtID = 1"), "O'Brien's <kit>/box");
    env->sql("UPDATE ELQ_Languages SET Is_Active = 1 WHERE LanguageID = 'SE';"
             "DELETE FROM KX_ArticlesAndServices; INSERT INTO KX_ArticlesAndServices SELECT * FROM kx_saved_articles;");
}

TEST_F(GoodsTest, NamesPerLanguageAreStoredTogetherOrNotAtAll) {
    std::string leader = env->login("leader");
    CgiResult r = goods({{"Action", "updateLanguages"}, {"ArtID", "3"}, {"LanguageID", "EN"}, {"LanguageID", "SE"},
                         {"LanguageID", "EN; DROP TABLE KX_Users"}, {"ArticleName#EN", "Binding"},
                         {"ArticleName#SE", "Bindning"}},
                        leader);
    EXPECT_EQ(value("SELECT EN || '/' || SE FROM KX_ArticlesAndServices WHERE ArtID = 3"), "Binding/Bindning");
    EXPECT_TRUE(contains(r.body(), "name=\"ArticleName#SE\" value=\"Bindning\"")) << r.body();

    env->sql("CREATE FUNCTION kx_test_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused by test'; END "
             "$$ LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_fail BEFORE UPDATE ON KX_ArticlesAndServices FOR EACH ROW "
             "WHEN (NEW.SE = 'Fel') EXECUTE FUNCTION kx_test_fail();");
    r = goods({{"Action", "updateLanguages"}, {"ArtID", "3"}, {"LanguageID", "EN"}, {"LanguageID", "SE"},
               {"ArticleName#EN", "Wrong"}, {"ArticleName#SE", "Fel"}},
              leader);
    EXPECT_TRUE(contains(r.body(), kRefused));
    EXPECT_EQ(value("SELECT EN || '/' || SE FROM KX_ArticlesAndServices WHERE ArtID = 3"), "Binding/Bindning");
    // A failing new article leaves no row.
    r = goods(article("0", "Fel"), leader);
    EXPECT_TRUE(contains(r.body(), kRefused));
    EXPECT_TRUE(contains(r.body(), "name=\"ArtID\" value=\"0\""));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ArticlesAndServices"), "5");
    env->sql("DROP TRIGGER kx_fail ON KX_ArticlesAndServices;");
}

TEST_F(GoodsTest, DeletesAndRights) {
    std::string leader = env->login("leader");
    // Article 2 is used by extras; article 9 is not.
    env->sql("INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, DelivID) VALUES (9, 'Spare', 'Reserv', 1)");
    CgiResult r = goods({{"Action", "deleteArticle"}, {"ArtID", "2"}}, leader);
    EXPECT_TRUE(contains(r.body(), "Registered extras use the article")) << r.body();
    EXPECT_TRUE(contains(goods({{"Action", "deleteArticle"}, {"ArtID", "0"}}, leader).body(), kRefused));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ArticlesAndServices WHERE ArtID IN (0, 2)"), "2");

    std::string anna = env->login("anna");
    std::string before = value("SELECT string_agg(concat_ws('/', ArtID, EN, SE, Unit), ',' ORDER BY ArtID) FROM "
                               "KX_ArticlesAndServices");
    for (const Fields& f : {article("0", "Mine"), article("9", "Mine"), Fields{{"Action", "deleteArticle"}, {"ArtID", "9"}},
                            Fields{{"Action", "updateLanguages"}, {"ArtID", "9"}, {"LanguageID", "EN"},
                                   {"ArticleName#EN", "Mine"}}}) {
        CgiResult r = goods(f, anna);
        EXPECT_TRUE(r.headers().starts_with("Status: 403")) << f[0].second;
        EXPECT_TRUE(contains(r.body(), kRefused)) << f[0].second;
    }
    EXPECT_EQ(value("SELECT string_agg(concat_ws('/', ArtID, EN, SE, Unit), ',' ORDER BY ArtID) FROM "
                    "KX_ArticlesAndServices"),
              before);

    // Members see the search without links and no new-article button.
    std::string page = env->get("KX_Set_Goods", "Action=doSearch", anna).body();
    EXPECT_TRUE(contains(page, "<td>Hotel night&nbsp;</td>")) << page;
    EXPECT_FALSE(contains(page, "Action=GetArticle"));
    EXPECT_FALSE(contains(env->get("KX_Set_Goods", "Action=loadTop", anna).body(), "New article"));
    page = env->get("KX_Set_Goods", "Action=doSearch&SearchVar=hotel", leader).body();
    EXPECT_TRUE(contains(page, "Action=GetArticle&amp;ArtID=2\">Hotel night</a>")) << page;
    EXPECT_FALSE(contains(page, "Mileage"));
    EXPECT_TRUE(contains(env->get("KX_Set_Goods", "Action=loadTop", leader).body(), "value=\"New article\""));

    r = goods({{"Action", "deleteArticle"}, {"ArtID", "9"}}, leader);
    EXPECT_TRUE(contains(r.body(), "id=\"articles\""));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ArticlesAndServices WHERE ArtID = 9"), "0");
}

TEST_F(GoodsTest, BadArticlesStoreNothingAndKeepWhatWasTyped) {
    std::string leader = env->login("leader");
    const Fields good = with(article("3", "ignored"), "Art_Price", "12,5");
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {with(good, "Art_Price", "abc"), "Price: is not a valid value."},
        {with(good, "Art_Price", "1e308"), "Price: is not a valid value."},
        {with(good, "Art_Price", "inf"), "Price: is not a valid value."},
        {with(good, "Art_Price", "nan"), "Price: is not a valid value."},
        {with(good, "Art_Price", "0x10"), "Price: is not a valid value."},
        {with(good, "Art_Price", "12,5,0"), "Price: is not a valid value."},
        {with(good, "Art_Price", "-1"), "Price: is outside the allowed values."},
        {with(good, "Art_Price", "1000000000"), "Price: is outside the allowed values."},
        {with(good, "Art_Price", " "), "Price: is missing."},
        {without(good, "Art_Price"), "Price: is missing."},
        // The supplier is one the card offers: an existing one above 0.
        {with(good, "DelivID", "999"), "Supplier: is outside the allowed values."},
        {with(good, "DelivID", "0"), "Supplier: is outside the allowed values."},
        {with(good, "DelivID", "1 OR 1=1"), "Supplier: is not a valid value."},
        {with(good, "OnSalary", "2"), "Counts for salary: is outside the allowed values."},
        {with(good, "SalaryType", "-1"), "Salary type: is outside the allowed values."},
        {with(good, "SalaryType", "7.5"), "Salary type: is not a valid value."},
        {with(good, "ArtGroup", "GROUP6"), "Group: is outside the allowed values."},
        {with(good, "Unit", withNul("pc", "s")), "Unit: is not a valid value."},
        {with(good, "ArtID", "x"), "ArtID: is not a valid value."},
        {with(good, "ArtID", "999"), kDeleted},
        {article("0", "  "), "Name: is missing."},
        {article("0", withNul("Kit", "s")), "Name: is not a valid value."},
        {article("0", std::string(151, 'a')), "Name: is outside the allowed values."},
        {{{"Action", "deleteArticle"}, {"ArtID", "999"}}, kNotFound},
        {{{"Action", "deleteArticle"}, {"ArtID", "3x"}}, "ArtID: is not a valid value."},
        {{{"Action", "updateLanguages"}, {"ArtID", "999"}, {"LanguageID", "EN"}, {"ArticleName#EN", "X"}}, kNotFound},
        {{{"Action", "updateLanguages"}, {"ArtID", "3"}, {"LanguageID", "EN"}, {"LanguageID", "SE"},
          {"ArticleName#EN", "X"}, {"ArticleName#SE", " "}},
         "Swedish: is missing."},
    };
    const std::string before = digest(*env, {"KX_ArticlesAndServices"});
    for (const Case& c : cases) {
        CgiResult r = goods(c.fields, leader);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_EQ(digest(*env, {"KX_ArticlesAndServices"}), before) << c.message;
    }
    // The refused card shows what was typed.
    CgiResult r = goods(with(with(good, "Art_Price", "abc"), "Unit", "l\xE5" "da"), leader);
    EXPECT_TRUE(contains(r.body(), "name=\"Art_Price\" value=\"abc\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"Unit\" value=\"l\xE5" "da\""));

    // A decimal comma; an update leaves what it does not send; a blank
    // salary type is 0 (the card shows 0 as blank).
    goods({{"Action", "saveArticle"}, {"ArtID", "3"}, {"Art_Price", "12,5"}}, leader);
    EXPECT_EQ(value("SELECT concat_ws('/', Art_Price, ArtNumber, ArtGroup, Unit, DelivID) FROM "
                    "KX_ArticlesAndServices WHERE ArtID = 3"),
              "12.5/O-300/OFF/pcs/1");
    goods({{"Action", "saveArticle"}, {"ArtID", "1"}, {"Art_Price", "3,50"}, {"SalaryType", ""}}, leader);
    EXPECT_EQ(value("SELECT Art_Price || '/' || OnSalary || '/' || SalaryType FROM KX_ArticlesAndServices "
                    "WHERE ArtID = 1"),
              "3.5/1/0");

    // A new article with a Swedish name; its second submit makes no second row.
    const std::string count = value("SELECT COUNT(*) FROM KX_ArticlesAndServices");
    const Fields fresh = with(article("0", kAgren), "Art_Price", "1500,75");
    r = goods(fresh, leader);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(value("SELECT concat_ws('/', EN, SE, Art_Price) FROM KX_ArticlesAndServices WHERE ArtID = "
                    "(SELECT MAX(ArtID) FROM KX_ArticlesAndServices)"),
              "\u00C5gren & S\u00F6ner Bygg AB/\u00C5gren & S\u00F6ner Bygg AB/1500.75");
    r = goods(fresh, leader);
    EXPECT_TRUE(contains(r.body(), "An article with this name already exists. Nothing was saved.")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"ArticleName\" value=\"\xC5gren &amp; S\xF6ner Bygg AB\""));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ArticlesAndServices"), std::to_string(std::stoi(count) + 1));
}

}  // namespace

// Two tabs of an article's names, and the card beside them: the second names
// save is refused, stores nothing, shows the stored name beside the typed
// one and carries the names' stamp now (saving it again stores it); a card
// save in between refuses neither.
TEST_F(GoodsTest, TheSecondOfTwoTabsOfTheNamesIsRefusedUntilSavedAgain) {
    std::string leader = env->login("leader");
    auto stampOf = [](const std::string& page) {
        std::smatch m;
        return std::regex_search(page, m, std::regex("name=\"RowStamp\" value=\"([0-9a-f]+)\"")) ? m[1].str()
                                                                                                 : std::string();
    };
    auto names = [&](const std::string& en, const std::string& stamp) {
        return goods({{"Action", "updateLanguages"}, {"ArtID", "4"}, {"LanguageID", "EN"}, {"ArticleName#EN", en},
                      {"RowStamp", stamp}},
                     leader)
            .body();
    };
    const std::string en = "SELECT EN FROM KX_ArticlesAndServices WHERE ArtID = 4";
    std::string tabA = stampOf(env->get("KX_Set_Goods", "Action=loadLanguages&ArtID=4", leader).body());
    std::string tabB = stampOf(env->get("KX_Set_Goods", "Action=loadLanguages&ArtID=4", leader).body());
    std::string cardTab = stampOf(env->get("KX_Set_Goods", "Action=GetArticle&ArtID=4", leader).body());
    ASSERT_FALSE(tabA.empty());
    ASSERT_EQ(tabA, tabB);

    std::string a = names("First name", tabA);
    EXPECT_FALSE(contains(a, "Someone else changed this item after you opened it, and changed")) << a;
    EXPECT_EQ(value(en), "First name");
    // The card opened before the names were saved still saves.
    std::string card = goods({{"Action", "saveArticle"}, {"ArtID", "4"}, {"Art_Price", "7"}, {"Unit", "box"},
                              {"RowStamp", cardTab}},
                             leader)
                           .body();
    EXPECT_FALSE(contains(card, "Someone else changed this item after you opened it, and changed")) << card;
    EXPECT_EQ(value("SELECT Unit FROM KX_ArticlesAndServices WHERE ArtID = 4"), "box");

    std::string b = names("Second name", tabB);
    EXPECT_TRUE(contains(b, "Someone else changed this item after you opened it, and changed")) << b;
    EXPECT_TRUE(contains(b, "<td>First name</td><td>Second name</td>")) << b;
    EXPECT_TRUE(contains(b, "name=\"ArticleName#EN\" value=\"Second name\"")) << b;
    EXPECT_EQ(value(en), "First name");
    std::string current = stampOf(b);
    EXPECT_EQ(current, stampOf(a));

    std::string again = names("Second name", current);
    EXPECT_FALSE(contains(again, "Someone else changed this item after you opened it, and changed")) << again;
    EXPECT_EQ(value(en), "Second name");
}
