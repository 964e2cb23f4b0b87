// The supplier register: cards, contacts, delete refusals, rights and the
// export; the supplier row 0 never shows.
#include "RegistersFixture.h"

using namespace kxtest;
using namespace registerstest;

namespace {

class SuppliersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("registers_suppliers", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    // A save of a stored card is made from the card as it stands.
    CgiResult suppliers(const Fields& f, const std::string& cookie) {
        const std::string action = fieldOf(f, "Action"), id = fieldOf(f, "DelivID"), contact = fieldOf(f, "ContactID");
        std::string page;
        if (action == "SaveDeliverer" && isStoredKey(id)) page = "Action=GetDeliverer&DelivID=" + id;
        if (action == "SaveContact" && isStoredKey(id) && isStoredKey(contact))
            page = "Action=AddContact&DelivID=" + id + "&ContactID=" + contact;
        return env->post("KX_Set_Suppliers", formBody(fromPage(*env, "KX_Set_Suppliers", page, f, cookie)), cookie);
    }
    std::string value(const std::string& q) { return row(*env, q); }
    static Fields supplier(const std::string& id, const std::string& name) {
        return {{"Action", "SaveDeliverer"}, {"DelivID", id},        {"Company", name},
                {"Address", "Box 9"},        {"VisitAddress", "V"},  {"City", "C"},
                {"Zipcode", "Z"},            {"Country", "S"},       {"Phonenumber", "P"},
                {"Fax", "F"},                {"Cellphonenumber", "M"}, {"WWWAddress", "W"},
                {"OrganisationNumber", "556"}, {"Email", "e@x"},     {"Short_DelivName", "SH"},
                {"Description", "Desc"}};
    }
    static Fields contact(const std::string& delivId, const std::string& contactId, const std::string& first) {
        return {{"Action", "SaveContact"}, {"DelivID", delivId}, {"ContactID", contactId}, {"FName", first},
                {"LName", "L"},            {"Email", "c@x"}};
    }
};
std::unique_ptr<TestEnv> SuppliersTest::env;

TEST_F(SuppliersTest, SavesSuppliersAndContactsAndRefusesDeletesInOrder) {
    std::string leader = env->login("leader");
    // DelivID 0 always creates; the row 0 is never changed or shown.
    CgiResult r = suppliers(supplier("0", "Paper & Co"), leader);
    EXPECT_TRUE(contains(r.body(), "name=\"DelivID\" value=\"2\"")) << r.body();
    EXPECT_EQ(value("SELECT concat_ws('/', DelivName, OrganisationNumber, Short_DelivName, Email, Description) "
                    "FROM KX_Deliverers WHERE DelivID = 2"),
              "Paper & Co/556/SH/e@x/Desc");
    EXPECT_EQ(value("SELECT DelivName FROM KX_Deliverers WHERE DelivID = 0"), "");
    EXPECT_TRUE(contains(suppliers(supplier("-1", "X"), leader).body(), kRefused));

    suppliers(contact("2", "0", "Pia"), leader);
    suppliers(contact("2", "0", "Per"), leader);
    EXPECT_EQ(value("SELECT string_agg(ContactID || FName, ',' ORDER BY ContactID) FROM KX_Deliverer_Contacts "
                    "WHERE DelivID = 2"),
              "1Pia,2Per");
    EXPECT_TRUE(contains(suppliers(contact("0", "0", "Orphan"), leader).body(), kRefused));
    EXPECT_TRUE(contains(suppliers(contact("99", "0", "Orphan"), leader).body(), kNotFound));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Deliverer_Contacts WHERE FName = 'Orphan'"), "0");

    env->sql("INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES (3, 'Extras only');"
             "INSERT INTO NURV_Extra (MKey, ProjectID, DelivID, ArtID) VALUES (900, 1, 3, 0);");
    struct Case {
        std::string id, message;
    } cases[] = {
        {"1", "The supplier is used by articles or registered extras"},  // articles, extras and a contact
        {"3", "The supplier is used by articles or registered extras"},
        {"2", "The supplier has contact persons"},
        {"0", kRefused},
    };
    for (const Case& c : cases) {
        r = suppliers({{"Action", "DeleteDeliverer"}, {"DelivID", c.id}}, leader);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.id << "\n" << r.body();
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Deliverers"), "4");

    // Contacts are deleted one by one; then the supplier goes.
    suppliers({{"Action", "DeleteContact"}, {"DelivID", "2"}, {"ContactID", "1"}}, leader);
    suppliers({{"Action", "DeleteContact"}, {"DelivID", "2"}, {"ContactID", "2"}}, leader);
    r = suppliers({{"Action", "DeleteDeliverer"}, {"DelivID", "2"}}, leader);
    EXPECT_TRUE(contains(r.body(), "id=\"suppliers\"")) << r.body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Deliverers WHERE DelivID = 2"), "0");
}

TEST_F(SuppliersTest, MembersReadButNeverWrite) {
    std::string bob = env->login("bob");
    std::string before = value("SELECT string_agg(concat_ws('/', DelivID, DelivName), ',' ORDER BY DelivID) FROM "
                               "KX_Deliverers") +
                         value("SELECT COUNT(*) FROM KX_Deliverer_Contacts");
    for (const Fields& f : {supplier("0", "Mine"), supplier("1", "Mine"),
                            Fields{{"Action", "DeleteDeliverer"}, {"DelivID", "3"}}, contact("1", "0", "Eve"),
                            contact("1", "1", "Eve"), Fields{{"Action", "DeleteContact"}, {"DelivID", "1"}, {"ContactID", "1"}}}) {
        CgiResult r = suppliers(f, bob);
        EXPECT_TRUE(contains(r.body(), kRefused)) << f[0].second;
        EXPECT_TRUE(r.headers().starts_with("Status: 403")) << f[0].second;
        EXPECT_FALSE(contains(r.body(), "method=\"post\"")) << f[0].second;
    }
    EXPECT_EQ(value("SELECT string_agg(concat_ws('/', DelivID, DelivName), ',' ORDER BY DelivID) FROM KX_Deliverers") +
                  value("SELECT COUNT(*) FROM KX_Deliverer_Contacts"),
              before);
}

TEST_F(SuppliersTest, SearchAndExportLeaveOutRowZero) {
    std::string leader = env->login("leader");
    env->sql("UPDATE KX_Deliverers SET DelivName = 'Zero <script>' WHERE DelivID = 0;"
             "INSERT INTO KX_Deliverers (DelivID, DelivName, Description) VALUES (7, 'Q''s <i>', 'a\tb');");
    std::string page = env->get("KX_Set_Suppliers", "Action=FreeSearch", leader).body();
    EXPECT_FALSE(contains(page, "Zero"));
    EXPECT_TRUE(contains(page, "DelivID=7&amp;FrameSet=KX\">Q&#39;s &lt;i&gt;</a>")) << page;
    page = env->get("KX_Set_Suppliers", "Action=GetDeliverer&DelivID=0", leader).body();
    EXPECT_FALSE(contains(page, "Zero"));

    env->get("KX_Set_Suppliers", "Action=GetExcel", leader);
    std::vector<std::string> lines = splitLines(env->readFile("excel/leader.xls"));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Supplier number\tSupplier\tOrganisation number\tShort name\tAddress\tVisiting address\t"
                        "Zip code\tCity\tCountry\tTelephone\tFax\tWeb address\tE-mail\tDescription\t");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 39), "1\tOffice & Travel Supply AB\t556111-2222");
    EXPECT_EQ(lines[3], "\tContact persons\tTitle\tFirst name\tLast name\tAddress\tZip code\tCity\tCountry\t"
                        "Telephone\tFax\tMobile telephone\tE-mail\t");
    EXPECT_EQ(lines[4], "\t\tSales\tSven\tSvensson\tBox 77\t171 48\tSolna\tSweden\t08-700 10 10\t\t070-700 10 10\t"
                        "sven@ots.example\t");
    EXPECT_EQ(lines.back(), "7\tQ's <i>\t\t\t\t\t\t\t\t\t\t\t\ta b\t");
    EXPECT_FALSE(contains(env->readFile("excel/leader.xls"), "Zero"));
}

// Runs last: its new rows would join the export above.
TEST_F(SuppliersTest, BadCardsStoreNothingAndUpdatesKeepWhatIsNotSent) {
    std::string leader = env->login("leader");
    env->sql("INSERT INTO KX_Deliverers (DelivID, DelivName, City, Email, Description) VALUES "
             "(20, 'Keep AB', 'Lund', 'k@x', 'Old')");
    const Fields good = with(supplier("20", kAgren), "City", kGoteborg);
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {{{"Action", "SaveDeliverer"}, {"DelivID", "20"}}, "Supplier: is missing."},
        {with(good, "Company", ""), "Supplier: is missing."},
        {with(supplier("0", " "), "City", kGoteborg), "Supplier: is missing."},
        {with(good, "Company", withNul("a", "b")), "Supplier: is not a valid value."},
        {with(good, "Company", std::string(101, 'n')), "Supplier: is outside the allowed values."},
        {with(good, "Email", "e\x1B@x"), "E-mail: is not a valid value."},
        {with(good, "Description", "a\x01" "b"), "Description: is not a valid value."},
        {with(good, "DelivID", "999"), kDeleted},
        {with(good, "DelivID", "2.0"), "DelivID: is not a valid value."},
        {{{"Action", "DeleteDeliverer"}, {"DelivID", "999"}}, kNotFound},
        {{{"Action", "DeleteContact"}, {"DelivID", "20"}, {"ContactID", "5"}}, kNotFound},
    };
    const std::vector<std::string> tables = {"KX_Deliverers", "KX_Deliverer_Contacts"};
    const std::string before = digest(*env, tables);
    for (const Case& c : cases) {
        CgiResult r = suppliers(c.fields, leader);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_EQ(digest(*env, tables), before) << c.message;
    }
    EXPECT_TRUE(contains(suppliers(with(good, "Email", "e\x1B@x"), leader).body(),
                         "name=\"Company\" value=\"\xC5gren &amp; S\xF6ner Bygg AB\""));

    // The name takes its column's hundred characters; a description its
    // line breaks; an update leaves what it does not send.
    suppliers({{"Action", "SaveDeliverer"}, {"DelivID", "20"}, {"Company", std::string(100, 'n')},
               {"Description", "one\r\ntwo"}},
              leader);
    EXPECT_EQ(value("SELECT length(DelivName) || '/' || City || '/' || Email || '/' || "
                    "translate(Description, E'\\r\\n', '^~') FROM KX_Deliverers WHERE DelivID = 20"),
              "100/Lund/k@x/one~two");
    suppliers(good, leader);
    EXPECT_EQ(value("SELECT DelivName || '/' || City FROM KX_Deliverers WHERE DelivID = 20"),
              "\u00C5gren & S\u00F6ner Bygg AB/G\u00F6teborg");

    // A second submit of a new supplier, or of a new contact, makes no
    // second row.
    const std::string count = value("SELECT COUNT(*) FROM KX_Deliverers");
    suppliers(supplier("0", "Tr\xE4varu AB"), leader);
    CgiResult again = suppliers(supplier("0", "Tr\xE4varu AB"), leader);
    EXPECT_TRUE(contains(again.body(), "A supplier with this name already exists.")) << again.body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Deliverers"), std::to_string(std::stoi(count) + 1));
    suppliers(contact("20", "0", "\xC9va"), leader);
    again = suppliers(contact("20", "0", "\xC9va"), leader);
    EXPECT_TRUE(contains(again.body(), "The supplier already has a contact person with this name.")) << again.body();
    EXPECT_EQ(value("SELECT string_agg(FName, ',') FROM KX_Deliverer_Contacts WHERE DelivID = 20"), "\u00C9va");
}

}  // namespace
