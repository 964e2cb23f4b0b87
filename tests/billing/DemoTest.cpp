// The invoicing documents of the demo data against the programs: each base
// holds the lines the builder makes from its rows, invoice 1 the lines and
// amounts of an invoice made from its base, its payment agrees with its
// total, its journal exports balanced vouchers, and every document of the
// cabinet opens with the file the scripts install.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "BillingClient.h"

using namespace kxtest;

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Sum of the #TRANS amounts of each voucher, in cents.
std::vector<long long> voucherSums(const std::string& file) {
    std::vector<long long> sums;
    std::regex amount(R"(\} (-?)(\d+)\.(\d\d) ")");
    for (const std::string& line : splitLines(file)) {
        if (line.rfind("#VER", 0) == 0) sums.push_back(0);
        std::smatch m;
        if (line.rfind("#TRANS", 0) == 0 && std::regex_search(line, m, amount)) {
            long long c = std::stoll(m[2]) * 100 + std::stoll(m[3]);
            sums.back() += m[1].length() ? -c : c;
        }
    }
    return sums;
}

class DemoTest : public ::testing::Test {
protected:
    enum DocKindName { Base, Invoice };

    // The bases were made by the project leader, whose pages are Swedish.
    DemoTest() : env("billdemo", true) { leader = env.login("leader", 2, "SE"); }

    // What a document's lines hold, without their ids and status.
    std::string lines(DocKindName kind, int number) {
        const char* table = kind == Base ? "KX_BillingBase_Line" : "KX_Billing_Line";
        const char* column = kind == Base ? "InvoiceBaseNumber" : "InvoiceNumber";
        return joinLines(env.rows(std::string("SELECT LinePos, LineType, ProjectID, PhaseID, PartID, UserName, Conto, "
                                              "Txt, Comments, Amount, Price, VATcode, ResultUnit FROM ") +
                                  table + " WHERE " + column + " = " + std::to_string(number) +
                                  " ORDER BY LinePos, LineID"));
    }
    // Builds a base of all the project's parts, as the parts page posts them.
    int build(int project, int customer, int priceType, int countryGroup, const std::string& unit,
              const std::string& toDate) {
        Fields f = {{"Project", std::to_string(project)}, {"Customer", std::to_string(customer)},
                    {"PriceType", std::to_string(priceType)}, {"CountryGroup", std::to_string(countryGroup)},
                    {"ResultUnit", unit}, {"ToDate", toDate}, {"Preview", "0"}, {"Template", "x.htm"}};
        for (const std::string& pair : env.rows("SELECT PhaseID, PartID FROM KX_Project_Phase_Part WHERE ProjectID = " +
                                                std::to_string(project) + " ORDER BY PhaseID, PartID")) {
            f.push_back({"Phase", pair.substr(0, pair.find('|'))});
            f.push_back({"Part", pair.substr(pair.find('|') + 1)});
        }
        BillingClient(env, leader).page(kCodeBuildBase, f);
        return std::atoi(env.value("SELECT MAX(InvoiceBaseNumber) FROM KX_BillingBase_Header").c_str());
    }
    TestEnv env;
    std::string leader;
};

TEST_F(DemoTest, DocumentsHoldTheLinesTheProgramsMake) {
    BillingClient c(env, leader);
    // Base 1: annulled, its rows open again and built anew.
    std::string base1 = lines(Base, 1), total1 = env.value("SELECT InvoiceTotal FROM KX_BillingBase_Header "
                                                           "WHERE InvoiceBaseNumber = 1");
    ASSERT_NE(base1.find("|10|"), std::string::npos) << base1;
    c.page(kCodeAnnulBase, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "1"}});
    ASSERT_EQ(env.value("SELECT InvoiceNumber FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 1"), "-1");
    int again = build(2, 2, 1, 1, "200", "2026-11-30");
    ASSERT_EQ(again, 3);
    EXPECT_EQ(lines(Base, 3), base1);
    EXPECT_EQ(env.value("SELECT InvoiceTotal FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 3"), total1);

    // Base 2 and invoice 1: the archive migration's rows opened and invoiced anew.
    env.sql("UPDATE NURV_TimeTable SET InvoiceStatus = 0, InvoiceBaseNumber = 0, InvoiceNumber = 0 WHERE ProjectID = 5; "
            "UPDATE NURV_Extra SET InvoiceStatus = 0, InvoiceBaseNumber = 0, InvoiceNumber = 0 WHERE ProjectID = 5");
    int base = build(5, 2, 3, 1, "300", "2026-07-03");
    EXPECT_EQ(lines(Base, base), lines(Base, 2));
    ASSERT_EQ(
        c.applet(kCodeStatus, {{"InvoiceNumber", std::to_string(base)}, {"InvoiceStatus", "1"}, {"StatusNew", "2"}})
            .body,
        "$new$\n$end$\n");
    c.page(kCodeInvoiceFromBases, {{"Part", std::to_string(base)}, {"Template", "x.htm"}});
    ASSERT_EQ(env.value("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header"), "2");
    EXPECT_EQ(lines(Invoice, 2), lines(Invoice, 1));
    EXPECT_EQ(env.rows("SELECT InvoiceTotal, VAT FROM KX_Billing_Header WHERE InvoiceNumber = 2"),
              env.rows("SELECT InvoiceTotal, VAT FROM KX_Billing_Header WHERE InvoiceNumber = 1"));
}

TEST_F(DemoTest, InvoiceOneIsPaidAndItsJournalBalances) {
    // The total is the amount to pay, which is the sum of the other value lines, and was paid.
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_Billing_Header h WHERE InvoiceTotal = PaymentTotal AND "
                        "InvoiceTotal = (SELECT SUM(Amount * Price) FROM KX_Billing_Line l WHERE l.InvoiceNumber = "
                        "h.InvoiceNumber AND LineType = 13) AND InvoiceTotal = (SELECT ROUND(CAST(SUM(Amount * Price) "
                        "AS numeric), 2) FROM KX_Billing_Line l WHERE l.InvoiceNumber = h.InvoiceNumber AND LineType "
                        "IN (4, 5, 6, 11, 12, 14))"),
              "1");
    std::string admin = env.login("admin", 1);
    std::string unpaid = env.post("KX_BillingList", "ListType=4&PayDate=2026-12-31", admin).body();
    EXPECT_EQ(unpaid.find("2026-08-05"), std::string::npos) << unpaid;
    // Per customer: invoice 1 with its total and nothing left.
    std::string perCustomer = env.post("KX_BillingList", "ListType=5&FromInvoice=1&ToInvoice=1", admin).body();
    std::smatch row;
    ASSERT_TRUE(std::regex_search(perCustomer, row,
                                  std::regex(R"(<td>1</td><td>2026-07-06</td><td align="right">([^<]*)</td><td>&nbsp;</td>)"
                                             R"(<td align="right">([^<]*)</td>)")))
        << perCustomer;
    EXPECT_EQ(row[2].str(), "0.00");
    EXPECT_NE(row[1].str(), "0.00");
    for (const char* form : {"9", "10"}) {
        SCOPED_TRACE(form);
        std::string page = env.post("KX_BillingList", std::string("ListType=") + form + "&FromJournal=1", admin).body();
        ASSERT_NE(page.find("Fakt.si"), std::string::npos) << page;
        std::vector<long long> sums = voucherSums(env.readFile("excel/Fakt.si"));
        ASSERT_EQ(sums.size(), 1u);
        EXPECT_EQ(sums[0], 0);
    }
}

// The scripts install the cabinet's files where the site's documents lie;
// each one then opens with the size its row gives.
TEST_F(DemoTest, CabinetDocumentsOpen) {
    std::string command = "bash -c '. \"" + sourceDir() + "/scripts/lib.sh\" && kx_demo_documents \"" +
                          env.path("docs") + "\"'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> documents =
        env.rows("SELECT f.ProjectID, c.FolderID, c.ContentID, c.ContentSize, c.ContentName FROM KX_FolderContent c "
                 "JOIN KX_Folders f ON f.FolderID = c.FolderID ORDER BY 1, 2, 3");
    ASSERT_EQ(documents.size(), 6u);
    for (const std::string& row : documents) {
        SCOPED_TRACE(row);
        std::stringstream in(row);
        std::string project, folder, content, size, name;
        std::getline(in, project, '|');
        std::getline(in, folder, '|');
        std::getline(in, content, '|');
        std::getline(in, size, '|');
        std::getline(in, name);
        CgiResult r = env.get("KX_FileCabinet",
                              "Action=GetContent&ProjectID=" + project + "&FolderID=" + folder + "&ContentID=" + content,
                              leader);
        std::ifstream file(sourceDir() + "/db/demo/documents/" + project + "/" + folder + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::to_string(bytes.size()), size);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(r.body(), bytes);
    }
}

}  // namespace
