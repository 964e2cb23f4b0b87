// The customer register: cards, automatic-title Name and Path with the
// customer folders, contacts, delete refusals, rights and the export.
#include <filesystem>

#include "HtmlForms.h"
#include "RegistersFixture.h"

using namespace kxtest;
using namespace registerstest;
namespace fs = std::filesystem;

namespace {

class ClientsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("registers_clients", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    // A save of a stored card is made from the card as it stands.
    CgiResult clients(const Fields& f, const std::string& cookie) {
        const std::string action = fieldOf(f, "Action"), id = fieldOf(f, "CustomerID"),
                          contact = fieldOf(f, "ContactID");
        std::string page;
        if (action == "SaveCustomer" && isStoredKey(id)) page = "Action=GetCustomer&CustomerID=" + id;
        if (action == "SaveContact" && isStoredKey(id) && isStoredKey(contact))
            page = "Action=AddContact&CustomerID=" + id + "&ContactID=" + contact;
        return env->post("KX_Set_Clients", formBody(fromPage(*env, "KX_Set_Clients", page, f, cookie)), cookie);
    }
    std::string value(const std::string& q) { return row(*env, q); }
    static Fields customer(const std::string& id, const std::string& company) {
        return {{"Action", "SaveCustomer"}, {"CustomerID", id},       {"Company", company},
                {"Title", "T"},             {"Address", "Box 1"},     {"VisitAddress", "Street 2"},
                {"City", "Town"},           {"Zipcode", "123"},       {"Country", "Sweden"},
                {"Phonenumber", "08-1"},    {"Fax", "08-2"},          {"Cellphonenumber", "070"},
                {"WWWAddress", "www.x.example"}, {"Department", "IT"}, {"CountryGroup", "1"}};
    }
    static Fields contact(const std::string& customerId, const std::string& contactId, const std::string& first) {
        return {{"Action", "SaveContact"}, {"CustomerID", customerId}, {"ContactID", contactId},
                {"FName", first},          {"LName", "Person"},        {"Title", "Boss"},
                {"Email", "p@example.com"}, {"Address", "A"},          {"Zipcode", "Z"},
                {"City", "C"},             {"Country", "S"},           {"Phonenumber", "P"},
                {"Fax", "F"},              {"Cellphonenumber", "M"}};
    }
    // A fresh folder root and automatic titles on or off.
    std::string autoTitles(bool on, const std::string& root = "prod") {
        std::string dir = root.empty() ? "" : env->path(root);
        if (!dir.empty()) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        env->sql("UPDATE KX_Settings SET SettingValue = CASE SettingName WHEN 'AutoTitle_on' THEN '" +
                 std::string(on ? "1" : "0") + "' WHEN 'ProductionPath_Server' THEN '" + dir +
                 "' ELSE SettingValue END");
        return dir;
    }
    std::string newestId() { return value("SELECT MAX(CustomerID) FROM KX_Customers"); }
};
std::unique_ptr<TestEnv> ClientsTest::env;

TEST_F(ClientsTest, NewCustomerWithPathGetsItsFoldersOnce) {
    std::string root = autoTitles(true);
    std::string leader = env->login("leader");
    CgiResult r = clients(with(with(customer("0", "Acme AB"), "Name", "ACME"), "Path", "Acme"), leader);
    std::string id = newestId();
    EXPECT_EQ(id, "5");
    EXPECT_TRUE(contains(r.body(), "name=\"CustomerID\" value=\"5\"")) << r.body();
    EXPECT_EQ(value("SELECT concat_ws('/', Company, Name, Path, Title, Department, CountryGroup) FROM KX_Customers "
                    "WHERE CustomerID = 5"),
              "Acme AB/ACME/Acme/T/IT/1");
    for (const char* sub : {"Agreements", "Correspondence"}) EXPECT_TRUE(fs::is_directory(root + "/Acme/" + sub));
    // The card offers Name (disabled at four characters) and Path.
    EXPECT_TRUE(contains(r.body(), "name=\"Name\" value=\"ACME\" maxlength=4 disabled>")) << r.body();
    EXPECT_TRUE(contains(r.body(), "<input type=\"hidden\" name=\"OldPath\" value=\"Acme\">"));

    // The same Path again (now the old one) makes nothing.
    fs::remove_all(root + "/Acme/Agreements");
    clients(with(with(customer("5", "Acme AB"), "Path", "Acme"), "OldPath", "Acme"), leader);
    EXPECT_FALSE(fs::exists(root + "/Acme/Agreements"));
}

TEST_F(ClientsTest, PathAndNameRules) {
    std::string root = autoTitles(true);
    std::string leader = env->login("leader");
    env->sql("INSERT INTO KX_Customers (CustomerID, Company, Name, Path) VALUES (20, 'Path AB', 'PATH', 'PathAB')");
    auto card = [](const std::string& name, const std::string& path) {
        return with(with(with(customer("20", "Renamed AB"), "Name", name), "Path", path), "OldPath", "PathAB");
    };
    // A folder name is refused, never rewritten, and nothing of the card is
    // saved; so is a blank Name or Path (both marked required).
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {card("PATH", "../x"), "Folder: is not a valid value."},
        {card("PATH", "/x"), "Folder: is not a valid value."},
        {card("PATH", "a/b"), "Folder: is not a valid value."},
        {card("PATH", "a\\b"), "Folder: is not a valid value."},
        {card("PATH", ".."), "Folder: is not a valid value."},
        {card("PATH", withNul("a", "b")), "Folder: is not a valid value."},
        {card("PATH", "a\tb"), "Folder: is not a valid value."},
        {card("PATH", " "), "Folder: is missing."},
        {without(card("PATH", "x"), "Path"), "Folder: is missing."},
        {card("  ", "PathAB"), "Short name: is missing."},
    };
    const std::string before = digest(*env, {"KX_Customers"});
    for (const Case& c : cases) {
        CgiResult r = clients(c.fields, leader);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "name=\"Company\" value=\"Renamed AB\"")) << c.message;  // as typed
        EXPECT_EQ(digest(*env, {"KX_Customers"}), before) << c.message;
    }
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_FALSE(fs::exists(env->path("x")));

    // No folder root: the folder cannot be made, so nothing is saved.
    autoTitles(true, "");
    CgiResult r = clients(card("PATH", "NewPath"), leader);
    EXPECT_TRUE(contains(r.body(), "Folder: NewPath  not created error=2")) << r.body();
    EXPECT_EQ(digest(*env, {"KX_Customers"}), before);

    // A Path another customer has stays out; the rest of the card is saved.
    root = autoTitles(true);
    r = clients(card("PATH", "NordicLogistics"), leader);
    EXPECT_TRUE(contains(r.body(), "NordicLogistics is the folder of another customer.")) << r.body();
    EXPECT_EQ(value("SELECT concat_ws('/', Company, Name, Path) FROM KX_Customers WHERE CustomerID = 20"),
              "Renamed AB/PATH/PathAB");
    EXPECT_TRUE(contains(r.body(), "name=\"Path\" value=\"PathAB\"")) << r.body();
    EXPECT_TRUE(fs::is_empty(root));
    env->sql("UPDATE KX_Customers SET Company = 'Path AB' WHERE CustomerID = 20");

    // A stored Name of four characters is not sent (the card disables it)
    // and stays.

    clients(without(card("", "PathAB"), "Name"), leader);
    EXPECT_EQ(value("SELECT concat_ws('/', Company, Name, Path) FROM KX_Customers WHERE CustomerID = 20"),
              "Renamed AB/PATH/PathAB");
    // A Name another customer has is cut to three characters.
    r = clients(card("NOLO", "PathAB"), leader);
    EXPECT_TRUE(contains(r.body(), "Another customer has this short name")) << r.body();
    EXPECT_EQ(value("SELECT Name FROM KX_Customers WHERE CustomerID = 20"), "NOL");

    // Automatic titles off: Name and Path are neither shown nor changed.
    autoTitles(false);
    r = clients(with(with(with(customer("20", "Off AB"), "Name", "ZZZZ"), "Path", "OffPath"), "OldPath", "PathAB"),
                leader);
    EXPECT_EQ(value("SELECT concat_ws('/', Company, Name, Path) FROM KX_Customers WHERE CustomerID = 20"),
              "Off AB/NOL/PathAB");
    EXPECT_FALSE(contains(r.body(), "name=\"Path\""));
    EXPECT_FALSE(contains(r.body(), "name=\"Name\""));
    EXPECT_FALSE(fs::exists(root + "/OffPath"));
}

TEST_F(ClientsTest, BadCardsStoreNothingAndKeepWhatWasTyped) {
    autoTitles(false);
    std::string leader = env->login("leader");
    env->sql("INSERT INTO KX_Customers (CustomerID, Company, Title, City, Phonenumber, CountryGroup) VALUES "
             "(50, 'Keep AB', 'CEO', 'Lund', '046-1', 2)");
    const Fields good = with(customer("50", kAgren), "City", kGoteborg);
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        // An update that sends nothing but its key blanks nothing.
        {{{"Action", "SaveCustomer"}, {"CustomerID", "50"}}, "Company: is missing."},
        {with(good, "Company", "   "), "Company: is missing."},
        {with(good, "Company", withNul("Keep", " AB")), "Company: is not a valid value."},
        {with(good, "Title", "C\x01O"), "Title: is not a valid value."},
        {with(good, "Company", std::string(76, 'x')), "Company: is outside the allowed values."},
        {with(good, "WWWAddress", std::string(151, 'w')), "Web address: is outside the allowed values."},
        {with(good, "CountryGroup", "9"), "Country group: is outside the allowed values."},
        {with(good, "CountryGroup", "1x"), "Country group: is not a valid value."},
        {with(good, "CustomerID", "5x"), "CustomerID: is not a valid value."},
        {with(good, "CustomerID", "999"), kDeleted},
    };
    const std::vector<std::string> tables = {"KX_Customers", "KX_Customer_Contacts"};
    const std::string before = digest(*env, tables);
    for (const Case& c : cases) {
        CgiResult r = clients(c.fields, leader);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_EQ(digest(*env, tables), before) << c.message;
    }
    // The refused card shows what was typed, not what is stored.
    CgiResult r = clients(with(good, "CountryGroup", "9"), leader);
    EXPECT_TRUE(contains(r.body(), "name=\"Company\" value=\"\xC5gren &amp; S\xF6ner Bygg AB\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"City\" value=\"G\xF6teborg\""));

    // An update changes what it sends: a blank text clears, one not sent
    // stays, and so does the country group.
    clients({{"Action", "SaveCustomer"}, {"CustomerID", "50"}, {"Company", kAgren}, {"City", kGoteborg},
             {"Title", ""}},
            leader);
    EXPECT_EQ(value("SELECT concat_ws('/', Company, Title, City, Phonenumber, CountryGroup) FROM KX_Customers "
                    "WHERE CustomerID = 50"),
              "\u00C5gren & S\u00F6ner Bygg AB//G\u00F6teborg/046-1/2");
}

TEST_F(ClientsTest, ASecondCreateSubmitMakesNoSecondCustomer) {
    autoTitles(false);
    std::string leader = env->login("leader");
    const Fields fresh = with(customer("0", "Caf\xE9 \xC5str\xF6m AB"), "City", kGoteborg);
    const std::string count = value("SELECT COUNT(*) FROM KX_Customers");
    CgiResult first = clients(fresh, leader);
    EXPECT_FALSE(contains(first.body(), kRefused)) << first.body();
    const std::string id = newestId();
    EXPECT_EQ(value("SELECT Company || '/' || City FROM KX_Customers WHERE CustomerID = " + id),
              "Caf\u00E9 \u00C5str\u00F6m AB/G\u00F6teborg");
    // The same submit again, and the same name with blanks around it.
    for (const std::string& name : {std::string("Caf\xE9 \xC5str\xF6m AB"), std::string(" Caf\xE9 \xC5str\xF6m AB ")}) {
        CgiResult again = clients(with(fresh, "Company", name), leader);
        EXPECT_TRUE(contains(again.body(), "A customer with this company name already exists. Nothing was saved."))
            << again.body();
        EXPECT_TRUE(contains(again.body(), "name=\"CustomerID\" value=\"0\""));
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Customers"), std::to_string(std::stoi(count) + 1));
}

TEST_F(ClientsTest, FailingUpdateAfterANewKeyLeavesNoRowAndNoFolder) {
    std::string root = autoTitles(true);
    std::string leader = env->login("leader");
    env->sql("CREATE FUNCTION kx_test_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused by test'; END "
             "$$ LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_fail BEFORE UPDATE ON KX_Customers FOR EACH ROW WHEN (NEW.Company = 'Broken AB') "
             "EXECUTE FUNCTION kx_test_fail();"
             "CREATE TRIGGER kx_fail_contact BEFORE UPDATE ON KX_Customer_Contacts FOR EACH ROW "
             "WHEN (NEW.FName = 'Broken') EXECUTE FUNCTION kx_test_fail();");
    std::string count = value("SELECT COUNT(*) FROM KX_Customers");
    CgiResult r = clients(with(customer("0", "Broken AB"), "Path", "Broken"), leader);
    EXPECT_TRUE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Customers"), count);
    EXPECT_FALSE(fs::exists(root + "/Broken"));
    r = clients(contact("1", "0", "Broken"), leader);
    EXPECT_TRUE(contains(r.body(), kRefused));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Customer_Contacts WHERE CustomerID = 1"), "2");
    env->sql("DROP TRIGGER kx_fail ON KX_Customers; DROP TRIGGER kx_fail_contact ON KX_Customer_Contacts;");
    autoTitles(false);
}

TEST_F(ClientsTest, ContactsBelongToExistingCustomersAndLeaveProjectsWhenDeleted) {
    std::string leader = env->login("leader");
    clients(contact("2", "0", "Nina"), leader);
    EXPECT_EQ(value("SELECT ContactID || '/' || FName || '/' || Email FROM KX_Customer_Contacts WHERE CustomerID = 2 "
                    "AND FName = 'Nina'"),
              "2/Nina/p@example.com");
    // Keys that are no keys are refused; keys of no row are not found.
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {contact("999", "0", "Orphan"), kNotFound},
        {contact("2", "77", "Orphan"), kDeleted},
        {contact("-1", "0", "Orphan"), "CustomerID: is outside the allowed values."},
        {contact("2", "-3", "Orphan"), "ContactID: is outside the allowed values."},
        {contact("2", "x", "Orphan"), "ContactID: is not a valid value."},
        {contact("2", "0", withNul("Or", "phan")), "First name: is not a valid value."},
        {with(contact("2", "0", "Orphan"), "Email", std::string(81, 'e')), "E-mail: is outside the allowed values."},
        {with(contact("2", "0", " "), "LName", ""), "First name: is missing. Last name: is missing."},
        // Both names of a stored contact blanked.
        {with(contact("2", "1", ""), "LName", " "), "First name: is missing. Last name: is missing."},
        // The second submit of a new contact.
        {with(contact("2", "0", "Nina"), "LName", " Person "),
         "The customer already has a contact person with this name. Nothing was saved."},
        {{{"Action", "DeleteContact"}, {"CustomerID", "2"}, {"ContactID", "77"}}, kNotFound},
    };
    std::string before = digest(*env, {"KX_Customer_Contacts", "KX_ClientContacts"});
    for (const Case& c : cases) {
        CgiResult r = clients(c.fields, leader);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_EQ(digest(*env, {"KX_Customer_Contacts", "KX_ClientContacts"}), before) << c.message;
    }
    // A refused contact card shows what was typed.
    EXPECT_TRUE(contains(clients(with(contact("2", "0", kGoteborg), "Email", std::string(81, 'e')), leader).body(),
                         "name=\"FName\" value=\"G\xF6teborg\""));
    // An update without its card's stamp that changes a field is refused
    // and stores nothing; the rest stays.
    const std::string stored = value("SELECT FName || '/' || COALESCE(City, '') || '/' || Email FROM "
                                     "KX_Customer_Contacts WHERE CustomerID = 2 AND ContactID = 2");
    EXPECT_TRUE(contains(env->post("KX_Set_Clients",
                                   formBody({{"Action", "SaveContact"}, {"CustomerID", "2"}, {"ContactID", "2"},
                                             {"City", kGoteborg}}),
                                   leader)
                             .body(),
                         "Someone else changed this item after you opened it"));
    EXPECT_EQ(value("SELECT FName || '/' || COALESCE(City, '') || '/' || Email FROM KX_Customer_Contacts WHERE "
                    "CustomerID = 2 AND ContactID = 2"),
              stored);

    // Mari (customer 2, contact 1) is a contact of projects 2 and 5.
    CgiResult r = clients({{"Action", "DeleteContact"}, {"CustomerID", "2"}, {"ContactID", "1"}}, leader);
    EXPECT_TRUE(contains(r.body(), "name=\"CustomerID\" value=\"2\"")) << r.body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ClientContacts WHERE CustomerID = 2 AND ContactID = 1"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Customer_Contacts WHERE CustomerID = 2 AND ContactID = 1"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_ClientContacts"), "4");
}

TEST_F(ClientsTest, DeletesAreRefusedWhileReferredToInOrder) {
    std::string admin = env->login("admin");
    env->sql("INSERT INTO KX_Customers (CustomerID, Company) VALUES (30, 'Contacts only'), (31, 'Invoice only'), "
             "(32, 'Base only'), (33, 'Free');"
             "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID) VALUES (30, 1);"
             "INSERT INTO KX_Billing_Header (InvoiceNumber, CustomerID) VALUES (9031, 31);"
             "INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, CustomerID) VALUES (9032, 32);");
    struct Case {
        std::string id, message;
    } cases[] = {
        {"1", "The customer has projects"},  // projects and contacts: projects first
        {"30", "The customer has contact persons"},
        {"31", "The customer has invoices"},
        {"32", "The customer has invoice bases"},
        {"0", kRefused},
        {"-1", kRefused},
        {"1.5", kRefused},
        {"999", kNotFound},
    };
    for (const Case& c : cases) {
        CgiResult r = clients({{"Action", "DeleteCustomer"}, {"CustomerID", c.id}}, admin);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.id << "\n" << r.body();
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Customers WHERE CustomerID IN (1, 30, 31, 32)"), "4");
    CgiResult r = clients({{"Action", "DeleteCustomer"}, {"CustomerID", "33"}}, admin);
    EXPECT_TRUE(contains(r.body(), "id=\"customers\"")) << r.body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Customers WHERE CustomerID = 33"), "0");
    // CustomerID below 0 is never updated.
    env->sql("INSERT INTO KX_Customers (CustomerID, Company) VALUES (-5, 'Hidden')");
    EXPECT_TRUE(contains(clients(customer("-5", "Changed"), admin).body(), kRefused));
    EXPECT_EQ(value("SELECT Company FROM KX_Customers WHERE CustomerID = -5"), "Hidden");
}

TEST_F(ClientsTest, MembersReadButNeverWrite) {
    std::string anna = env->login("anna");
    std::string before = value("SELECT string_agg(concat_ws('/', CustomerID, Company, Path), ',' ORDER BY CustomerID) "
                               "FROM KX_Customers") +
                         value("SELECT string_agg(concat_ws('/', CustomerID, ContactID, FName), ',' ORDER BY 1) FROM "
                               "KX_Customer_Contacts");
    for (const Fields& f : {customer("0", "Mine AB"), customer("3", "Mine AB"),
                            Fields{{"Action", "DeleteCustomer"}, {"CustomerID", "33"}},
                            contact("3", "0", "Eve"), contact("3", "1", "Eve"),
                            Fields{{"Action", "DeleteContact"}, {"CustomerID", "3"}, {"ContactID", "2"}}}) {
        CgiResult r = clients(f, anna);
        EXPECT_TRUE(contains(r.body(), kRefused)) << f[0].second;
        EXPECT_TRUE(r.headers().starts_with("Status: 403")) << f[0].second;
        EXPECT_FALSE(contains(r.body(), "method=\"post\"")) << f[0].second;  // the read-only card
    }
    // A GET of a write is refused for a leader too.
    EXPECT_TRUE(contains(env->get("KX_Set_Clients", "Action=DeleteCustomer&CustomerID=33", env->login("leader")).body(),
                         kRefused));
    EXPECT_EQ(value("SELECT string_agg(concat_ws('/', CustomerID, Company, Path), ',' ORDER BY CustomerID) FROM "
                    "KX_Customers") +
                  value("SELECT string_agg(concat_ws('/', CustomerID, ContactID, FName), ',' ORDER BY 1) FROM "
                        "KX_Customer_Contacts"),
              before);
    std::string page = env->get("KX_Set_Clients", "Action=GetCustomer&CustomerID=3", anna).body();
    EXPECT_TRUE(contains(page, "Harbour Systems Inc"));
    EXPECT_FALSE(contains(page, "deleteCustomer"));
    EXPECT_FALSE(contains(env->get("KX_Set_Clients", "Action=FreeSearch", anna).body(), "type=\"submit\" value=\"New"));
}

TEST_F(ClientsTest, SearchAndCardsQuoteStoredTexts) {
    std::string leader = env->login("leader");
    env->sql("INSERT INTO KX_Customers (CustomerID, Company, Phonenumber) VALUES (40, 'O''Neil <script>x</script>', "
             "'1\"2');"
             "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName) VALUES (40, 1, '<b>', 'D''Arc');");
    std::string page = env->get("KX_Set_Clients", "Action=FreeSearch&SearchVar=" + urlEncode("o'neil"), leader).body();
    EXPECT_TRUE(contains(page, "CustomerID=40&amp;FrameSet=KX\">O&#39;Neil &lt;script&gt;x&lt;/script&gt;</a>"))
        << page;
    EXPECT_TRUE(contains(page, "<td>1&#34;2&nbsp;</td>"));
    EXPECT_FALSE(contains(page, "<script>x"));
    EXPECT_FALSE(contains(page, "Nordic Logistics"));
    page = env->get("KX_Set_Clients", "Action=GetCustomer&CustomerID=40", leader).body();
    EXPECT_TRUE(contains(page, "value=\"O&#39;Neil &lt;script&gt;x&lt;/script&gt;\""));
    EXPECT_TRUE(contains(page, "ContactID=1&amp;FrameSet=KX\">&lt;b&gt; D&#39;Arc</a><br>")) << page;
    // As a pop-up from a project: a close button, no way back to the list.
    page = env->get("KX_Set_Clients", "Action=GetCustomer&CustomerID=40&FromProject=1", leader).body();
    EXPECT_TRUE(contains(page, "<input type=\"button\" value=\"Close\" onClick=\"window.close()\">")) << page;
    EXPECT_TRUE(contains(page, "<!--<p><a href=\"KX_Set_Clients.exe?Action=FreeSearch"));
}

TEST_F(ClientsTest, ExportListsCustomersWithTheirContacts) {
    std::string leader = env->login("leader");
    env->sql("DELETE FROM KX_ClientContacts; DELETE FROM KX_Customer_Contacts; DELETE FROM KX_Project; "
             "DELETE FROM KX_Billing_Header; DELETE FROM KX_BillingBase_Header; DELETE FROM KX_Customers;"
             "INSERT INTO KX_Customers (CustomerID, Company, Address, VisitAddress, Zipcode, City, Country, "
             "Phonenumber, Fax, WWWAddress, Department) VALUES "
             "(0, 'Not listed', '', '', '', '', '', '', '', '', ''),"
             "(1, 'Alpha', 'Box\t1', 'V', 'Z', 'C', 'S', 'P', 'F', 'W', 'D\nE'),"
             "(2, 'Beta', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
             "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, Title, FName, LName, Address, Zipcode, City, "
             "Country, Phonenumber, Fax, Cellphonenumber, Email) VALUES "
             "(1, 1, 'Ti', 'Fn', 'Ln', 'Ad', 'Zi', 'Ci', 'Co', 'Ph', 'Fa', 'Mo', 'e@x'),"
             "(1, 2, 'T2', 'F2', 'L2', '', '', '', '', '', '', '', '');");
    CgiResult r = env->get("KX_Set_Clients", "Action=GetExcel", leader);
    EXPECT_TRUE(contains(r.body(), "href=\"../excelfiles/leader.xls?")) << r.body();
    EXPECT_EQ(env->readFile("excel/leader.xls"),
              "Customer number\tCompany\tAddress\tVisiting address\tZip code\tCity\tCountry\tTelephone\tFax\t"
              "Web address\tDepartment\t\n\n"
              "1\tAlpha\tBox 1\tV\tZ\tC\tS\tP\tF\tW\tD E\t\n"
              "\tContact persons\tTitle\tFirst name\tLast name\tAddress\tZip code\tCity\tCountry\tTelephone\tFax\t"
              "Mobile telephone\tE-mail\t\n"
              "\t\tTi\tFn\tLn\tAd\tZi\tCi\tCo\tPh\tFa\tMo\te@x\t\n"
              "\t\tT2\tF2\tL2\t\t\t\t\t\t\t\t\t\n"
              "2\tBeta\t\t\t\t\t\t\t\t\t\t\n");
}

}  // namespace

// A save against a card changed since it was opened is refused on the card,
// which keeps what was typed, shows what is stored beside it and carries the
// current stamp: saving that card as it stands stores the typed values.
TEST_F(ClientsTest, AStaleSaveIsRefusedOnTheCardAndSavedByItsSecondClick) {
    const std::string changed = "Someone else changed this item after you opened it, and changed";
    autoTitles(false);
    std::string leader = env->login("leader");
    env->sql("INSERT INTO KX_Customers (CustomerID, Company, City, CountryGroup) VALUES (60, 'Stale AB', 'Lund', 1)");
    // The card's form as a browser would post it, with fields set.
    auto card = [](const std::string& page, const Fields& set) {
        for (HtmlForm& f : parseForms(page)) {
            if (f.name != "customer") continue;
            for (const auto& [name, value] : set) f.set(name, value);
            return f;
        }
        return HtmlForm();
    };
    auto open = [&] { return env->get("KX_Set_Clients", "Action=GetCustomer&CustomerID=60", leader).body(); };
    const std::string first = open(), second = open();
    ASSERT_TRUE(card(first, {}).has("RowStamp"));
    env->post("KX_Set_Clients", card(first, {{"City", "Malmo"}}).body(), leader);
    EXPECT_EQ(value("SELECT City FROM KX_Customers WHERE CustomerID = 60"), "Malmo");

    CgiResult refused =
        env->post("KX_Set_Clients", card(second, {{"City", "Ystad"}, {"Company", "Stale & Co"}}).body(), leader);
    EXPECT_TRUE(contains(refused.body(), changed)) << refused.body();
    EXPECT_TRUE(contains(refused.body(), "<td>Malmo</td><td>Ystad</td>")) << refused.body();
    EXPECT_FALSE(contains(refused.body(), "<td>1</td><td>1</td>"));  // unchanged fields are left out
    EXPECT_EQ(value("SELECT concat_ws('/', Company, City) FROM KX_Customers WHERE CustomerID = 60"),
              "Stale AB/Malmo");

    // The second click stores what was typed; the same post again merges
    // with the row it stored and changes nothing.
    const std::string again = card(refused.body(), {}).body();
    EXPECT_FALSE(contains(env->post("KX_Set_Clients", again, leader).body(), changed));
    EXPECT_EQ(value("SELECT concat_ws('/', Company, City) FROM KX_Customers WHERE CustomerID = 60"),
              "Stale & Co/Ystad");
    EXPECT_FALSE(contains(env->post("KX_Set_Clients", again, leader).body(), changed));
    EXPECT_EQ(value("SELECT concat_ws('/', Company, City) FROM KX_Customers WHERE CustomerID = 60"),
              "Stale & Co/Ystad");
}
