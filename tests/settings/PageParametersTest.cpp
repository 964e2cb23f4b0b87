// Page parameters of the administration programs that do not read (not a
// number, out of their range, sent twice with different values) answer 400,
// for a page and for a write alike, and nothing is written.
#include "Settings.h"

using namespace settingstest;

namespace {

class PageParametersTest : public SettingsTest {
protected:
    std::string wholeDigest() { return env->tablesDigest(); }
};

}  // namespace

TEST_F(PageParametersTest, MalformedPageParametersAnswerBadRequestAndWriteNothing) {
    struct Case {
        const char* program;
        Fields fields;
    } cases[] = {
        // Pages.
        {"KX_DbCheck", {{"Action", "getLogTop"}, {"LoadTop", "2"}}},
        {"KX_Set_Goods", {{"Action", "GetArticle"}, {"ArtID", "abc"}}},
        {"KX_Set_Holidays", {{"Action", "listHoliday"}, {"Year", "1800"}}},
        {"KX_Set_WorkDays", {{"Action", "loadCalendarMain"}, {"Month", "13"}}},
        {"KX_Set_Firm", {{"Action", "editTimeType"}, {"TimeTypeID", "99999999999"}}},
        {"KX_Set_Kinds", {{"ProjectTypeID", "1"}, {"ProjectTypeID", "2"}}},
        {"KX_Set_Stages", {{"PhaseID", "-1"}}},
        {"KX_Set_Teams", {{"Action", "editUserGroup"}, {"UserGroupID", "1.5"}}},
        {"KX_Set_Clients", {{"Action", "GetCustomer"}, {"CustomerID", "1"}, {"FromProject", "2"}}},
        {"KX_Set_Suppliers", {{"Action", "GetDeliverer"}, {"DelivID", "0x1"}}},
        {"KX_StaffImport", {{"Action", "ChangeUploadUser"}, {"Cnt", "abc"}}},
        // Writes whose own fields read but a page parameter does not.
        {"KX_DbCheck", {{"Action", "checkDatabase"}, {"LoadTop", "-1"}}},
        {"KX_Set_Goods", {{"Action", "updateLanguages"}, {"ArtID", "1"}, {"DoClose", "abc"}, {"ArtName#EN", "X"}}},
        {"KX_Set_Holidays",
         {{"Action", "saveHoliday"}, {"HolidayID", "0"}, {"HolyDate", "2026-03-02"}, {"HolyName#EN", "x"},
          {"Year", "abc"}}},
        {"KX_Set_WorkDays",
         {{"Action", "saveHoliday"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-02"}, {"TimeFormat", "7"}}},
        {"KX_Set_Firm", {{"Action", "saveMinuteSettings"}, {"MinuteInterval", "30"}, {"TimeTypeID", "x"}}},
    };
    const std::string before = wholeDigest();
    for (const Case& c : cases) {
        kxtest::CgiResult r = env->post(c.program, kxtest::formBody(c.fields), admin);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << c.program << " " << kxtest::formBody(c.fields) << "\n"
                                                            << r.output.substr(0, 400);
    }
    EXPECT_EQ(wholeDigest(), before);
}
