// The accounting export file of one journal: one voucher with the sums per
// account, result unit and project (form 9), or one voucher per invoice with
// VAT and rounding counted again from the lines (form 10).
#include <cstdlib>
#include <ctime>

#include "BillingList.h"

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
    outPrintf("</p>\n<p><A href=\"../excelfiles/%s?rnd=%d\">", kExportName, std::rand());
    printWord(kWordDownload);
    outWrite("</A></p>\n<form><input type=\"button\" value=\"");
    printHtml(getWord(kWordClose));
    outWrite("\" onclick=\"window.close()\"></form>\n</body>\n</html>\n");
}

// A message page of the export: an SQL error, a missing folder or journal.
void printExportMessage(const std::string& html) {
    outWrite("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
             "<title>List</title>\n</head>\n<body>\n<table>\n");
    outWrite(html);
    outWrite("</table>\n</body>\n</html>\n");
}

void printExportSqlError(const std::string& statement) {
    printExportMessage("<tr><td>SQL-error: " + htmlQuote(statement) + "</td></tr>\n");
}

struct SieFile {
    SieWriter writer;
    std::string series;
};

// Reads the company and the journal series and opens the file with its head.
// false when a read failed or the file could not be made (the page says so).
bool openSieFile(SieFile& f, const ListRequest& r) {
    if (r.fromJournal <= 0) {
        printExportMessage("<tr><td>" + htmlQuote(getWord(kWordNoJournal)) + "</td></tr>\n");
        return false;
    }
    SieHead head;
    Sql company = sqlf("SELECT CompanyName, TaxNumber FROM KX_CompanyInfo");
    if (dbQuery(company, [&](const DbRow& row) {
            head.companyName = row.text(1, 75);
            head.orgNumber = row.text(2, 25);
        }) != 0) {
        printExportSqlError(company.logText());
        return false;
    }
    Sql billing = sqlf("SELECT JournalPrefix FROM KX_BillingInfo");
    if (dbQuery(billing, [&](const DbRow& row) { f.series = row.text(1, 14); }) != 0) {
        printExportSqlError(billing.logText());
        return false;
    }
    getProductConfig("APPVERSION", head.version);
    head.program = "KALVENDOR";
    head.genDate = compactDate(r.today.date);
    head.genUser = sessionUser().UserName;
    head.dimensions = {{kSieDimResultUnit, "Resultatenhet"}, {kSieDimProject, "Projekt"}};
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    if (folder.empty() || !f.writer.open(folder, kExportName, head)) {
        printExportMessage("<tr><td>ERROR to find excelpath</td></tr>\n");
        return false;
    }
    return true;
}

void finish(SieFile& f) {
    f.writer.endVoucher();
    if (!f.writer.commit()) {
        printExportMessage("<tr><td>ERROR to find excelpath</td></tr>\n");
        return;
    }
    printExportDonePage();
}

std::vector<SieObject> objectsOf(const std::string& resultUnit, int projectId) {
    std::vector<SieObject> objects;
    if (!resultUnit.empty() && resultUnit != " ") objects.push_back({kSieDimResultUnit, resultUnit});
    if (projectId > 0) objects.push_back({kSieDimProject, std::to_string(projectId)});
    return objects;
}

// round(x) of micros: to whole currency units, halves away from zero.
std::int64_t roundUnits(__int128 micros) {
    __int128 whole = micros / 1000000, rest = micros % 1000000;
    if (rest >= 500000) ++whole;
    if (rest <= -500000) --whole;
    return static_cast<std::int64_t>(whole * 1000000);
}

}  // namespace

void writeSieJournalSums(const ListRequest& r) {
    SieFile f;
    if (!openSieFile(f, r)) return;
    // Amount to pay as a debit; revenue, VAT (also reversed) and rounding as
    // credits. UNION ALL keeps a group that both selections give.
    Sql q = sqlf("SELECT l.Conto, l.ResultUnit, l.ProjectID, SUM(l.Amount * l.Price) FROM KX_Billing_Line l "
                 "JOIN KX_Billing_Header h ON h.InvoiceNumber = l.InvoiceNumber "
                 "WHERE h.JournalNumber = ? AND l.LineType = ? GROUP BY l.Conto, l.ResultUnit, l.ProjectID "
                 "UNION ALL "
                 "SELECT l.Conto, l.ResultUnit, l.ProjectID, -SUM(l.Amount * l.Price) FROM KX_Billing_Line l "
                 "JOIN KX_Billing_Header h ON h.InvoiceNumber = l.InvoiceNumber "
                 "WHERE h.JournalNumber = ? AND l.LineType IN (?, ?, ?, ?, ?, ?, ?) "
                 "GROUP BY l.Conto, l.ResultUnit, l.ProjectID ORDER BY 1, 2, 3",
                 r.fromJournal, int(kLineTotal), r.fromJournal, int(kLineTime), int(kLineArticle),
                 int(kLineInstalment), int(kLineSum), int(kLineVat), int(kLineRounding), int(kLineVatReversed));
    struct Sum {
        std::string conto, resultUnit;
        int projectId;
        std::int64_t cents;
    };
    std::vector<Sum> sums;
    if (dbQuery(q, [&](const DbRow& row) {
            sums.push_back({row.text(1, 14), row.text(2, 8), row.integer(3), microsToCents(toMicros(row.real(4)))});
        }) != 0) {
        printExportSqlError(q.logText());
        return;  // the writer removes its temporary file
    }
    f.writer.beginVoucher(f.series, r.fromJournal, compactDate(r.today.date),
                          strPrintf("%s %d", getWord(kWordJournal).c_str(), r.fromJournal));
    for (const Sum& s : sums) f.writer.transaction(s.conto, objectsOf(s.resultUnit, s.projectId), s.cents, "");
    finish(f);
}

void writeSieJournalLines(const ListRequest& r) {
    SieFile f;
    if (!openSieFile(f, r)) return;
    std::vector<JournalInvoice> invoices;
    std::string failed;
    if (loadJournalInvoices(r.fromJournal, invoices, failed) != 0) {
        printExportSqlError(failed);
        return;
    }
    for (const JournalInvoice& inv : invoices) {
        if (inv.header.InvoiceStatus != kStatusJournal || inv.lines.empty()) continue;
        const InvoiceHeader& h = inv.header;
        f.writer.beginVoucher(f.series, h.number, compactDate(h.RegDate), h.Company);
        std::int64_t vat = toMicros(h.VATPercent);
        __int128 n = 0, v = 0, t = 0;  // micros
        std::string conto, unit, projectText, phaseText, text;
        int project = 0;
        bool current = false;
        auto flush = [&] {
            if (current && t != 0)
                f.writer.transaction(conto, objectsOf(unit, project), microsToCents(static_cast<std::int64_t>(t)),
                                     text);
        };
        for (const InvoiceLine& l : inv.lines) {
            if (!current || l.ProjectID != project || l.Conto != conto || l.ResultUnit != unit) {
                flush();
                conto = l.Conto;
                unit = l.ResultUnit;
                project = l.ProjectID;
                t = 0;
                current = true;
            }
            std::string comments = l.Comments.substr(0, 80);
            __int128 value = toMicros(l.Amount * l.Price);
            switch (l.LineType) {
            case kLineProject: projectText = comments; break;
            case kLinePhase: phaseText = comments; break;
            case kLinePart: text = projectText + " " + phaseText + " " + comments; break;
            case kLineTime:
            case kLineArticle:
            case kLineInstalment:
                t -= value;
                n -= value;
                break;
            case kLineVat:
            case kLineVatReversed: {
                text = comments;
                // round(N x VATPercent) / 100, with N and the percent in micros.
                __int128 product = n * vat / 1000000;  // micros of N x VATPercent
                t = roundUnits(product) / 100;
                if (l.LineType == kLineVatReversed) t = -t;
                v += t;
                break;
            }
            case kLineRounding:
                text = comments;
                t = roundUnits(n + v) - n - v;
                n += t;
                break;
            case kLineTotal:
                text = comments;
                t = -n - v;
                break;
            default: break;
            }
        }
        flush();
        f.writer.endVoucher();
    }
    finish(f);
}
