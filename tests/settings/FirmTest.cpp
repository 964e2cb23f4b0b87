// Company data, number series, accounts, languages, minute step and folders.
#include <algorithm>
#include <regex>

#include "Settings.h"

using namespace settingstest;

namespace {
class FirmTest : public SettingsTest {
protected:
    std::string numbers() {
        return value("SELECT concat_ws('/', LastBaseNumber, LastInvoiceNumber, LastJournalNumber, InvoicePrefix, "
                     "PaymentTerms) FROM KX_BillingInfo");
    }
    std::string folders(const char* table) {
        return value(std::string("SELECT string_agg(FolderName, ',' ORDER BY FolderName) FROM ") + table);
    }
};
}  // namespace

TEST_F(FirmTest, WritesNeedTheAdministrator) {
    const std::string before = numbers() + folders("KX_Project_Folders") +
                               value("SELECT string_agg(ResultUnit, ',' ORDER BY ResultUnit) FROM KX_ResultUnit");
    const Fields posts[] = {
        {{"Action", "saveInvoices"}, {"BaseSuffix", "50"}, {"InvoiceSuffix", "50"}, {"JournalSuffix", "50"}},
        {{"Action", "saveProjectFolders"}, {"FolderName", "Mine"}},
        {{"Action", "deleteResultUnit"}, {"ResultUnit", "100"}},
        {{"Action", "saveBasic"}, {"CompanyName", "Taken over"}},
        {{"Action", "saveLanguages"}, {"IsDefault", "SE"}},
    };
    for (const auto& [user, role] : {std::pair{"leader", 2}, std::pair{"anna", 3}}) {
        std::string cookie = env->login(user, role);
        // Refused before anything is read: the page of the save with the
        // refusal, status 403.
        for (const Fields& f : posts) {
            kxtest::CgiResult r = env->post("KX_Set_Firm", kxtest::formBody(f), cookie);
            EXPECT_TRUE(r.headers().starts_with("Status: 403")) << user << " " << f[0].second;
            EXPECT_TRUE(contains(r.body(), kRefused)) << user << " " << f[0].second;
            if (f[0].second == "saveBasic") {
                EXPECT_TRUE(contains(r.body(), "value=\"Demo Consulting AB\""));
            }
        }
    }
    EXPECT_EQ(numbers() + folders("KX_Project_Folders") +
                  value("SELECT string_agg(ResultUnit, ',' ORDER BY ResultUnit) FROM KX_ResultUnit"),
              before);
    EXPECT_EQ(value("SELECT CompanyName FROM KX_CompanyInfo"), "Demo Consulting AB");
    EXPECT_EQ(value("SELECT LanguageID FROM ELQ_Languages WHERE Is_Default = 1"), "EN");
}

TEST_F(FirmTest, CompanyRowIsSavedAsTypedAndShownQuoted) {
    std::string body = firm({{"Action", "saveBasic"}, {"CompanyName", "O'Hara <script>x</script>"},
                             {"City", "G\xF6teborg"}, {"TaxNumber", std::string(25, '9')}, {"Fax", ""}});
    // A field the page did not send keeps its value; a blank one clears it.
    EXPECT_EQ(value("SELECT concat_ws('/', CompanyName, City, TaxNumber, Fax, Phone) FROM KX_CompanyInfo"),
              "O'Hara <script>x</script>/G\xC3\xB6teborg/" + std::string(25, '9') + "//08-123 45 00");
    EXPECT_TRUE(contains(body, "value=\"O&#39;Hara &lt;script&gt;x&lt;/script&gt;\"")) << body;
    EXPECT_FALSE(contains(body, "<script>x"));

    // A database without the row gets one when the page is read; an insert
    // that fails says so on the page.
    env->sql("DELETE FROM KX_CompanyInfo");
    env->sql("CREATE FUNCTION kx_test_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
             "LANGUAGE plpgsql; CREATE TRIGGER kx_test_fail BEFORE INSERT ON KX_CompanyInfo "
             "FOR EACH ROW EXECUTE FUNCTION kx_test_fail()");
    EXPECT_TRUE(contains(firm({{"Action", "getBasic"}}), "Nothing was saved"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_CompanyInfo"), "0");
    env->sql("DROP TRIGGER kx_test_fail ON KX_CompanyInfo");
    EXPECT_FALSE(contains(firm({{"Action", "getBasic"}}), "Nothing was saved"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_CompanyInfo"), "1");
}

TEST_F(FirmTest, CompanyFieldsLongerThanTheirColumnsOrWithControlsAreRefused) {
    const std::string before = digest({"KX_CompanyInfo"});
    struct Case {
        const char* field;
        std::string bad;
        std::string fault;
    } cases[] = {
        {"TaxNumber", std::string(26, '9'), "Tax number: " + kOutOfRange},  // never cut at 25
        {"CompanyName", std::string("Acme\0AB", 7), "Name: " + kMalformed},
        {"City", "Malm\xF6\x01", "City: " + kMalformed},
    };
    for (const Case& c : cases) {
        std::string body = firm({{"Action", "saveBasic"}, {"City", "V\xE4xj\xF6"}, {c.field, c.bad}});
        EXPECT_TRUE(contains(body, "<p class=\"error\">The operation failed or a value was not accepted. Nothing "
                                   "was saved. " + c.fault + ".</p>"))
            << c.field << body;
        EXPECT_EQ(digest({"KX_CompanyInfo"}), before) << c.field;
    }
    // The page keeps what was typed.
    std::string body =
        firm({{"Action", "saveBasic"}, {"City", "V\xE4xj\xF6 <b>"}, {"TaxNumber", std::string(26, '8')}});
    EXPECT_TRUE(contains(body, "name=\"City\" value=\"V\xE4xj\xF6 &lt;b&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"TaxNumber\" value=\"" + std::string(26, '8') + "\""));
}

TEST_F(FirmTest, NextNumbersMustFollowTheSeries) {
    // The demo series has given bases 1-2, invoice 1 and journal 1.
    struct Case {
        const char* base;
        const char* invoice;
        const char* journal;
        bool accepted;
    } cases[] = {
        {"3", "1001", "2", true},  // the next invoice gets 1001
        {"3", "", "2", false},     // a blank number
        {"3", "1", "2", false},    // a number the series has given
        {"2", "5", "2", false},
        {"3", "5", "1", false},
        {"3", "0", "2", false},
        {"3", "-4", "2", false},
        {"3", "5x", "2", false},
        {"3", "1000000000", "2", false},
    };
    for (const Case& c : cases) {
        std::string before = numbers();
        std::string body = firm({{"Action", "saveInvoices"}, {"BaseSuffix", c.base}, {"InvoiceSuffix", c.invoice},
                                 {"JournalSuffix", c.journal}, {"InvoicePrefix", "F-"}, {"PaymentTerms", "20"},
                                 {"VATPercent", "12.5"}, {"OverdueInterest", "8"}});
        bool failed = contains(body, "Nothing was saved");
        EXPECT_EQ(failed, !c.accepted) << c.base << " " << c.invoice << " " << c.journal;
        if (c.accepted) {
            EXPECT_EQ(numbers(), "2/1000/1/F-/20");
            EXPECT_TRUE(contains(body, "name=\"InvoiceSuffix\" value=\"1001\"")) << body;
            EXPECT_TRUE(contains(body, "name=\"VATPercent\" value=\"12.5\""));
        } else {
            EXPECT_EQ(numbers(), before);
        }
    }

    // An installation without the row: next numbers 1, payment terms 30.
    kxtest::TestEnv empty("settingsempty");
    empty.sql("DELETE FROM KX_BillingInfo");
    std::string body = empty.get("KX_Set_Firm", "Action=getInvoices", empty.login("admin", 1)).body();
    for (const char* field : {"BaseSuffix", "InvoiceSuffix", "JournalSuffix"})
        EXPECT_TRUE(contains(body, std::string("name=\"") + field + "\" value=\"1\"")) << field << body;
    EXPECT_TRUE(contains(body, "name=\"PaymentTerms\" value=\"30\""));
    EXPECT_EQ(empty.value("SELECT concat_ws('/', LastBaseNumber, LastInvoiceNumber) FROM KX_BillingInfo"), "0/0");
}

TEST_F(FirmTest, InvoiceTermsAreReadStrictly) {
    const Fields good = {{"Action", "saveInvoices"}, {"BaseSuffix", "3"},    {"InvoiceSuffix", "2"},
                         {"JournalSuffix", "2"},     {"BasePrefix", "U"},    {"InvoicePrefix", "F"},
                         {"JournalPrefix", "A"},     {"PaymentTerms", "30"}, {"DeliveryTerms", "Fritt v\xE5rt lager"},
                         {"VATPercent", "25"},       {"ShipVia", "Post"},    {"OverdueInterest", "8"}};
    // The good form with some fields changed (or, with drop, left out).
    auto with = [&](const Fields& changes, bool drop = false) {
        Fields f;
        for (const auto& [name, old] : good) {
            auto changed = std::find_if(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; });
            if (changed == changes.end()) f.push_back({name, old});
            else if (!drop) f.push_back(*changed);
        }
        return f;
    };
    const std::string before = digest({"KX_BillingInfo"});
    struct Case {
        const char* field;
        std::string bad;
        std::string fault;
        bool drop = false;
    } cases[] = {
        {"VATPercent", "abc", "VAT %: " + kMalformed},
        {"VATPercent", "1e308", "VAT %: " + kMalformed},
        {"VATPercent", "inf", "VAT %: " + kMalformed},
        {"VATPercent", "", "VAT %: " + kMissing},
        {"VATPercent", "", "VAT %: " + kMissing, true},
        {"VATPercent", "-25", "VAT %: " + kOutOfRange},
        {"VATPercent", "100,01", "VAT %: " + kOutOfRange},
        {"PaymentTerms", "-10", "Payment terms (days): " + kOutOfRange},
        {"PaymentTerms", "366", "Payment terms (days): " + kOutOfRange},
        {"PaymentTerms", "1.5", "Payment terms (days): " + kMalformed},
        {"PaymentTerms", "", "Payment terms (days): " + kMissing, true},
        {"OverdueInterest", "-3", "Overdue interest %: " + kOutOfRange},
        {"OverdueInterest", "101", "Overdue interest %: " + kOutOfRange},
        {"OverdueInterest", "0x10", "Overdue interest %: " + kMalformed},
        {"InvoicePrefix", std::string(16, 'F'), "Invoice, prefix: " + kOutOfRange},
        {"ShipVia", "Post\x02", "Ship via: " + kMalformed},
    };
    for (const Case& c : cases) {
        std::string body = firm(with({{c.field, c.bad}}, c.drop));
        EXPECT_TRUE(contains(body, "Nothing was saved. " + c.fault + ".")) << c.field << " " << c.bad << body;
        EXPECT_EQ(digest({"KX_BillingInfo"}), before) << c.field << " " << c.bad;
        if (!c.drop && c.field == std::string("VATPercent")) {
            EXPECT_TRUE(contains(body, "name=\"VATPercent\" value=\"" + c.bad + "\"")) << body;  // kept as typed
        }
    }
    // The good edges: a decimal comma, 0 days, 0 % and 100 %.
    firm(with({{"VATPercent", "12,5"}}));
    EXPECT_EQ(value("SELECT concat_ws('/', VATPercent, DeliveryTerms) FROM KX_BillingInfo"),
              "12.5/Fritt v\xC3\xA5rt lager");
    std::string body = firm(with({{"PaymentTerms", "0"}, {"VATPercent", "100"}, {"OverdueInterest", "0"}}));
    EXPECT_FALSE(contains(body, "Nothing was saved")) << body;
    EXPECT_EQ(value("SELECT concat_ws('/', PaymentTerms, VATPercent, OverdueInterest) FROM KX_BillingInfo"), "0/100/0");
}

TEST_F(FirmTest, AccountsKeepRowsWithoutValues) {
    Fields f = {{"Action", "saveAccounts"}};
    for (const char* column : {"InsideSE", "InsideEU", "OutsideEU"})
        for (int i = 0; i < 2; ++i)
            f.push_back({column, std::to_string(column[0] == 'I' ? 4000 : 5000) + std::to_string(i)});
    f.push_back({"InsideSE", " 3999 "});  // a third value for one column only; blanks around are no part of it
    std::string body = firm(f);
    EXPECT_EQ(value("SELECT string_agg(concat_ws(':', InsideSE, InsideEU, OutsideEU), ',' ORDER BY ContoID) "
                    "FROM KX_ContoNumbers"),
              "40000:40000:50000,40001:40001:50001,3999:3028:3029,2611:2611:2611,3740:3740:3740,1510:1510:1510,"
              "2614:2614:2614");
    EXPECT_TRUE(contains(body, "name=\"InsideSE\" value=\"3999\"")) << body;
}

TEST_F(FirmTest, AccountsAreDigitsWithinTheColumnNeverCut) {
    const std::string before = digest({"KX_ContoNumbers"});
    // The fourth row is VAT; the bad value goes into its domestic account.
    struct Case {
        std::string bad;
        std::string fault;
    } cases[] = {
        {"abc", kMalformed}, {"", kMissing}, {"-1", kMalformed}, {"<b>", kMalformed}, {"12 34", kMalformed},
        {"123456789012", kOutOfRange}, {"123456789", kOutOfRange}, {std::string("26\0" "11", 5), kMalformed},
    };
    for (const Case& c : cases) {
        Fields f = {{"Action", "saveAccounts"}};
        for (int i = 0; i < 7; ++i) f.push_back({"InsideSE", i == 3 ? c.bad : "3011"});
        f.push_back({"OutsideEU", "9999"});
        std::string body = firm(f);
        EXPECT_TRUE(contains(body, "Nothing was saved. VAT (Domestic): " + c.fault + ".")) << c.bad << body;
        EXPECT_EQ(digest({"KX_ContoNumbers"}), before) << c.bad;
    }
    // The page keeps the grid as it was posted, quoted.
    std::string body = firm({{"Action", "saveAccounts"}, {"InsideSE", "<b>"}, {"InsideSE", "1234"}});
    EXPECT_TRUE(contains(body, "name=\"InsideSE\" value=\"&lt;b&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"InsideSE\" value=\"1234\""));
    EXPECT_TRUE(contains(body, "name=\"InsideSE\" value=\"3021\""));  // a row not posted
    // The full width is kept whole.
    firm({{"Action", "saveAccounts"}, {"InsideSE", "12345678"}});
    EXPECT_EQ(value("SELECT InsideSE FROM KX_ContoNumbers WHERE ContoID = 1"), "12345678");
}

TEST_F(FirmTest, LanguagesFollowTheirUsers) {
    // SE: unticked, but sven is an active user with it; nobody has EN but it
    // is ticked. Without a posted default the default stays.
    env->login("sven", 3, "SE");
    env->sql("UPDATE ELQ_Users SET Language = 'SE' WHERE UserName = 'sven'");
    firm({{"Action", "saveLanguages"}, {"IsActive", "EN"}});
    EXPECT_EQ(value("SELECT string_agg(concat_ws(':', LanguageID, Is_Active, Is_Default), ',' ORDER BY LanguageID) "
                    "FROM ELQ_Languages"),
              "EN:1:1,SE:1:0");
    // An unknown language refuses the whole save; a known default moves it.
    const std::string before = digest({"ELQ_Languages"});
    for (const auto& [bad, fault] : {std::pair<Fields, std::string>{{{"IsDefault", "XX'"}}, "Default: " + kOutOfRange},
                                     {{{"IsActive", "ZZ"}, {"IsDefault", "SE"}}, "Active: " + kOutOfRange}}) {
        Fields f = {{"Action", "saveLanguages"}, {"IsActive", "EN"}};
        f.insert(f.end(), bad.begin(), bad.end());
        std::string body = firm(f);
        EXPECT_TRUE(contains(body, "Nothing was saved. " + fault + ".")) << body;
        EXPECT_EQ(digest({"ELQ_Languages"}), before);
    }
    std::string body = firm({{"Action", "saveLanguages"}, {"IsActive", "EN"}, {"IsDefault", "SE"}});
    EXPECT_EQ(value("SELECT string_agg(LanguageID, ',') FROM ELQ_Languages WHERE Is_Default = 1"), "SE");
    EXPECT_TRUE(contains(body, "name=\"IsDefault\" value=\"SE\" checked")) << body;
}

TEST_F(FirmTest, FolderListsTakeOnlyPlainNames) {
    firm({{"Action", "saveProjectFolders"}, {"FolderName", "Site photos"}, {"FolderName", ""},
          {"FolderName", "Reports"}});
    EXPECT_EQ(folders("KX_Project_Folders"), "Reports,Site_photos");
    // Not one plain name, longer than the page takes (never cut), with a
    // control character, or twice (also once with blanks, once with underscores).
    for (const std::string& bad : {std::string("../x"), std::string("a/b"), std::string("a\\b"), std::string(".."),
                                   std::string("."), std::string(51, 'a'), std::string("a\x01b"), std::string("Fine"),
                                   std::string("Fine_one"), std::string("a\0b", 3)}) {
        std::string body = firm({{"Action", "saveProjectFolders"}, {"FolderName", "Fine"}, {"FolderName", "Fine one"},
                                 {"FolderName", bad}});
        EXPECT_TRUE(contains(body, "Nothing was saved. Project folders: ")) << bad << body;
    }
    EXPECT_EQ(folders("KX_Project_Folders"), "Reports,Site_photos");
    // The page keeps the posted list.
    std::string kept = firm({{"Action", "saveProjectFolders"}, {"FolderName", "Fine"}, {"FolderName", "<a/b>"}});
    EXPECT_TRUE(contains(kept, "name=\"FolderName\" value=\"Fine\"")) << kept;
    EXPECT_TRUE(contains(kept, "name=\"FolderName\" value=\"&lt;a/b&gt;\""));
    EXPECT_FALSE(contains(kept, "value=\"Reports\""));

    // The customer page also keeps the production paths; the server path must
    // be absolute without parent steps.
    std::string body = firm({{"Action", "saveCustomerFolders"}, {"ProductionPath_Server", "/srv/prod/../etc"},
                             {"ProductionPath_User", "P:/prod"}, {"FolderName", "Offers"}});
    EXPECT_TRUE(contains(body, "Nothing was saved"));
    EXPECT_EQ(folders("KX_Customer_Folders"), "Agreements,Correspondence");
    body = firm({{"Action", "saveCustomerFolders"}, {"ProductionPath_Server", "/srv/prod"},
                 {"ProductionPath_User", "P:/prod"}, {"FolderName", "Offers"}, {"FolderName", "<b>"}});
    EXPECT_EQ(folders("KX_Customer_Folders"), "<b>,Offers");
    EXPECT_EQ(value("SELECT SettingValue FROM KX_Settings WHERE SettingName = 'ProductionPath_Server'"), "/srv/prod");
    EXPECT_TRUE(contains(body, "value=\"&lt;b&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"ProductionPath_User\" value=\"P:/prod\""));

    // A path longer than the page takes is refused, not cut.
    body = firm({{"Action", "saveCustomerFolders"}, {"ProductionPath_Server", "/" + std::string(255, 's')},
                 {"FolderName", "Offers"}});
    EXPECT_TRUE(contains(body, "Nothing was saved. Production path on the server: " + kOutOfRange)) << body;
    EXPECT_EQ(value("SELECT SettingValue FROM KX_Settings WHERE SettingName = 'ProductionPath_Server'"), "/srv/prod");
    EXPECT_EQ(sqlLog(), "");
}

TEST_F(FirmTest, MinuteStepIsOneThePageOffers) {
    auto step = [&] { return value("SELECT SettingValue FROM KX_Settings WHERE SettingName = 'MinuteInterval'"); };
    std::string body = firm({{"Action", "saveMinuteSettings"}, {"MinuteInterval", "30"}});
    EXPECT_TRUE(contains(body, "value=\"30\" checked")) << body;
    EXPECT_EQ(step(), "30");
    for (const auto& [bad, fault] : {std::pair<std::string, std::string>{"7", kOutOfRange}, {"0", kOutOfRange},
                                     {"abc", kOutOfRange}, {"30 ", kOutOfRange}, {"-5", kOutOfRange},
                                     {"", kMissing}}) {
        body = firm({{"Action", "saveMinuteSettings"}, {"MinuteInterval", bad}});
        EXPECT_TRUE(contains(body, "Nothing was saved. Minute step of time entry: " + fault + ".")) << bad << body;
        EXPECT_EQ(step(), "30") << bad;
    }
    body = firm({{"Action", "saveMinuteSettings"}});
    EXPECT_TRUE(contains(body, "Minute step of time entry: " + kMissing)) << body;
    firm({{"Action", "saveMinuteSettings"}, {"MinuteInterval", "1"}});  // free input
    EXPECT_EQ(step(), "1");
}

namespace {
// The value of the page's hidden stamp field, "" when it has none.
std::string stampIn(const std::string& page, const std::string& field = "RowStamp") {
    std::smatch m;
    std::regex pattern("name=\"" + field + "\" value=\"([0-9a-f]+)\"");
    return std::regex_search(page, m, pattern) ? m[1].str() : std::string();
}
const std::string kChanged = "Someone else changed this item after you opened it";
}  // namespace

// Two tabs of one settings page: the second save, against rows the first
// changed, is refused, stores nothing, shows what is stored beside what was
// typed, and its page carries the rows' stamp now, so that saving it again
// stores what was typed.
TEST_F(FirmTest, TheSecondOfTwoTabsOfASettingsPageIsRefusedUntilSavedAgain) {
    struct Case {
        const char* name;
        const char* program;
        std::string page;
        Fields first, second;
        std::string check, kept, secondKept;
        std::string typedShown;  // what the refusal page shows of the typed values
    };
    const Fields invoices = {{"Action", "saveInvoices"}, {"BaseSuffix", "3"},     {"InvoiceSuffix", "2"},
                             {"JournalSuffix", "2"},     {"VATPercent", "25"},    {"OverdueInterest", "8"}};
    auto with = [](Fields f, const Fields& more) {
        f.insert(f.end(), more.begin(), more.end());
        return f;
    };
    const Case cases[] = {
        {"invoices", "KX_Set_Firm", "Action=getInvoices", with(invoices, {{"PaymentTerms", "20"}}),
         with(invoices, {{"PaymentTerms", "45"}}), "SELECT PaymentTerms FROM KX_BillingInfo", "20", "45",
         "name=\"PaymentTerms\" value=\"45\""},
        {"accounts", "KX_Set_Firm", "Action=getAccounts", {{"Action", "saveAccounts"}, {"InsideSE", "3001"}},
         {{"Action", "saveAccounts"}, {"InsideSE", "3002"}}, "SELECT InsideSE FROM KX_ContoNumbers WHERE ContoID = 1",
         "3001", "3002", "value=\"3002\""},
        {"languages", "KX_Set_Firm", "Action=getLanguages",
         {{"Action", "saveLanguages"}, {"IsActive", "EN"}, {"IsActive", "SE"}, {"IsDefault", "SE"}},
         {{"Action", "saveLanguages"}, {"IsActive", "EN"}, {"IsActive", "SE"}, {"IsDefault", "EN"}},
         "SELECT LanguageID FROM ELQ_Languages WHERE Is_Default = 1", "SE", "EN",
         "name=\"IsDefault\" value=\"EN\" checked"},
        {"minute step", "KX_Set_Firm", "Action=getMinuteSettings",
         {{"Action", "saveMinuteSettings"}, {"MinuteInterval", "30"}},
         {{"Action", "saveMinuteSettings"}, {"MinuteInterval", "10"}},
         "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'MinuteInterval'", "30", "10",
         "value=\"10\" checked"},
        {"time order", "KX_Set_Firm", "Action=getTimeTypes", {{"Action", "saveTimeOrder"}, {"TimeTypeOrder#1", "5"}},
         {{"Action", "saveTimeOrder"}, {"TimeTypeOrder#1", "7"}}, "SELECT OrderBy FROM KX_TimeTypes WHERE TimeTypeID = 1",
         "5", "7", "Name=\"TimeTypeOrder#1\" size=\"1\"  maxlength=\"3\" value=\"7\""},
        {"project folders", "KX_Set_Firm", "Action=getProjectFolders",
         {{"Action", "saveProjectFolders"}, {"FolderName", "Alpha"}},
         {{"Action", "saveProjectFolders"}, {"FolderName", "Beta"}},
         "SELECT string_agg(FolderName, ',') FROM KX_Project_Folders", "Alpha", "Beta", "value=\"Beta\""},
        {"customer folders", "KX_Set_Firm", "Action=getCustomerFolders",
         {{"Action", "saveCustomerFolders"}, {"FolderName", "Offers"}, {"ProductionPath_Server", "/srv/a"}},
         {{"Action", "saveCustomerFolders"}, {"FolderName", "Offers"}, {"ProductionPath_Server", "/srv/b"}},
         "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'ProductionPath_Server'", "/srv/a", "/srv/b",
         "value=\"/srv/b\""},
        {"week settings", "KX_Set_Holidays", "Action=editWeekSettings",
         {{"Action", "saveWeekSettings"}, {"FirstWeekDay", "0"}},
         {{"Action", "saveWeekSettings"}, {"FirstWeekDay", "6"}},
         "SELECT SettingValue FROM KX_Settings WHERE SettingName = 'FirstWeekDay'", "0", "6",
         "value=\"6\" selected"},
    };
    const std::string admin2 = env->login("admin2", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tabA = stampIn(env->get(c.program, c.page, admin).body());
        std::string tabB = stampIn(env->get(c.program, c.page, admin2).body());
        ASSERT_FALSE(tabA.empty());
        ASSERT_EQ(tabA, tabB);
        std::string a = post(c.program, with(c.first, {{"RowStamp", tabA}}), admin);
        EXPECT_FALSE(contains(a, kChanged)) << a;
        EXPECT_EQ(value(c.check), c.kept);

        std::string b = post(c.program, with(c.second, {{"RowStamp", tabB}}), admin2);
        EXPECT_TRUE(contains(b, kChanged)) << b;
        EXPECT_TRUE(contains(b, "Stored now")) << b;
        EXPECT_TRUE(contains(b, c.typedShown)) << b;
        EXPECT_EQ(value(c.check), c.kept);
        std::string current = stampIn(b);
        EXPECT_EQ(current, stampIn(a));

        // The refusal page's form saved as it stands stores what was typed.
        std::string again = post(c.program, with(c.second, {{"RowStamp", current}}), admin2);
        EXPECT_FALSE(contains(again, kChanged)) << again;
        EXPECT_EQ(value(c.check), c.secondKept);
    }
}

// The pages post every save with its action: a post without one (or with
// an empty one) is a bad request that stores nothing, not the start page.
TEST_F(FirmTest, ASavePostedWithoutItsActionIsABadRequest) {
    const std::string before = digest({"KX_CompanyInfo", "KX_BillingInfo"});
    for (const Fields& f : {Fields{{"CompanyName", "Lost"}}, Fields{{"Action", ""}, {"CompanyName", "Lost"}},
                            Fields{{"Action", ""}, {"PaymentTerms", "12"}}}) {
        kxtest::CgiResult r = env->post("KX_Set_Firm", kxtest::formBody(f), admin);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.headers();
    }
    EXPECT_EQ(digest({"KX_CompanyInfo", "KX_BillingInfo"}), before);
    // The start page itself still opens.
    kxtest::CgiResult start = env->get("KX_Set_Firm", "", admin);
    EXPECT_FALSE(start.headers().starts_with("Status: 400")) << start.headers();
    EXPECT_TRUE(contains(start.body(), "<html")) << start.body();
}
