// Generated invoices (a fixed seed): random lines, VAT percents, VAT codes
// and country groups, saved through the grid with wrong closing values or
// left with closing lines a client spoiled, then approved, booked and
// journalled. After every save and status change each document's total is
// the sum of its lines, and every exported voucher balances to the cent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "BillingClient.h"

using namespace kxtest;

namespace {

// Customers of the three country groups; one project whose parts each hold
// one open hour, so that every case can build a base of its own.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES ('lead', 'Lena', 'Leader', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PricePerHour) VALUES ('lead', 2, 1, 0);
INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES (10, 'Home AB', 0), (11, 'Euro GmbH', 1),
 (12, 'Far Inc', 2);
INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('200', 'Branch', 'Filial');
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Work', 'Arbete');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) SELECT 10 + n, 1, 'Part ' || n, 'Del ' || n FROM generate_series(1, 20) n;
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, DescLanguage, ResultUnit,
 PriceType, PricePerHour, ContractPrice, RealPrice) VALUES (100, 'Generated', 'lead', 2, 10, 'EN', '100', 1, 977.5, 0, 0);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (100, 1, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order, PricePerHour)
 SELECT 100, 1, 10 + n, n, 0 FROM generate_series(1, 20) n;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments,
 InvoiceStatus, InvoiceBaseNumber, InvoiceNumber)
 SELECT 'lead', DATE '2026-03-01' + n, 1, 7 * n, 100, 1, 10 + n, 0, 'Work', 0, 0, 0 FROM generate_series(1, 20) n;
)SQL";

const std::string kOk = "$new$\n$end$\n";

std::string money(std::mt19937& rng, long long lowCents, long long highCents) {
    long long c = std::uniform_int_distribution<long long>(lowCents, highCents)(rng);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
    return buf;
}

// A line's value in cents: the price to the cent times the amount, halves
// away from zero.
long long cents(double amount, double price) {
    return std::llround(amount * static_cast<double>(std::llround(price * 100)));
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

class PropertyTest : public ::testing::Test {
protected:
    PropertyTest() : env("billprop"), rng(20261214) {
        env.sql(kFixture);
        lead = env.login("lead", 2);
    }

    // The document's total is the sum of its value lines; an invoice has one
    // VAT, rounding and amount-to-pay line (and reversed VAT in group 1)
    // whose amounts follow from its net.
    void checkTotals(bool invoice, int number, const std::string& when) {
        SCOPED_TRACE(when + " of " + (invoice ? "invoice " : "base ") + std::to_string(number));
        std::string n = std::to_string(number);
        std::string table = invoice ? "KX_Billing" : "KX_BillingBase", key = invoice ? "InvoiceNumber" : "InvoiceBaseNumber";
        std::vector<std::string> head = env.rows("SELECT InvoiceTotal, VATPercent, CountryGroup, VAT FROM " + table +
                                                 "_Header WHERE " + key + " = " + n);
        ASSERT_EQ(head.size(), 1u);
        double total = 0, percent = 0, vatColumn = 0;
        int group = 0;
        std::sscanf(head[0].c_str(), "%lf|%lf|%d|%lf", &total, &percent, &group, &vatColumn);
        long long net = 0, values = 0, toPay = 0, vat = 0, reversed = 0, rounding = 0;
        std::map<int, int> count;
        for (const std::string& row :
             env.rows("SELECT LineType, Amount, Price FROM " + table + "_Line WHERE " + key + " = " + n)) {
            int type = 0;
            double amount = 0, price = 0;
            std::sscanf(row.c_str(), "%d|%lf|%lf", &type, &amount, &price);
            long long c = cents(amount, price);
            ++count[type];
            if (type >= 4 && type <= 6) net += c;
            if ((type >= 4 && type <= 6) || type == 11 || type == 12 || type == 14) values += c;
            if (type == 11) vat += c;
            if (type == 14) reversed += c;
            if (type == 12) rounding += c;
            if (type == 13) toPay += c;
            if (type < 4 || type == 7 || type == 8 || type == 9 || type == 10 || type == 15) {
                EXPECT_EQ(c, 0) << row;
            }
        }
        EXPECT_EQ(std::llround(total * 100), values);
        if (!invoice) {
            EXPECT_EQ(vatColumn, 0);
            return;
        }
        // The header's VAT is the VAT line's.
        EXPECT_EQ(std::llround(vatColumn * 100), vat);
        EXPECT_EQ(count[11], 1);
        EXPECT_EQ(count[12], 1);
        EXPECT_EQ(count[13], 1);
        EXPECT_EQ(count[14], group == 1 ? 1 : 0);
        EXPECT_EQ(toPay, values);
        EXPECT_EQ(toPay % 100, 0);
        EXPECT_LE(std::llabs(rounding), 50);
        EXPECT_LE(std::fabs(static_cast<double>(vat) - static_cast<double>(net) * percent / 100), 0.5);
        EXPECT_EQ(reversed, group == 1 ? -vat : 0);
    }

    // Random lines after the document's own: time, articles, instalments
    // and now and then a large one; the closing lines sent back with values
    // a careless client computed.
    std::vector<std::string> randomRows(bool invoice, int number) {
        std::string table = invoice ? "KX_Billing_Line" : "KX_BillingBase_Line",
                    key = invoice ? "InvoiceNumber" : "InvoiceBaseNumber";
        std::vector<std::string> rows;
        for (const std::string& r : env.rows("SELECT LineID, LinePos, LineType FROM " + table + " WHERE " + key + " = " +
                                             std::to_string(number) + " AND LineType BETWEEN 10 AND 14")) {
            std::stringstream in(r);
            std::string id, pos, type;
            std::getline(in, id, '|');
            std::getline(in, pos, '|');
            std::getline(in, type);
            bool sum = type == "10";
            rows.push_back(BillingClient::row({id, pos, type, "-1", "-1", "-1", "", "0", "", "", "", "closing",
                                               sum ? "0" : "1", sum ? "0" : money(rng, -99999, 99999)}));
        }
        int count = std::uniform_int_distribution<int>(1, 8)(rng);
        const char* accounts[] = {"3011", "3018", "3051", "3999"};
        const char* units[] = {"100", "200", ""};
        for (int i = 0; i < count; ++i) {
            int type = 4 + std::uniform_int_distribution<int>(0, 2)(rng);
            bool large = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
            std::string amount = large ? "1" : money(rng, -2000, 10000);
            std::string price = large ? money(rng, 90000000000, 99999999999) : money(rng, 0, 2000000);
            rows.push_back(BillingClient::row(
                {"-1", std::to_string(100 + i), std::to_string(type), std::uniform_int_distribution<int>(0, 1)(rng) ? "100" : "-1",
                 "-1", "-1", "", std::to_string(std::uniform_int_distribution<int>(0, 5)(rng)),
                 units[std::uniform_int_distribution<int>(0, 2)(rng)], accounts[std::uniform_int_distribution<int>(0, 3)(rng)],
                 "Generated", "line " + std::to_string(i), amount, price}));
        }
        return rows;
    }

    // What a protocol client may leave behind: closing lines at 0, or the
    // amount to pay gone.
    void spoil(int invoice) {
        std::string n = std::to_string(invoice);
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0: env.sql("UPDATE KX_Billing_Line SET Amount = 0, Price = 0 WHERE LineType BETWEEN 11 AND 14 AND "
                        "InvoiceNumber = " + n); break;
        case 1: env.sql("DELETE FROM KX_Billing_Line WHERE LineType = 13 AND InvoiceNumber = " + n); break;
        default: break;
        }
    }

    std::string status(int invoice, int from, int to) {
        return BillingClient(env, lead).applet(kCodeStatus, {{"InvoiceNumber", std::to_string(invoice)},
                                                             {"InvoiceStatus", std::to_string(from)},
                                                             {"StatusNew", std::to_string(to)}}).body;
    }

    TestEnv env;
    std::mt19937 rng;
    std::string lead;
};

TEST_F(PropertyTest, TotalsFollowTheLinesAndVouchersBalance) {
    BillingClient c(env, lead);
    const char* percents[] = {"0", "6", "12", "12,5", "25"};
    std::vector<int> invoices;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        int customer = 10 + std::uniform_int_distribution<int>(0, 2)(rng);
        int invoice = 0;
        if (k % 2 == 0) {
            // From a base of its own part, with lines added and approved.
            c.page(kCodeBuildBase, {{"Project", "100"}, {"Customer", std::to_string(customer)}, {"PriceType", "1"},
                                    {"CountryGroup", std::to_string(customer - 10)}, {"ToDate", "2026-12-31"},
                                    {"Phase", "1"}, {"Part", std::to_string(11 + k)}, {"Template", "x.htm"}});
            int base = std::atoi(env.value("SELECT MAX(InvoiceBaseNumber) FROM KX_BillingBase_Header").c_str());
            checkTotals(false, base, "build");
            BillingAnswer saved = c.saveGrid(base, 1, randomRows(false, base));
            ASSERT_GT(saved.lines.size(), 1u) << saved.result.output;
            ASSERT_EQ(saved.lines[1].substr(0, 4), "$ID$") << saved.body;
            checkTotals(false, base, "grid save");
            ASSERT_EQ(status(base, 1, 2), kOk);
            checkTotals(false, base, "approval");
            c.page(kCodeInvoiceFromBases, {{"Part", std::to_string(base)}, {"Template", "x.htm"}});
        } else {
            c.page(kCodeInvoiceFromBases,
                   {{"Customer", std::to_string(customer)}, {"PriceType", "1"}, {"Template", "x.htm"}});
        }
        invoice = std::atoi(env.value("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header").c_str());
        ASSERT_EQ(invoice, k + 1);
        invoices.push_back(invoice);
        checkTotals(true, invoice, "invoice");
        Fields header = {{"InvoiceNumber", std::to_string(invoice)}, {"InvoiceStatus", "3"},
                         {"VATPercent", percents[std::uniform_int_distribution<int>(0, 4)(rng)]},
                         {"Template", "x.htm"}};
        for (const auto& field : c.documentForm(invoice, 3, kHeaderStampField)) header.push_back(field);
        c.page(kCodeSaveHeader, header);
        checkTotals(true, invoice, "header save");
        BillingAnswer saved = c.saveGrid(invoice, 3, randomRows(true, invoice));
        ASSERT_GT(saved.lines.size(), 1u) << saved.result.output;
        ASSERT_EQ(saved.lines[1].substr(0, 4), "$ID$") << saved.body;
        checkTotals(true, invoice, "grid save");
        spoil(invoice);
        ASSERT_EQ(status(invoice, 3, 4), kOk);
        checkTotals(true, invoice, "approval");
        if (k % 3 == 0) {
            ASSERT_EQ(status(invoice, 4, 3), kOk);
            spoil(invoice);
            ASSERT_EQ(status(invoice, 3, 4), kOk);
            checkTotals(true, invoice, "second approval");
        }
        spoil(invoice);
        ASSERT_EQ(c.applet(kCodeBook, {{"InvoiceNumber", std::to_string(invoice)}, {"InvoiceStatus", "4"}}).body, kOk);
        checkTotals(true, invoice, "booking");
    }
    // Two journals; a spoiled booked invoice is counted again when journalled.
    std::string admin = env.login("boss", 1);
    for (int journal = 1; journal <= 2; ++journal) {
        Fields f = {{"Template", "x.htm"}};
        for (size_t i = static_cast<size_t>(journal - 1) * 5; i < static_cast<size_t>(journal) * 5; ++i) {
            spoil(invoices[i]);
            f.push_back({"Part", std::to_string(invoices[i])});
        }
        c.page(kCodeJournal, f);
        for (size_t i = static_cast<size_t>(journal - 1) * 5; i < static_cast<size_t>(journal) * 5; ++i)
            checkTotals(true, invoices[i], "journal");
        for (const char* form : {"9", "10"}) {
            SCOPED_TRACE(std::string("journal ") + std::to_string(journal) + " form " + form);
            std::string page = env.post("KX_BillingList", std::string("ListType=") + form + "&FromJournal=" +
                                                              std::to_string(journal), admin).body();
            ASSERT_NE(page.find("Fakt.si"), std::string::npos) << page;
            std::vector<long long> sums = voucherSums(env.readFile("excel/Fakt.si"));
            EXPECT_EQ(sums.size(), form[0] == '9' ? 1u : 5u);
            for (long long s : sums) EXPECT_EQ(s, 0);
        }
    }

    // Every invoice paid what its header asks (those that ask money): the
    // unpaid list leaves them out and the per-customer list shows nothing
    // left of them.
    std::map<std::string, bool> paid;  // by the number as the lists print it
    std::string prefix = env.value("SELECT NumberPrefix FROM KX_Billing_Header WHERE InvoiceNumber = 1");
    for (int invoice : invoices) {
        std::string total = env.value("SELECT TO_CHAR(InvoiceTotal, 'FM999999999999990.00') FROM KX_Billing_Header "
                                      "WHERE InvoiceNumber = " + std::to_string(invoice));
        bool pays = total[0] != '-';
        paid[prefix + std::to_string(invoice)] = pays;
        if (!pays) continue;
        Fields payment = {{"InvoiceNumber", std::to_string(invoice)}, {"InvoiceStatus", "6"}, {"Payment", total},
                          {"PayDate", "2026-12-31"}, {"Template", "x.htm"}};
        for (const auto& field : c.documentForm(invoice, 6, kPaymentStampField)) payment.push_back(field);
        c.page(kCodePayment, payment);
    }
    std::string unpaid = env.post("KX_BillingList", "ListType=4&PayDate=2099-12-31", admin).body();
    std::string perCustomer = env.post("KX_BillingList", "ListType=5&FromInvoice=0&ToInvoice=99", admin).body();
    std::regex customerRow(R"(<tr><td>&nbsp;</td><td>([^<]*)</td><td>[^<]*</td><td align="right">([^<]*)</td>)"
                           R"(<td>&nbsp;</td><td align="right">([^<]*)</td>)");
    size_t rows = 0;
    for (std::sregex_iterator it(perCustomer.begin(), perCustomer.end(), customerRow), end; it != end; ++it, ++rows) {
        std::string number = (*it)[1];
        SCOPED_TRACE(number);
        ASSERT_TRUE(paid.count(number));
        if (paid[number]) {
            EXPECT_EQ((*it)[3].str(), "0.00");
        }
        else EXPECT_EQ((*it)[3].str(), (*it)[2].str());
        EXPECT_EQ(unpaid.find("<td>" + number + "</td>") == std::string::npos, paid[number]) << unpaid;
    }
    EXPECT_EQ(rows, invoices.size()) << perCustomer;
}

}  // namespace
