// The holiday calendar and the week settings.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kRefused = "The operation failed. Nothing was changed";

class HolidaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<TestEnv>("holidays", true);
        admin = env->login("admin", 1);
    }
    // Posts fields; a save of the week settings or of a holiday that names no
    // stamp gets the stamp and base its page hands its form now, as a
    // browser's save does.
    std::string post(const Fields& fields, const std::string& cookie) {
        return env->post("KX_Set_Holidays", formBody(withStamp(fields, cookie)), cookie).body();
    }
    Fields withStamp(Fields fields, const std::string& cookie) {
        std::string action, id;
        for (const auto& [n, v] : fields) {
            if (n == "RowStamp") return fields;
            if (n == "Action") action = v;
            if (n == "HolidayID") id = v;
        }
        std::string page = action == "saveWeekSettings" ? "Action=editWeekSettings"
                           : action == "saveHoliday"    ? "Action=editHoliday&HolidayID=" + urlEncode(id)
                                                        : "";
        if (page.empty()) return fields;
        const std::string body = htmlUnescape(env->get("KX_Set_Holidays", page, cookie).body());
        std::smatch m;
        if (std::regex_search(body, m,
                              std::regex("name=\"RowStamp\" value=\"([0-9a-f]+)\"><input type=\"hidden\" "
                                         "name=\"RowStampBase\" value=\"([^\"]*)\"")))
            fields.insert(fields.end(), {{"RowStamp", m[1].str()}, {"RowStampBase", m[2].str()}});
        return fields;
    }
    std::string post(const Fields& fields) { return post(fields, admin); }
    std::string value(const std::string& q) { return env->value(q); }
    std::string holidays() { return env->tablesDigest({"KX_Holidays"}); }
    std::string weekSettings() {
        return value("SELECT string_agg(SettingValue, '/' ORDER BY SettingName) FROM KX_Settings "
                     "WHERE SettingName IN ('FirstWeekDay', 'MinimalDaysInWeek1')");
    }
    std::unique_ptr<TestEnv> env;
    std::string admin;
};

}  // namespace

TEST_F(HolidaysTest, OnlyAdministratorsWrite) {
    const std::string before = holidays() + weekSettings();
    const Fields posts[] = {
        {{"Action", "saveHoliday"}, {"HolidayID", "1"}, {"HolyDate", "2026-01-02"}, {"LanguageID", "EN"},
         {"HolyName#EN", "x"}},
        {{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-03-02"}, {"HolyName#EN", "x"}},
        {{"Action", "deleteHoliday"}, {"HolidayID", "1"}},
        {{"Action", "copyHoliday"}, {"Year", "2026"}, {"ToYear", "2028"}},
        {{"Action", "saveWeekSettings"}, {"FirstWeekDay", "0"}, {"MinimalDaysInWeek1", "1"}},
    };
    for (const auto& [user, role] : {std::pair{"leader", 2}, std::pair{"anna", 3}}) {
        std::string cookie = env->login(user, role);
        // Refused by the rights (403), with the save's page and the refusal.
        for (const Fields& f : posts) {
            CgiResult r = env->post("KX_Set_Holidays", formBody(f), cookie);
            EXPECT_TRUE(r.headers().starts_with("Status: 403")) << user << " " << f[0].second;
            EXPECT_TRUE(contains(r.body(), kRefused)) << user << " " << f[0].second;
            if (f[0].second == "saveWeekSettings") {
                EXPECT_TRUE(contains(r.body(), "name=\"FirstWeekDay\"")) << r.body();
            }
        }
    }
    EXPECT_EQ(holidays() + weekSettings(), before);
}

TEST_F(HolidaysTest, WeekSettingsAcceptOnlyKnownSchemes) {
    struct Case {
        Fields fields;
        bool refused;
        std::string stored;  // FirstWeekDay/MinimalDaysInWeek1 afterwards
    } cases[] = {
        {{{"FirstWeekDay", "0"}, {"MinimalDaysInWeek1", "1"}}, false, "0/1"},
        {{{"FirstWeekDay", "9"}, {"MinimalDaysInWeek1", "4"}}, true, "0/1"},
        {{{"FirstWeekDay", "1"}, {"MinimalDaysInWeek1", "5"}}, true, "0/1"},
        {{{"FirstWeekDay", "6"}, {"MinimalDaysInWeek1", "7"}}, false, "6/7"},
        {{}, false, "6/7"},  // a field the page did not send keeps its stored value
    };
    for (const Case& c : cases) {
        Fields f = c.fields;
        f.insert(f.begin(), {"Action", "saveWeekSettings"});
        std::string body = post(f);
        EXPECT_EQ(contains(body, kRefused), c.refused) << body;
        EXPECT_EQ(weekSettings(), c.stored);
        // The page shows what is stored.
        std::string first = c.stored.substr(0, 1), minimal = c.stored.substr(2);
        EXPECT_TRUE(contains(body, "<option value=\"" + first + "\" selected>")) << body;
        EXPECT_TRUE(contains(body, "<option value=\"" + minimal + "\" selected>" + minimal + "</option>")) << body;
    }
    std::string body = env->get("KX_Set_Holidays", "Action=editWeekSettings", admin).body();
    EXPECT_TRUE(contains(body, "<option value=\"6\" selected>Saturday</option>")) << body;
    EXPECT_TRUE(contains(body, "dayName[0] = \"Sunday\""));
    body = env->get("KX_Set_Holidays", "Action=loadCountries", admin).body();
    EXPECT_TRUE(contains(body, "onClick=\"setSettings(0,1)\">United States</a></td><td class=\"listLine2\">Sunday</td>"
                               "<td class=\"listLine2\">1</td></tr>"))
        << body;
}

TEST_F(HolidaysTest, NewAndChangedHolidays) {
    // A new holiday: the user's language names every column, then each posted
    // language its own; quotes and markup are stored as typed.
    std::string se = env->login("sven", 1, "SE");
    std::string body = post({{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-11-07"},
                             {"IsHalf", "1"}, {"HolyName#SE", "Alla helgons dag"}, {"LanguageID", "EN"},
                             {"HolyName#EN", "All Saints' <Day>"}},
                            se);
    EXPECT_EQ(value("SELECT concat_ws('~', HolidayDate, IsHalfHoliday, EN, SE) FROM KX_Holidays WHERE HolidayID = 17"),
              "2026-11-07~1~All Saints' <Day>~Alla helgons dag");
    EXPECT_TRUE(contains(body, "name=\"HolidayID\" value=\"17\"")) << body;
    EXPECT_TRUE(contains(body, "value=\"All Saints&#39; &lt;Day&gt;\""));
    EXPECT_TRUE(contains(body, "onClick=\"deleteHoliday()\""));

    // A date that is no real date, or carries SQL, writes nothing.
    const std::string before = holidays();
    for (const std::string& date : std::vector<std::string>{"2026-02-30", "2026-01-01'); DELETE FROM KX_Holidays; --", "1.1.2026"}) {
        body = post({{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", date}, {"HolyName#EN", "x"}});
        EXPECT_TRUE(contains(body, "the date must be a real date")) << date;
        EXPECT_TRUE(contains(body, "name=\"HolidayID\" value=\"0\"")) << date;
        post({{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", date}});
    }
    EXPECT_EQ(holidays(), before);

    // Changing one: date and half-day flag; unknown language ids are skipped.
    post({{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", "2026-04-01"}, {"IsHalf", "0"},
          {"LanguageID", "XX"}, {"LanguageID", "SE"}, {"HolyName#SE", "Sk\xE4rtorsdag"}});
    EXPECT_EQ(value("SELECT concat_ws('~', HolidayDate, IsHalfHoliday, EN, SE) FROM KX_Holidays WHERE HolidayID = 3"),
              "2026-04-01~0~Maundy Thursday~Sk\xC3\xA4rtorsdag");

    // The list of the year, and deleting.
    body = env->get("KX_Set_Holidays", "Action=listHoliday&Year=2026", admin).body();
    EXPECT_TRUE(contains(body, "editHoliday(17)\">2026-11-07</a></td>\n<td>All Saints&#39; &lt;Day&gt;</td>")) << body;
    EXPECT_FALSE(contains(body, "2027-01-01"));
    body = post({{"Action", "deleteHoliday"}, {"HolidayID", "17"}, {"Year", "2026"}});
    EXPECT_TRUE(contains(body, "<option value='2026' selected>2026</option>")) << body;
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Holidays WHERE HolidayID = 17"), "0");
}

TEST_F(HolidaysTest, CopyingAYearSkipsMissingAndHeldDays) {
    env->sql("INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES "
             "(30, '2028-02-29', 0, 'Leap day', 'Skottdagen'), (31, '2028-03-01', 1, 'March', 'Mars')");
    const Fields copy = {{"Action", "copyHoliday"}, {"Year", "2028"}, {"ToYear", "2029"}};
    std::string body = post(copy);
    EXPECT_TRUE(contains(body, "Some days could not be copied")) << body;
    EXPECT_TRUE(contains(body, "<option value='2029' selected>2029</option>"));
    // New keys above every key given before (a deleted one's included).
    EXPECT_EQ(value("SELECT string_agg(concat_ws('~', HolidayID > 31, HolidayDate, IsHalfHoliday, EN, SE), ';') "
                    "FROM KX_Holidays WHERE HolidayDate >= '2029-01-01'"),
              "t~2029-03-01~1~March~Mars");
    const std::string copied = value("SELECT HolidayID FROM KX_Holidays WHERE HolidayDate = '2029-03-01'");
    // Copying again adds nothing.
    post(copy);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Holidays WHERE HolidayDate >= '2029-01-01'"), "1");

    // A whole year: every day under new keys, in date order.
    body = post({{"Action", "copyHoliday"}, {"Year", "2026"}, {"ToYear", "2030"}});
    EXPECT_FALSE(contains(body, "Some days could not be copied"));
    const std::string year2030 = "FROM KX_Holidays WHERE HolidayDate BETWEEN '2030-01-01' AND '2030-12-31'";
    EXPECT_EQ(value("SELECT concat_ws('~', COUNT(*), MIN(HolidayID) > " + copied + ", MAX(HolidayID) - "
                    "MIN(HolidayID)) " + year2030),
              "14~t~13");
    EXPECT_EQ(value("SELECT concat_ws('~', HolidayID - (SELECT MIN(HolidayID) " + year2030 + "), EN, IsHalfHoliday) "
                    "FROM KX_Holidays WHERE HolidayDate = '2030-04-02'"),
              "2~Maundy Thursday~1");
    // The year options show five years around the chosen one; a year
    // without holidays lists nothing.
    body = env->get("KX_Set_Holidays", "Action=listHoliday&Year=2040", admin).body();
    EXPECT_FALSE(contains(body, "return editHoliday("));
    body = env->get("KX_Set_Holidays", "Action=loadHoliday&Year=2040", admin).body();
    EXPECT_EQ(std::regex_replace(body, std::regex("[\\s\\S]*?<select name=\"Year\"[^>]*>\n([\\s\\S]*?)</select>[\\s\\S]*"),
                                 "$1"),
              "<option value='2038'>2038</option>\n<option value='2039'>2039</option>\n"
              "<option value='2040' selected>2040</option>\n<option value='2041'>2041</option>\n"
              "<option value='2042'>2042</option>\n\n");
}

TEST_F(HolidaysTest, BadInputStoresNothing) {
    struct Case {
        Fields fields;
        std::string says;  // in the page's error
    } cases[] = {
        // A holiday's save: every field, the new one and holiday 3.
        {{{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-03-09"}, {"IsHalf", "7"}, {"HolyName#EN", "x"}},
         "Half day: is outside the allowed values"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", "2026-04-02"}, {"IsHalf", "1e0"}},
         "Half day: is not a valid value"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "abc"}, {"HolyDate", "2026-03-09"}, {"HolyName#EN", "x"}},
         "Holidays: is not a valid value"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "-2"}, {"HolyDate", "2026-03-09"}, {"HolyName#EN", "x"}},
         "Holidays: is outside"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "999"}, {"HolyDate", "2026-03-09"}, {"HolyName#EN", "x"}},
         "The item was not found. Nothing was changed."},
        {{{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyName#EN", "x"}}, "Date: is missing"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "1800-03-09"}, {"HolyName#EN", "x"}},
         "Date: is outside"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-03-09"}, {"HolyName#EN", "  "}},
         "English: is missing"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-03-09"}}, "English: is missing"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", "2026-04-02"}, {"LanguageID", "SE"},
          {"HolyName#SE", std::string("a\0b", 3)}},
         "Svenska: is not a valid value"},
        {{{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", "2026-04-02"}, {"LanguageID", "SE"},
          {"HolyName#SE", std::string(255, 'x')}},
         "Svenska: is outside"},
        // Copying a year.
        {{{"Action", "copyHoliday"}, {"Year", "abc"}, {"ToYear", "2027"}}, "Year: is not a valid value"},
        {{{"Action", "copyHoliday"}, {"Year", "2026"}, {"ToYear", "3000"}},
         "Copy the holidays of the year to: is outside"},
        {{{"Action", "copyHoliday"}, {"Year", "2026"}}, "Copy the holidays of the year to: is missing"},
        {{{"Action", "copyHoliday"}, {"ToYear", "2028"}}, "Year: is missing"},
        // Deleting.
        {{{"Action", "deleteHoliday"}, {"HolidayID", "3x"}}, "Holidays: is not a valid value"},
        {{{"Action", "deleteHoliday"}}, "Holidays: is missing"},
        {{{"Action", "deleteHoliday"}, {"HolidayID", "999"}}, "The item was not found. Nothing was changed."},
        // The week settings.
        {{{"Action", "saveWeekSettings"}, {"FirstWeekDay", "abc"}, {"MinimalDaysInWeek1", "4"}},
         "First day of the week: is outside"},
        {{{"Action", "saveWeekSettings"}, {"FirstWeekDay", "1"}, {"MinimalDaysInWeek1", "4.0"}},
         "Days of week 1 in the new year: is outside"},
    };
    for (const Case& c : cases) {
        const std::string before = holidays() + weekSettings();
        std::string body = post(c.fields);
        EXPECT_TRUE(contains(body, c.says)) << c.says << "\n" << body;
        EXPECT_EQ(holidays() + weekSettings(), before) << c.says;
    }

    // A refused save shows what was typed; the title stays the stored name.
    std::string body = post({{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", "2026-04-0x"}, {"IsHalf", "0"},
                             {"LanguageID", "EN"}, {"HolyName#EN", "K\xE5l & \xE9t\xE4"}, {"LanguageID", "SE"},
                             {"HolyName#SE", "\xF6l"}});
    EXPECT_TRUE(contains(body, "the date must be a real date")) << body;
    EXPECT_TRUE(contains(body, "<h1>Maundy Thursday</h1>")) << body;
    EXPECT_TRUE(contains(body, "name=\"HolyDate\" value=\"2026-04-0x\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"HolyName#EN\" value=\"K\xE5l &amp; \xE9t\xE4\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"HolyName#SE\" value=\"\xF6l\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"IsHalf\" value=\"0\" checked")) << body;
    EXPECT_EQ(value("SELECT concat_ws('~', HolidayDate, IsHalfHoliday, EN) FROM KX_Holidays WHERE HolidayID = 3"),
              "2026-04-02~1~Maundy Thursday");
}

TEST_F(HolidaysTest, OneHolidayOnADate) {
    // The same new holiday sent twice: the second answer is the first holiday.
    const Fields fresh = {{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-08-14"}, {"IsHalf", "1"},
                          {"LanguageID", "EN"}, {"HolyName#EN", "F\xEAte \xE5\xE4\xF6"}, {"LanguageID", "SE"},
                          {"HolyName#SE", "Fest"}};
    std::string first = post(fresh), second = post(fresh);
    EXPECT_EQ(value("SELECT string_agg(concat_ws('~', HolidayID, IsHalfHoliday, EN, SE), ';') FROM KX_Holidays "
                    "WHERE HolidayDate = '2026-08-14'"),
              "17~1~F\xC3\xAAte \xC3\xA5\xC3\xA4\xC3\xB6~Fest");
    for (const std::string& body : {first, second}) {
        EXPECT_TRUE(contains(body, "name=\"HolidayID\" value=\"17\"")) << body;
        EXPECT_TRUE(contains(body, "<p class=\"error\"></p>")) << body;
    }

    // Another holiday on a held date, or a holiday moved onto one, is refused
    // with what was typed.
    const std::string before = holidays();
    const Fields others[] = {
        {{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-08-14"}, {"IsHalf", "0"},
         {"LanguageID", "EN"}, {"HolyName#EN", "F\xEAte \xE5\xE4\xF6"}, {"LanguageID", "SE"}, {"HolyName#SE", "Fest"}},
        {{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-08-14"}, {"HolyName#EN", "Other"}},
        {{"Action", "saveHoliday"}, {"HolidayID", "3"}, {"HolyDate", "2026-08-14"}, {"HolyName#EN", "Other"}},
    };
    for (const Fields& f : others) {
        std::string body = post(f);
        EXPECT_TRUE(contains(body, "Another holiday already falls on this date. Date: is outside")) << body;
        EXPECT_TRUE(contains(body, "name=\"HolyDate\" value=\"2026-08-14\"")) << body;
        EXPECT_TRUE(contains(body, "name=\"HolidayID\" value=\"" + f[1].second + "\"")) << body;
    }
    EXPECT_EQ(holidays(), before);

    // A holiday saved on its own date, and fields not sent keep their values.
    std::string body = post({{"Action", "saveHoliday"}, {"HolidayID", "17"}, {"HolyDate", "2026-08-14"},
                             {"LanguageID", "SE"}, {"HolyName#SE", "Festdag"}});
    EXPECT_FALSE(contains(body, "Another holiday")) << body;
    EXPECT_EQ(value("SELECT concat_ws('~', HolidayDate, IsHalfHoliday, EN, SE) FROM KX_Holidays WHERE HolidayID = 17"),
              "2026-08-14~1~F\xC3\xAAte \xC3\xA5\xC3\xA4\xC3\xB6~Festdag");
}
