// Time types and result units.
#include <algorithm>

#include "Settings.h"

using namespace settingstest;

namespace {
class TimeTypesTest : public SettingsTest {
protected:
    // A save of the edit page as it posts a debitable type, with changes.
    Fields timeType(const char* id, const Fields& changes) {
        Fields f = {{"Action", "saveTimeType"}, {"TimeTypeID", id}, {"TypeNumber", "20"}, {"OnSalary", "1"},
                    {"IsDebitable", "1"}, {"CostPercent", "150.00"}, {"CostPerHour", "0.00"},
                    {"PricePercent", "50.00"}, {"PricePerHour", "0.00"}};
        for (const auto& change : changes) {
            auto same = std::find_if(f.begin(), f.end(), [&](const auto& x) { return x.first == change.first; });
            if (same != f.end() && change.first != "LanguageID" && change.first.find('#') == std::string::npos)
                same->second = change.second;
            else
                f.push_back(change);
        }
        return f;
    }
};
}  // namespace

TEST_F(TimeTypesTest, NewAndChangedTimeTypes) {
    // Types 0 to 5, highest OrderBy 6: the new one gets 6 and 7, its name in
    // every language, then the posted languages' names and the figures.
    std::string body = firm(timeType("-1", {{"TypeNumber", "70"}, {"PricePercent", "125,5"},
                                            {"TimeName#EN", "Weekend <work>"}, {"LanguageID", "EN"},
                                            {"LanguageID", "EN"}, {"TimeName#EN", "Weekend <work>"}}));
    EXPECT_EQ(value("SELECT concat_ws('/', TimeTypeID, OrderBy, EN, SE, TypeNumber, IsDebitable, OnSalary, "
                    "PricePercent) FROM KX_TimeTypes WHERE TimeTypeID = 6"),
              "6/7/Weekend <work>/Weekend <work>/70/1/1/125.5");
    EXPECT_TRUE(contains(body, "name=\"TimeTypeID\" value=\"6\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"TimeName#EN\" value=\"Weekend &lt;work&gt;\""));
    EXPECT_TRUE(contains(body, "onClick=\"deleteTimeType()\""));
    EXPECT_TRUE(contains(body, "name=\"PricePercent\" value=\"125.50\""));  // the debitable part

    // A change: names in two languages, a tick left out is 0.
    firm(timeType("6", {{"LanguageID", "EN"}, {"TimeName#EN", "Weekend \xE9t\xE9"}, {"LanguageID", "SE"},
                        {"TimeName#SE", "Helg \xE5\xE4\xF6"}, {"IsDebitable", ""}}));
    EXPECT_EQ(value("SELECT concat_ws('/', EN, SE, IsDebitable) FROM KX_TimeTypes WHERE TimeTypeID = 6"),
              "Weekend \xC3\xA9t\xC3\xA9/Helg \xC3\xA5\xC3\xA4\xC3\xB6/0");

    // A failure leaves no half-made type.
    env->sql("CREATE FUNCTION public.kx_fail() RETURNS trigger LANGUAGE plpgsql AS "
             "$$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
             "CREATE TRIGGER kx_fail BEFORE UPDATE ON KX_TimeTypes FOR EACH ROW EXECUTE FUNCTION kx_fail();");
    body = firm(timeType("-1", {{"TimeName#EN", "Half"}}));
    EXPECT_TRUE(contains(body, "Nothing was saved"));
    EXPECT_TRUE(contains(body, "name=\"TimeTypeID\" value=\"-1\""));
    EXPECT_TRUE(contains(body, "name=\"TimeName#EN\" value=\"Half\"")) << body;
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_TimeTypes"), "7");
    env->sql("DROP TRIGGER kx_fail ON KX_TimeTypes");

    // The list: in OrderBy order, word 80 for a type that is not debitable.
    firm({{"Action", "saveTimeOrder"}, {"TimeTypeOrder#6", "0"}, {"TimeTypeOrder#0", "1"}});
    body = firm({{"Action", "getTimeTypes"}});
    EXPECT_LT(body.find("editTimeType(6)"), body.find("editTimeType(0)")) << body;
    EXPECT_TRUE(contains(body, "editTimeType(2)\">Internal time</a></td>\n<td colspan=\"2\" align=\"right\">"
                               "Not debitable</td>"))
        << body;
}

TEST_F(TimeTypesTest, TimeTypeSavesAreReadStrictly) {
    const std::string before = digest({"KX_TimeTypes"});
    struct Case {
        const char* id;
        Fields changes;
        std::string fault;
    } cases[] = {
        {"-1", {{"TimeName#EN", ""}}, "Names (English): " + kMissing},
        {"-1", {{"TimeName#EN", " "}}, "Names (English): " + kMissing},
        {"-1", {{"TimeName#EN", std::string(51, 'x')}}, "Names (English): " + kOutOfRange},
        {"1", {{"LanguageID", "SE"}, {"TimeName#SE", ""}}, "Names (Swedish): " + kMissing},
        {"1", {{"LanguageID", "SE"}}, "Names (Swedish): " + kMissing},
        {"1", {{"LanguageID", "EN"}, {"TimeName#EN", std::string("Over\0time", 9)}}, "Names (English): " + kMalformed},
        {"1", {{"LanguageID", "XX"}, {"TimeName#XX", "Forged"}}, "LanguageID: " + kOutOfRange},
        {"1", {{"TypeNumber", "abc"}}, "Salary type: " + kMalformed},
        {"1", {{"TypeNumber", "-1"}}, "Salary type: " + kOutOfRange},
        {"1", {{"TypeNumber", ""}}, "Salary type: " + kMissing},
        {"1", {{"CostPercent", "-1"}}, "Cost %: " + kOutOfRange},
        {"1", {{"CostPercent", "1e3"}}, "Cost %: " + kMalformed},
        {"1", {{"PricePercent", "-101"}}, "Price %: " + kOutOfRange},
        {"1", {{"PricePerHour", "1.234"}}, "Price per hour: " + kMalformed},
        {"1", {{"CostPerHour", "nan"}}, "Cost per hour: " + kMalformed},
        {"1", {{"IsDebitable", "2"}}, "Debitable: " + kOutOfRange},
    };
    for (const Case& c : cases) {
        std::string body = firm(timeType(c.id, c.changes));
        EXPECT_TRUE(contains(body, "Nothing was saved. " + c.fault + ".")) << c.fault << body;
        EXPECT_EQ(digest({"KX_TimeTypes"}), before) << c.fault;
        EXPECT_TRUE(contains(body, std::string("name=\"TimeTypeID\" value=\"") + c.id + "\"")) << body;
    }
    // The page keeps what was typed.
    std::string body =
        firm(timeType("1", {{"LanguageID", "EN"}, {"TimeName#EN", "Over <time>"}, {"CostPercent", "x"}}));
    EXPECT_TRUE(contains(body, "name=\"TimeName#EN\" value=\"Over &lt;time&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"CostPercent\" value=\"x\""));

    // An unknown type is not found, and nothing is made of it.
    for (const char* id : {"99", "abc", "-2", ""}) {
        body = firm(timeType(id, {{"LanguageID", "EN"}, {"TimeName#EN", "Ghost"}}));
        EXPECT_TRUE(contains(body, kNotFound)) << id << body;
        body = firm({{"Action", "deleteTimeType"}, {"TimeTypeID", id}});
        EXPECT_TRUE(contains(body, kNotFound)) << id << body;
    }
    body = firm({{"Action", "saveTimeOrder"}, {"TimeTypeOrder#1", "3"}, {"TimeTypeOrder#99", "1"}});
    EXPECT_TRUE(contains(body, kNotFound)) << body;
    // One bad order saves none, and the list keeps the posted orders.
    body = firm({{"Action", "saveTimeOrder"}, {"TimeTypeOrder#1", "3"}, {"TimeTypeOrder#2", "x"}});
    EXPECT_TRUE(contains(body, "Nothing was saved. Order (Internal time): " + kMalformed)) << body;
    EXPECT_TRUE(contains(body, "Name=\"TimeTypeOrder#2\" size=\"1\"  maxlength=\"3\" value=\"x\""));
    body = firm({{"Action", "saveTimeOrder"}, {"TimeTypeOrder#1", "1000"}});
    EXPECT_TRUE(contains(body, "Order (Overtime): " + kOutOfRange)) << body;
    EXPECT_EQ(digest({"KX_TimeTypes"}), before);
}

TEST_F(TimeTypesTest, ASecondSubmitOfANewTypeMakesNoSecondType) {
    const Fields form = {{"LanguageID", "EN"}, {"TimeName#EN", "Standby \xE9t\xE9"}};
    firm(timeType("-1", form));
    const std::string after = digest({"KX_TimeTypes"});
    std::string body = firm(timeType("-1", form));
    EXPECT_TRUE(contains(body, "A time type with that name exists already.")) << body;
    EXPECT_TRUE(contains(body, "name=\"TimeTypeID\" value=\"-1\""));
    EXPECT_EQ(digest({"KX_TimeTypes"}), after);
    // Nor does another case, blanks around, or a rename to a name in use.
    firm(timeType("-1", {{"TimeName#EN", " STANDBY \xC9T\xC9 "}}));
    body = firm(timeType("1", {{"LanguageID", "SE"}, {"TimeName#SE", "normal tid"}}));
    EXPECT_TRUE(contains(body, "A time type with that name exists already.")) << body;
    EXPECT_EQ(digest({"KX_TimeTypes"}), after);
    // Its own name is no conflict.
    body = firm(timeType("1", {{"LanguageID", "EN"}, {"TimeName#EN", "Overtime"}}));
    EXPECT_FALSE(contains(body, "Nothing was saved")) << body;
}

TEST_F(TimeTypesTest, TypesInUseAndTypeZeroStay) {
    // Type 0 has no delete button and is not deleted when asked.
    std::string body = env->get("KX_Set_Firm", "Action=editTimeType&TimeTypeID=0", admin).body();
    EXPECT_FALSE(contains(body, "onClick=\"deleteTimeType()\"")) << body;
    EXPECT_TRUE(contains(body, "<h1>Normal time</h1>"));
    struct Case {
        const char* id;
        const char* message;  // "" when deleted
    } cases[] = {{"0", "The time type cannot be deleted"}, {"1", "The time type cannot be deleted"}, {"5", ""}};
    env->sql("UPDATE NURV_TimeTable SET TimeTypeID = 1 WHERE ctid IN (SELECT ctid FROM NURV_TimeTable LIMIT 1);"
             "DELETE FROM NURV_TimeTable WHERE TimeTypeID IN (0, 5)");
    for (const Case& c : cases) {
        body = firm({{"Action", "deleteTimeType"}, {"TimeTypeID", c.id}});
        std::string left = value(std::string("SELECT COUNT(*) FROM KX_TimeTypes WHERE TimeTypeID = ") + c.id);
        if (*c.message) {
            EXPECT_TRUE(contains(body, c.message)) << c.id;
            EXPECT_EQ(left, "1") << c.id;
        } else {
            EXPECT_EQ(left, "0") << c.id;
        }
    }
    // Members do not delete, and a new type's page starts with word 60.
    body = firm({{"Action", "deleteTimeType"}, {"TimeTypeID", "4"}}, env->login("anna", 3));
    EXPECT_TRUE(contains(body, kRefused));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_TimeTypes WHERE TimeTypeID = 4"), "1");
    body = env->get("KX_Set_Firm", "Action=editTimeType&TimeTypeID=-1", admin).body();
    EXPECT_TRUE(contains(body, "<h1>New time type</h1>")) << body;
    EXPECT_TRUE(contains(body, "name=\"IsDebitable\" value=\"1\" checked"));
}

TEST_F(TimeTypesTest, ResultUnitCodesAreNeverTakenTwiceNorChangedWhileUsed) {
    auto units = [&] {
        return value("SELECT string_agg(concat_ws(':', ResultUnit, EN, SE), ',' ORDER BY ResultUnit) FROM KX_ResultUnit");
    };
    // A new unit: the name in every language, then each posted language.
    std::string body = firm({{"Action", "saveResultUnit"}, {"ResultUnit", "400"}, {"OldUnit", ""},
                             {"ResultUnit#EN", "Sales"}, {"LanguageID", "SE"}, {"ResultUnit#SE", "F\xF6rs\xE4ljning"}});
    EXPECT_EQ(units(), "100:Head office:Huvudkontor,200:Consulting:Konsult,300:Development:Utveckling,"
                       "400:Sales:F\xC3\xB6rs\xC3\xA4ljning");
    EXPECT_TRUE(contains(body, "<h1>Result unit</h1>")) << body;
    const std::string before = units();

    // The page keeps the typed code; the unit it edits stays the stored one.
    struct Case {
        Fields fields;
        const char* message;
        const char* storedCode;
    } cases[] = {
        {{{"ResultUnit", "200"}, {"OldUnit", ""}, {"ResultUnit#EN", "Again"}},
         "exists already",
         ""},                                                               // new, taken code
        {{{"ResultUnit", "201"}, {"OldUnit", "200"}}, "is in use", "200"},  // a unit projects use
        {{{"ResultUnit", "300"}, {"OldUnit", "400"}}, "has that code already", "400"},
    };
    for (const Case& c : cases) {
        Fields f = c.fields;
        f.insert(f.begin(), {"Action", "saveResultUnit"});
        body = firm(f);
        EXPECT_TRUE(contains(body, c.message)) << c.message << body;
        EXPECT_TRUE(contains(body, "name=\"ResultUnit\" value=\"" + f[1].second + "\"")) << body;
        EXPECT_TRUE(contains(body, std::string("name=\"OldUnit\" value=\"") + c.storedCode + "\"")) << body;
    }
    EXPECT_EQ(units(), before);

    // An unused unit is renamed and deleted; a used one is not deleted.
    firm({{"Action", "saveResultUnit"}, {"ResultUnit", "410"}, {"OldUnit", "400"}});
    EXPECT_EQ(value("SELECT EN FROM KX_ResultUnit WHERE ResultUnit = '410'"), "Sales");
    body = firm({{"Action", "deleteResultUnit"}, {"ResultUnit", "200"}});
    EXPECT_TRUE(contains(body, "in use and cannot be deleted"));
    // A use that cannot be counted counts as a use.
    env->sql("ALTER TABLE KX_Billing_Line RENAME TO KX_Billing_Line_gone");
    body = firm({{"Action", "deleteResultUnit"}, {"ResultUnit", "410"}});
    EXPECT_TRUE(contains(body, "Nothing was saved"));
    body = firm({{"Action", "saveResultUnit"}, {"ResultUnit", "420"}, {"OldUnit", "410"}});
    EXPECT_TRUE(contains(body, "Nothing was saved"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ResultUnit WHERE ResultUnit = '410'"), "1");
    env->sql("ALTER TABLE KX_Billing_Line_gone RENAME TO KX_Billing_Line");
    firm({{"Action", "deleteResultUnit"}, {"ResultUnit", "410"}});
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ResultUnit WHERE ResultUnit = '410'"), "0");

    // The list quotes a code for its script string and the page.
    env->sql("INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('a''b<', 'Odd', 'Udda')");
    body = env->get("KX_Set_Firm", "Action=getResultUnits", admin).body();
    EXPECT_TRUE(contains(body, "href=\"javscript:void(0)\" onClick=\"return editResultUnit('a\\&#39;b\\x3C')\">"
                               "a&#39;b&lt;</a>"))
        << body;
}

TEST_F(TimeTypesTest, ResultUnitSavesAreReadStrictly) {
    const std::string before = digest({"KX_ResultUnit"});
    struct Case {
        Fields fields;
        std::string fault;
    } cases[] = {
        {{{"ResultUnit", "400"}, {"OldUnit", ""}, {"ResultUnit#EN", ""}}, "Names (English): " + kMissing},
        {{{"ResultUnit", "400"}, {"OldUnit", ""}}, "Names (English): " + kMissing},
        {{{"ResultUnit", " "}, {"OldUnit", ""}, {"ResultUnit#EN", "Blank"}}, "Code: " + kMissing},
        {{{"ResultUnit", ""}, {"OldUnit", ""}, {"ResultUnit#EN", "Empty"}}, "Code: " + kMissing},
        {{{"ResultUnit", " 400"}, {"OldUnit", ""}, {"ResultUnit#EN", "Padded"}}, "Code: " + kMalformed},
        {{{"ResultUnit", "4\x01"}, {"OldUnit", ""}, {"ResultUnit#EN", "Control"}}, "Code: " + kMalformed},
        {{{"ResultUnit", "123456789"}, {"OldUnit", ""}, {"ResultUnit#EN", "Long"}}, "Code: " + kOutOfRange},
        {{{"ResultUnit", "200"}, {"OldUnit", "200"}, {"LanguageID", "SE"}, {"ResultUnit#SE", " "}},
         "Names (Swedish): " + kMissing},
        {{{"ResultUnit", "200"}, {"OldUnit", "200"}, {"LanguageID", "X'"}}, "LanguageID: " + kOutOfRange},
    };
    for (const Case& c : cases) {
        Fields f = c.fields;
        f.insert(f.begin(), {"Action", "saveResultUnit"});
        std::string body = firm(f);
        EXPECT_TRUE(contains(body, "Nothing was saved. " + c.fault + ".")) << c.fault << body;
        EXPECT_EQ(digest({"KX_ResultUnit"}), before) << c.fault;
    }
    // The typed names stay on the page.
    std::string body = firm({{"Action", "saveResultUnit"}, {"ResultUnit", ""}, {"OldUnit", ""},
                             {"ResultUnit#EN", "F\xF6rs\xE4ljning <b>"}});
    EXPECT_TRUE(contains(body, "name=\"ResultUnit#EN\" value=\"F\xF6rs\xE4ljning &lt;b&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "<h1>New result unit</h1>"));

    // A unit that does not exist is not found: no save makes it, no delete reports success.
    for (const char* code : {"999", "X'", " "}) {
        body =
            firm({{"Action", "saveResultUnit"}, {"ResultUnit", "998"}, {"OldUnit", code}, {"ResultUnit#EN", "Ghost"}});
        EXPECT_TRUE(contains(body, kNotFound)) << code << body;
        body = firm({{"Action", "deleteResultUnit"}, {"ResultUnit", code}});
        EXPECT_TRUE(contains(body, kNotFound)) << code << body;
    }
    EXPECT_EQ(digest({"KX_ResultUnit"}), before);

    // A second submit of the same new unit makes no second one.
    const Fields unit = {
        {"Action", "saveResultUnit"}, {"ResultUnit", "\xC5R"}, {"OldUnit", ""}, {"ResultUnit#EN", "\xC5rsta"}};
    firm(unit);
    body = firm(unit);
    EXPECT_TRUE(contains(body, "A result unit with that code exists already.")) << body;
    EXPECT_EQ(value("SELECT string_agg(concat_ws(':', ResultUnit, EN, SE), ',') FROM KX_ResultUnit "
                    "WHERE ResultUnit LIKE '%R'"),
              "\xC3\x85R:\xC3\x85rsta:\xC3\x85rsta");
}
