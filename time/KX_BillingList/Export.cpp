// The accounting export file of one journal: one voucher with the sums per
// account, result unit and project (form 9), or one voucher per invoice with
// VAT and rounding counted again from the lines (form 10). Amounts are the
// lines' values in cents; a file is written only when every voucher
// balances and every amount has an account, else the earlier file stays.
// In form 10 a transaction carries the text of its part: project, phase and
// part name.
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "BillingList.h"
#include "Html.h"
#include "ReportFile.h"

namespace {

constexpr const char* kExportName = "Fakt.si";

void printExportDonePage() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    outWrite("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
             "<title>List</title>\n"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../StyleSheets/KX_Normal_Sheet.css\">\n"
             "<script type=\"text/javascript\" src=\"../Utilities.js\"></script>\n</head>\n"
             "<body onload=\"window.focus()\">\n<p>");
    printWord(kWordExportDone);
    // The name, then a literal '?' and the number ("???" would read as a
    // literal '?' first).
    outHtml(htmlf("</p>\n<p><A href=\"../excelfiles/?", kExportName));
    outHtml(htmlf("??rnd=?\">", std::rand()));
    printWord(kWordDownload);
    outWrite("</A></p>\n<form><input type=\"button\" value=\"");
    printHtml(getWord(kWordClose));
    outWrite("\" onclick=\"window.close()\"></form>\n</body>\n</html>\n");
}

// A message page of the export: a failure, a missing folder or journal.
void printExportMessage(const Html& html) {
    outWrite("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
             "<title>List</title>\n</head>\n<body>\n<table>\n");
    outHtml(html);
    outWrite("</table>\n</body>\n</html>\n");
}

void printExportWord(unsigned word) {
    printExportMessage(htmlf("<tr><td class=\"error\">?</td></tr>\n", failureText(word)));
}

// A read that failed: the failure word (the statement is in the SQL log).
void printExportFailure() { printExportWord(kRefusalWord); }

// One voucher of the file, made in full before anything is written.
struct Transaction {
    std::string conto;
    std::vector<SieObject> objects;
    std::int64_t cents = 0;
    std::string text;
};
struct Voucher {
    int number = 0;
    std::string date, text;
    std::vector<Transaction> transactions;
};

// A voucher the file may hold: it balances to the cent, and every amount
// has an account.
bool voucherSound(const Voucher& v) {
    std::int64_t sum = 0;
    for (const Transaction& t : v.transactions) {
        if (t.cents == 0) continue;
        bool blank = true;
        for (char c : t.conto)
            if (c != ' ') blank = false;
        if (blank) return false;
        sum += t.cents;
    }
    return sum == 0;
}

bool linesWithinLimits(const JournalInvoice& inv) {
    for (const InvoiceLine& l : inv.lines)
        if (!storedLineWithinLimits(l)) return false;
    return true;
}

// The journal's series and invoices; false after the page said why. A
// journal is a number that journalled invoices carry.
bool loadJournal(const ListRequest& r, std::string& series, std::vector<JournalInvoice>& invoices) {
    if (r.fromJournal <= 0) {
        printExportWord(kWordNoJournal);
        return false;
    }
    int count = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Billing_Header WHERE JournalNumber = ? AND InvoiceStatus = ?",
                        r.fromJournal, int(kStatusJournal)),
                   count).done()) {
        printExportFailure();
        return false;
    }
    if (count == 0) {
        printExportWord(kWordUnknownJournal);
        return false;
    }
    if (!dbQuery(sqlf("SELECT JournalPrefix FROM KX_BillingInfo"), [&](const DbRow& row) { series = row.text(1, 14); }).done() ||
        !loadJournalInvoices(r.fromJournal, invoices).done()) {
        printExportFailure();
        return false;
    }
    for (const JournalInvoice& inv : invoices) {
        if (!linesWithinLimits(inv)) {
            printExportWord(kWordExportRefused);
            return false;
        }
    }
    return true;
}

std::vector<SieObject> objectsOf(const std::string& resultUnit, int projectId) {
    std::vector<SieObject> objects;
    if (!resultUnit.empty() && resultUnit != " ") objects.push_back({kSieDimResultUnit, resultUnit});
    if (projectId > 0) objects.push_back({kSieDimProject, std::to_string(projectId)});
    return objects;
}

// Writes the vouchers when every one is sound; else the file stays as it was.
void writeVouchers(const ListRequest& r, const std::string& series, const std::vector<Voucher>& vouchers) {
    for (const Voucher& v : vouchers) {
        if (!voucherSound(v)) {
            printExportWord(kWordExportRefused);
            return;
        }
    }
    SieHead head;
    Sql company = sqlf("SELECT CompanyName, TaxNumber FROM KX_CompanyInfo");
    if (!dbQuery(company, [&](const DbRow& row) {
            head.companyName = row.text(1, 75);
            head.orgNumber = row.text(2, 25);
        }).done()) {
        printExportFailure();
        return;
    }
    getProductConfig("APPVERSION", head.version);
    head.program = "KALVENDOR";
    head.genDate = compactDate(r.today.date);
    head.genUser = sessionUser().UserName;
    head.dimensions = {{kSieDimResultUnit, "Resultatenhet"}, {kSieDimProject, "Projekt"}};
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    SieWriter writer;
    if (folder.empty() || !writer.open(folder, kExportName, head)) {
        printExportMessage(htmlf("<tr><td>?</td></tr>\n", failureText(kWordFileNotWritten)));
        return;
    }
    for (const Voucher& v : vouchers) {
        writer.beginVoucher(series, v.number, v.date, v.text);
        for (const Transaction& t : v.transactions) writer.transaction(t.conto, t.objects, t.cents, t.text);
        writer.endVoucher();
    }
    if (!writer.commit()) {
        logFileFailure(__FILE__, __LINE__, writer.file());
        printExportWord(kWordFileNotWritten);
        return;
    }
    printExportDonePage();
}

// The transaction text of each part of an invoice, as its part heading
// makes it: the texts of the project and phase headings before it and the
// part's own name.
std::map<std::tuple<int, int, int>, std::string> partTextsOf(const std::vector<InvoiceLine>& lines) {
    std::map<std::tuple<int, int, int>, std::string> texts;
    std::string projectText, phaseText;
    for (const InvoiceLine& l : lines) {
        std::string comments = l.Comments.substr(0, 80);
        if (l.LineType == kLineProject) projectText = comments;
        if (l.LineType == kLinePhase) phaseText = comments;
        if (l.LineType == kLinePart)
            texts.emplace(std::make_tuple(l.ProjectID, l.PhaseID, l.PartID), projectText + " " + phaseText + " " + comments);
    }
    return texts;
}

}  // namespace

void writeSieJournalSums(const ListRequest& r) {
    std::string series;
    std::vector<JournalInvoice> invoices;
    if (!loadJournal(r, series, invoices)) return;
    // The amount to pay as a debit; revenue, VAT (also reversed), rounding
    // and the sum line as credits; summed per account, result unit and
    // project.
    std::map<std::tuple<std::string, std::string, int>, std::int64_t> sums;
    for (const JournalInvoice& inv : invoices) {
        for (const InvoiceLine& l : inv.lines) {
            int sign = l.LineType == kLineTotal ? 1 : isValueLine(l.LineType) || l.LineType == kLineSum ? -1 : 0;
            if (sign == 0) continue;
            sums[{l.Conto, l.ResultUnit, l.ProjectID}] += sign * lineCents(l.Amount, l.Price);
        }
    }
    Voucher v;
    v.number = r.fromJournal;
    v.date = compactDate(r.today.date);
    v.text = strPrintf("%s %d", getWord(kWordJournal).c_str(), r.fromJournal);
    for (const auto& [key, cents] : sums)
        v.transactions.push_back({std::get<0>(key), objectsOf(std::get<1>(key), std::get<2>(key)), cents, ""});
    writeVouchers(r, series, {v});
}

void writeSieJournalLines(const ListRequest& r) {
    std::string series;
    std::vector<JournalInvoice> invoices;
    if (!loadJournal(r, series, invoices)) return;
    std::vector<Voucher> vouchers;
    for (const JournalInvoice& inv : invoices) {
        if (inv.header.InvoiceStatus != kStatusJournal || inv.lines.empty()) continue;
        const InvoiceHeader& h = inv.header;
        Voucher& v = vouchers.emplace_back();
        v.number = h.number;
        v.date = compactDate(h.RegDate);
        v.text = h.Company;
        // VAT, rounding and the amount to pay counted again from the lines;
        // the first line of each closing type takes its amount.
        DocumentAmounts a = documentAmounts(inv.lines, h.VATPercent, h.CountryGroup);
        std::map<std::tuple<int, int, int>, std::string> partTexts = partTextsOf(inv.lines);
        std::set<int> closed;
        std::int64_t t = 0;  // cents of the current group: debit positive
        std::string conto, unit, projectText, phaseText, text;
        int project = 0;
        bool current = false;
        auto flush = [&] {
            if (current && t != 0) v.transactions.push_back({conto, objectsOf(unit, project), t, text});
        };
        for (const InvoiceLine& l : inv.lines) {
            // An article stands in the block after the time: it carries the
            // text of its own part, and one of another part is a
            // transaction of its own.
            std::string articleText;
            if (l.LineType == kLineArticle) {
                auto own = partTexts.find({l.ProjectID, l.PhaseID, l.PartID});
                articleText = own != partTexts.end() ? own->second : l.Comments.substr(0, 80);
            }
            if (!current || l.ProjectID != project || l.Conto != conto || l.ResultUnit != unit ||
                (l.LineType == kLineArticle && articleText != text)) {
                flush();
                conto = l.Conto;
                unit = l.ResultUnit;
                project = l.ProjectID;
                t = 0;
                current = true;
            }
            std::string comments = l.Comments.substr(0, 80);
            switch (l.LineType) {
            case kLineProject: projectText = comments; break;
            case kLinePhase: phaseText = comments; break;
            case kLinePart: text = projectText + " " + phaseText + " " + comments; break;
            case kLineArticle:
                text = articleText;
                t -= lineCents(l.Amount, l.Price);
                break;
            case kLineTime:
            case kLineInstalment: t -= lineCents(l.Amount, l.Price); break;
            case kLineVat:
            case kLineVatReversed:
            case kLineRounding:
            case kLineTotal: {
                text = comments;
                if (!closed.insert(l.LineType).second) break;
                std::int64_t value = closingValue(a, l.LineType);
                t += l.LineType == kLineTotal ? value : -value;
                break;
            }
            default: break;
            }
        }
        flush();
    }
    writeVouchers(r, series, vouchers);
}
