// Time types and result units.
#include "Settings.h"

using namespace settingstest;

namespace {
class TimeTypesTest : public SettingsTest {};
}  // namespace

TEST_F(TimeTypesTest, NewAndChangedTimeTypes) {
    // Types 0 to 5, highest OrderBy 6: the new one gets 6 and 7, its name in
    // every language, then the posted languages' names and the figures.
    std::string body = firm({{"Action", "saveTimeType"}, {"TimeTypeID", "-1"}, {"TypeNumber", "70"},
                             {"IsDebitable", "1"}, {"OnSalary", "1"}, {"PricePercent", "125.5"},
                             {"TimeName#EN", "Weekend <work>"}, {"LanguageID", "XX"}, {"LanguageID", "EN"},
                             {"TimeName#EN", "Weekend <work>"}});
    EXPECT_EQ(value("SELECT concat_ws('/', TimeTypeID, OrderBy, EN, SE, TypeNumber, IsDebitable, OnSalary, "
                    "PricePercent) FROM KX_TimeTypes WHERE TimeTypeID = 6"),
              "6/7/Weekend <work>/Weekend <work>/70/1/1/125.5");
    EXPECT_TRUE(contains(body, "name=\"TimeTypeID\" value=\"6\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"TimeName#EN\" value=\"Weekend &lt;work&gt;\""));
    EXPECT_TRUE(contains(body, "onClick=\"deleteTimeType()\""));
    EXPECT_TRUE(contains(body, "name=\"PricePercent\" value=\"125.50\""));  // the debitable part

    // A failure leaves no half-made type.
    env->sql("CREATE FUNCTION public.kx_fail() RETURNS trigger LANGUAGE plpgsql AS "
             "$$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
             "CREATE TRIGGER kx_fail BEFORE UPDATE ON KX_TimeTypes FOR EACH ROW EXECUTE FUNCTION kx_fail();");
    body = firm({{"Action", "saveTimeType"}, {"TimeTypeID", "-1"}, {"TimeName#EN", "Half"}});
    EXPECT_TRUE(contains(body, "Nothing was saved"));
    EXPECT_TRUE(contains(body, "name=\"TimeTypeID\" value=\"-1\""));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_TimeTypes"), "7");
    env->sql("DROP TRIGGER kx_fail ON KX_TimeTypes");

    // The list: in OrderBy order, word 80 for a type that is not debitable.
    firm({{"Action", "saveTimeOrder"}, {"TimeTypeOrder#6", "0"}, {"TimeTypeOrder#0", "x"}});
    body = firm({{"Action", "getTimeTypes"}});
    EXPECT_LT(body.find("editTimeType(6)"), body.find("editTimeType(0)")) << body;
    EXPECT_TRUE(contains(body, "editTimeType(2)\">Internal time</a></td>\n<td colspan=\"2\" align=\"right\">"
                               "Not debitable</td>"))
        << body;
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

    struct Case {
        Fields fields;
        const char* message;
        const char* shownCode;
    } cases[] = {
        {{{"ResultUnit", "200"}, {"OldUnit", ""}}, "exists already", ""},       // new with a taken code
        {{{"ResultUnit", "201"}, {"OldUnit", "200"}}, "is in use", "200"},      // a unit projects use
        {{{"ResultUnit", "300"}, {"OldUnit", "400"}}, "has that code already", "400"},
    };
    for (const Case& c : cases) {
        Fields f = c.fields;
        f.insert(f.begin(), {"Action", "saveResultUnit"});
        body = firm(f);
        EXPECT_TRUE(contains(body, c.message)) << c.message << body;
        EXPECT_TRUE(contains(body, std::string("name=\"ResultUnit\" value=\"") + c.shownCode + "\"")) << body;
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
