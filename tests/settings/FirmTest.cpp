// Company data, number series, accounts, languages, minute step and folders.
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
        for (const Fields& f : posts) EXPECT_TRUE(contains(firm(f, cookie), kRefused)) << user << " " << f[0].second;
    }
    EXPECT_EQ(numbers() + folders("KX_Project_Folders") +
                  value("SELECT string_agg(ResultUnit, ',' ORDER BY ResultUnit) FROM KX_ResultUnit"),
              before);
    EXPECT_EQ(value("SELECT CompanyName FROM KX_CompanyInfo"), "Demo Consulting AB");
    EXPECT_EQ(value("SELECT LanguageID FROM ELQ_Languages WHERE Is_Default = 1"), "EN");
}

TEST_F(FirmTest, CompanyRowIsSavedAsTypedAndShownQuoted) {
    std::string body = firm({{"Action", "saveBasic"}, {"CompanyName", "O'Hara <script>x</script>"},
                             {"City", "G\xF6teborg"}, {"TaxNumber", std::string(30, '9')}});
    EXPECT_EQ(value("SELECT concat_ws('/', CompanyName, City, TaxNumber) FROM KX_CompanyInfo"),
              "O'Hara <script>x</script>/G\xC3\xB6teborg/" + std::string(25, '9'));
    EXPECT_TRUE(contains(body, "value=\"O&#39;Hara &lt;script&gt;x&lt;/script&gt;\"")) << body;
    EXPECT_FALSE(contains(body, "<script>x"));

    // A database without the row gets one when the page is read.
    env->sql("DELETE FROM KX_CompanyInfo");
    firm({{"Action", "getBasic"}});
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_CompanyInfo"), "1");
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
    };
    for (const Case& c : cases) {
        std::string before = numbers();
        std::string body = firm({{"Action", "saveInvoices"}, {"BaseSuffix", c.base}, {"InvoiceSuffix", c.invoice},
                                 {"JournalSuffix", c.journal}, {"InvoicePrefix", "F-"}, {"PaymentTerms", "20"},
                                 {"VATPercent", "12.5"}});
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

TEST_F(FirmTest, AccountsKeepRowsWithoutValues) {
    Fields f = {{"Action", "saveAccounts"}};
    for (const char* column : {"InsideSE", "InsideEU", "OutsideEU"})
        for (int i = 0; i < 2; ++i) f.push_back({column, std::string(column).substr(0, 2) + std::to_string(i)});
    f.push_back({"InsideSE", "3999"});  // a third value for one column only
    std::string body = firm(f);
    EXPECT_EQ(value("SELECT string_agg(concat_ws(':', InsideSE, InsideEU, OutsideEU), ',' ORDER BY ContoID) "
                    "FROM KX_ContoNumbers"),
              "In0:In0:Ou0,In1:In1:Ou1,3999:3028:3029,2611:2611:2611,3740:3740:3740,1510:1510:1510,"
              "2614:2614:2614");
    EXPECT_TRUE(contains(body, "name=\"InsideSE\" value=\"3999\"")) << body;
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
    // An unknown default is no default; a known one moves it.
    firm({{"Action", "saveLanguages"}, {"IsActive", "EN"}, {"IsDefault", "XX'"}});
    EXPECT_EQ(value("SELECT LanguageID FROM ELQ_Languages WHERE Is_Default = 1"), "EN");
    std::string body = firm({{"Action", "saveLanguages"}, {"IsActive", "EN"}, {"IsDefault", "SE"}});
    EXPECT_EQ(value("SELECT string_agg(LanguageID, ',') FROM ELQ_Languages WHERE Is_Default = 1"), "SE");
    EXPECT_TRUE(contains(body, "name=\"IsDefault\" value=\"SE\" checked")) << body;
}

TEST_F(FirmTest, FolderListsTakeOnlyPlainNames) {
    firm({{"Action", "saveProjectFolders"}, {"FolderName", "Site photos"}, {"FolderName", ""},
          {"FolderName", "Reports"}});
    EXPECT_EQ(folders("KX_Project_Folders"), "Reports,Site_photos");
    for (const char* bad : {"../x", "a/b", "a\\b", "..", "."}) {
        std::string body = firm({{"Action", "saveProjectFolders"}, {"FolderName", "Fine"}, {"FolderName", bad}});
        EXPECT_TRUE(contains(body, "Nothing was saved")) << bad;
    }
    EXPECT_EQ(folders("KX_Project_Folders"), "Reports,Site_photos");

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

    // The minute step.
    body = firm({{"Action", "saveMinuteSettings"}, {"MinuteInterval", "30"}});
    EXPECT_TRUE(contains(body, "value=\"30\" checked")) << body;
    EXPECT_EQ(sqlLog(), "");
}
