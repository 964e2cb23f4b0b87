// Invoice bases (code 1): a project's open debitable time and open extras up
// to a date, part by part, priced, with headings, subtotals, a fixed-price
// instalment and a sum line. Stored in one transaction with the number, the
// header, the lines and the marks on exactly the rows that were read; or, in
// preview, only built in memory for the page.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "Billing.h"

namespace {

// One time or extras row of a pair, with what its lines need.
struct SourceRow {
    bool isTime = true;
    std::string userName, date, text, firstName, lastName;
    int dayPos = 0, mkey = 0, artId = 0, timeTypeId = 0;
    double amount = 0, price = 0;  // minutes or quantity; price column or unit price
    int projectId = 0, phaseId = 0, partId = 0;
    std::string title, phaseName, partName, projectUnit;
    double contractPrice = 0, realPrice = 0;
    std::optional<int> noOfPayments;
};

struct BaseBuild {
    BillingRequest& req;
    int number = 0;  // 0 in preview
    std::vector<TimeType> timeTypes;
    SqlIdent language{"EN"};
    WordList words;  // the document's language: headings and sum, whoever builds it
    int counter = 1;
    bool articleHeading = false;
    std::vector<SourceRow> taken;  // every row that became a line, in order
    std::vector<InvoiceLine>& lines;

    explicit BaseBuild(BillingRequest& r) : req(r), lines(r.lines) {}

    InvoiceLine& add(int type, int offset, int projectId, int phaseId, int partId) {
        InvoiceLine& l = lines.emplace_back();
        l.LineType = type;
        l.LinePos = counter++ + offset;
        l.ProjectID = projectId;
        l.PhaseID = phaseId;
        l.PartID = partId;
        l.InvoiceStatus = kStatusBaseNew;
        return l;
    }
    void heading(int type, unsigned word, const std::string& name, int projectId, int phaseId, int partId) {
        InvoiceLine& l = add(type, 0, projectId, phaseId, partId);
        l.Txt = wordIn(words, word);
        l.Comments = name;
    }
};

// The price column that a price type starts from.
Sql priceColumn(int priceType) {
    Sql s;
    switch (priceType) {
    case kRateProject: s.appendTrusted("COALESCE(p.PricePerHour, 0)"); break;
    case kRatePhase: s.appendTrusted("COALESCE(pph.PricePerHour, 0)"); break;
    case kRatePart: s.appendTrusted("COALESCE(pp.PricePerHour, 0)"); break;
    case kRateUser: s.appendTrusted("COALESCE(u.PricePerHour, 0)"); break;
    default: s.appendTrusted("0"); break;
    }
    return s;
}

void readCommon(const DbRow& r, int from, SourceRow& s) {
    s.projectId = r.integer(from);
    s.phaseId = r.integer(from + 1);
    s.partId = r.integer(from + 2);
    s.title = r.text(from + 3, 150);
    s.contractPrice = r.real(from + 4);
    s.realPrice = r.real(from + 5);
    if (!r.isNull(from + 6)) s.noOfPayments = r.integer(from + 6);
    s.projectUnit = r.text(from + 7, 8);
    s.phaseName = r.text(from + 8, 255);
    s.partName = r.text(from + 9, 255);
    s.firstName = r.text(from + 10, 50);
    s.lastName = r.text(from + 11, 50);
    s.date = r.text(from + 12, 10);
}

// The rows of the selection, pair by pair in the order given, each pair's
// rows by date with time before extras on the same day; one statement for
// the time and one for the extras over every pair. A stored build marks the
// rows in the statement that reads them (an UPDATE returning them), so
// exactly the rows that become lines are taken, and rows registered or
// taken by another build meanwhile stay as they are.
bool readRows(BaseBuild& b, const std::vector<std::pair<int, int>>& pairs, std::vector<SourceRow>& rows) {
    BillingRequest& req = b.req;
    bool stored = b.number > 0;
    Sql selection;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i) selection.append(", ");
        selection.append("(?, ?, ?)", pairs[i].first, pairs[i].second, static_cast<int>(i));
    }
    Sql common = sqlf("p.ProjectID, ph.PhaseID, pa.PartID, p.Project_Title, p.ContractPrice, p.RealPrice, "
                      "p.NoOfPayments, p.ResultUnit, ph.?, pa.?, u.User_FName, u.User_LName, ",
                      b.language, b.language);
    // The tables a row must find: its project, catalogue phase and part,
    // project phase and part, and user (and for time its time type).
    auto joined = [](const char* alias) {
        SqlIdent a = sqlIdent(alias);
        return sqlf("p.ProjectID = ?.ProjectID AND ph.PhaseID = ?.PhaseID AND pa.PartID = ?.PartID "
                    "AND pph.ProjectID = ?.ProjectID AND pph.PhaseID = ?.PhaseID AND pp.ProjectID = ?.ProjectID "
                    "AND pp.PhaseID = ?.PhaseID AND pp.PartID = ?.PartID AND u.UserName = ?.UserName "
                    "AND ?.PhaseID = s.PhaseID AND ?.PartID = s.PartID",
                    a, a, a, a, a, a, a, a, a, a, a);
    };
    Sql from = sqlf("KX_Project p, KX_Phase ph, KX_Part pa, KX_Project_Phase pph, KX_Project_Phase_Part pp, "
                    "vw_ELQ_KX_Users u, (VALUES ?) AS s(PhaseID, PartID, ord)",
                    selection);
    Sql timeColumns = sqlf("s.ord, t.UserName, t.DayPos, t.RegTime, t.TimeTypeID, t.Comments, ?, ?"
                           "TO_CHAR(t.RegDate, 'YYYY-MM-DD')",
                           priceColumn(req.priceType), common);
    Sql timeWhere = sqlf("tt.TimeTypeID = t.TimeTypeID AND tt.IsDebitable = 1 AND t.ProjectID = ? AND ? "
                         "AND t.InvoiceStatus = 0 AND t.RegDate <= ?",
                         req.project, joined("t"), sqlDate(req.toDate));
    // (The driver hands back the rows of an UPDATE only when a query returns them.)
    Sql timeQuery = stored ? sqlf("WITH taken AS (UPDATE NURV_TimeTable t SET InvoiceStatus = 1, InvoiceBaseNumber = ? "
                                  "FROM KX_TimeTypes tt, ? WHERE ? RETURNING ?) SELECT * FROM taken",
                                  b.number, from, timeWhere, timeColumns)
                           : sqlf("SELECT ? FROM NURV_TimeTable t, KX_TimeTypes tt, ? WHERE ?", timeColumns, from,
                                  timeWhere);
    std::vector<SourceRow> timeRows, extraRows;
    std::vector<int> timeOrd, extraOrd;
    DbResult r = dbQuery(timeQuery, [&](const DbRow& row) {
        timeOrd.push_back(row.integer(1));
        SourceRow& s = timeRows.emplace_back();
        s.isTime = true;
        s.userName = row.text(2, 15);
        s.dayPos = row.integer(3);
        s.amount = row.integer(4);
        s.timeTypeId = row.integer(5);
        s.text = row.text(6, 255);
        s.price = row.real(7);
        readCommon(row, 8, s);
    });
    if (!r.done()) {
        reportFailure(req);
        return false;
    }
    Sql extraColumns = sqlf("s.ord, e.UserName, e.MKey, e.Quantity, e.ArtID, e.Article, e.Price, ?"
                            "TO_CHAR(e.RegDate, 'YYYY-MM-DD')",
                            common);
    Sql extraWhere = sqlf("e.ProjectID = ? AND ? AND e.InvoiceStatus = 0 AND e.RegDate <= ?", req.project,
                          joined("e"), sqlDate(req.toDate));
    Sql extraQuery = stored ? sqlf("WITH taken AS (UPDATE NURV_Extra e SET InvoiceStatus = 1, InvoiceBaseNumber = ? "
                                   "FROM ? WHERE ? RETURNING ?) SELECT * FROM taken",
                                   b.number, from, extraWhere, extraColumns)
                            : sqlf("SELECT ? FROM NURV_Extra e, ? WHERE ?", extraColumns, from, extraWhere);
    r = dbQuery(extraQuery, [&](const DbRow& row) {
        extraOrd.push_back(row.integer(1));
        SourceRow& s = extraRows.emplace_back();
        s.isTime = false;
        s.userName = row.text(2, 15);
        s.mkey = row.integer(3);
        s.amount = row.real(4);
        s.artId = row.integer(5);
        s.text = row.text(6, 100);
        s.price = row.real(7);
        readCommon(row, 8, s);
    });
    if (!r.done()) {
        reportFailure(req);
        return false;
    }
    // Pair by pair, by date; on a day time first, by user and position,
    // then extras by key (the database's collation orders bytes).
    std::vector<size_t> timeOrder(timeRows.size()), extraOrder(extraRows.size());
    for (size_t i = 0; i < timeOrder.size(); ++i) timeOrder[i] = i;
    for (size_t i = 0; i < extraOrder.size(); ++i) extraOrder[i] = i;
    std::sort(timeOrder.begin(), timeOrder.end(), [&](size_t x, size_t y) {
        const SourceRow &a = timeRows[x], &c = timeRows[y];
        return std::tie(timeOrd[x], a.date, a.userName, a.dayPos) < std::tie(timeOrd[y], c.date, c.userName, c.dayPos);
    });
    std::sort(extraOrder.begin(), extraOrder.end(), [&](size_t x, size_t y) {
        const SourceRow &a = extraRows[x], &c = extraRows[y];
        return std::tie(extraOrd[x], a.date, a.mkey) < std::tie(extraOrd[y], c.date, c.mkey);
    });
    rows.clear();
    rows.reserve(timeRows.size() + extraRows.size());
    size_t i = 0, j = 0;
    while (i < timeOrder.size() || j < extraOrder.size()) {
        bool takeExtra = i == timeOrder.size();
        if (!takeExtra && j < extraOrder.size()) {
            size_t t = timeOrder[i], e = extraOrder[j];
            takeExtra = std::tie(extraOrd[e], extraRows[e].date) < std::tie(timeOrd[t], timeRows[t].date);
        }
        if (takeExtra) rows.push_back(std::move(extraRows[extraOrder[j++]]));
        else rows.push_back(std::move(timeRows[timeOrder[i++]]));
    }
    return true;
}

double hourlyPrice(const BaseBuild& b, const SourceRow& s) {
    const TimeType* type = nullptr;
    for (const TimeType& t : b.timeTypes)
        if (t.TimeTypeID == s.timeTypeId) type = &t;
    if (!type && !b.timeTypes.empty()) type = &b.timeTypes.front();
    double percent = type ? type->PricePercent : 0, perHour = type ? type->PricePerHour : 0;
    double p = s.price;
    return std::floor(p + p * percent / 100 + perHour);
}

// The fixed-price instalment: C / N, never below 0 nor above what is left
// (C - R); a project of one payment or none gets what is left.
void addInstalment(BaseBuild& b, const SourceRow& last) {
    BillingRequest& req = b.req;
    double c = last.contractPrice, r = last.realPrice;
    int n = last.noOfPayments.value_or(1);
    double left = c - r;
    double instalment = n <= 1 ? left : c / n;
    if (instalment > left) instalment = left;
    if (instalment < 0) instalment = 0;
    InvoiceLine& l = b.add(kLineInstalment, 0, req.project, -1, -1);
    l.Txt = wordIn(b.words, kWordInstalment);
    if (n < 2) {
        l.Comments = wordIn(b.words, kWordInstalmentRest);
    } else {
        const std::string& word = wordIn(b.words, left > instalment ? kWordInstalmentPart : kWordInstalmentRest);
        l.Comments = strPrintf("%s (%s: %.2f)", word.c_str(), wordIn(b.words, kWordInvoicedSoFar).c_str(), r);
    }
    l.Amount = 1;
    l.Price = instalment;
    l.ResultUnit = last.projectUnit;
    l.Conto = req.accounts.at(req.doc.CountryGroup, kAccountInstalment);
}

// The lines of a pair's rows; previous indexes the last row taken (-1 none).
void addRowLines(BaseBuild& b, std::vector<SourceRow>& rows, long& previous) {
    BillingRequest& req = b.req;
    for (SourceRow& s : rows) {
        const SourceRow* prev = previous >= 0 ? &b.taken[static_cast<size_t>(previous)] : nullptr;
        bool newProject = !prev || prev->projectId != s.projectId;
        bool newPhase = newProject || prev->phaseId != s.phaseId;
        bool newPart = newPhase || prev->partId != s.partId;
        if (prev && newPart) b.heading(kLinePartSum, kWordPart, prev->partName, prev->projectId, prev->phaseId, prev->partId);
        if (prev && newPhase) b.heading(kLinePhaseSum, kWordPhase, prev->phaseName, prev->projectId, prev->phaseId, -1);
        if (prev && newProject) b.heading(kLineProjectSum, kWordProject, prev->title, prev->projectId, -1, -1);
        if (newProject) b.heading(kLineProject, kWordProject, s.title, s.projectId, -1, -1);
        if (newPhase) b.heading(kLinePhase, kWordPhase, s.phaseName, s.projectId, s.phaseId, -1);
        if (newPart) b.heading(kLinePart, kWordPart, s.partName, s.projectId, s.phaseId, s.partId);

        int accountRow = kAccountTime;
        if (!s.isTime) {
            accountRow = kAccountArticles;
            if (!b.articleHeading) {
                InvoiceLine& h = b.lines.emplace_back();
                h.LineType = kLineArticleHeading;
                h.LinePos = 1000;
                h.Comments = wordIn(b.words, kWordArticles);
                h.InvoiceStatus = kStatusBaseNew;
                b.articleHeading = true;
            }
        }
        InvoiceLine& l = b.add(s.isTime ? kLineTime : kLineArticle, s.isTime ? 0 : 1000, s.projectId, s.phaseId,
                               s.partId);
        if (s.isTime) {
            l.Amount = s.amount / 60.0;
            l.Price = hourlyPrice(b, s);
        } else {
            l.Amount = s.amount;
            l.Price = s.price;
            l.ArtID = s.artId;
        }
        l.ResultUnit = s.projectUnit;
        l.Conto = req.accounts.at(req.doc.CountryGroup, accountRow);
        l.UserName = s.userName;
        l.Txt = strPrintf("%s, %s", s.lastName.c_str(), s.firstName.c_str());
        std::tm day = parseDate(s.date);
        l.Comments = strPrintf("%d %.3s %s", day.tm_mday, monthName(req, day.tm_mon + 1).c_str(), s.text.c_str());
        b.taken.push_back(std::move(s));
        previous = static_cast<long>(b.taken.size()) - 1;
    }
}

// Article lines take their article's account and name.
bool applyArticles(BaseBuild& b) {
    std::vector<int> ids;
    for (const InvoiceLine& l : b.lines)
        if (l.LineType == kLineArticle && l.ArtID > 0) ids.push_back(l.ArtID);
    if (ids.empty()) return true;
    Sql q = sqlf("SELECT ArtID, Account_Code, ? FROM KX_ArticlesAndServices WHERE ArtID IN (?)", b.language,
                 sqlJoinNumbers(ids));
    std::map<int, std::pair<std::string, std::string>> articles;
    if (!dbQuery(q, [&](const DbRow& r) { articles[r.integer(1)] = {r.text(2, 14), r.text(3, 100)}; }).done()) {
        reportFailure(b.req);
        return false;
    }
    for (InvoiceLine& l : b.lines) {
        if (l.LineType != kLineArticle || l.ArtID <= 0) continue;
        auto it = articles.find(l.ArtID);
        if (it == articles.end()) continue;
        // An article without an account of its own keeps the grid's.
        if (it->second.first.find_first_not_of(' ') != std::string::npos) l.Conto = it->second.first;
        l.Comments += it->second.second;
        l.VATcode = l.ArtID;
    }
    return true;
}

// The customer, references and language of the new base.
bool readDocumentValues(BaseBuild& b) {
    BillingRequest& req = b.req;
    InvoiceHeader& d = req.doc;
    if (!readDocumentCustomer(req, d, false)) return false;
    d.CustomerID = req.customer;
    if (req.countryGroup >= 0) d.CountryGroup = req.countryGroup;

    std::string descLanguage;
    Sql q = sqlf("SELECT OrderNumber, DescLanguage FROM KX_Project WHERE ProjectID = ?", req.project);
    if (!dbQuery(q, [&](const DbRow& row) {
            d.YourOrderNumber = row.text(1, 50);
            descLanguage = row.text(2, 10);
        }).done()) {
        reportFailure(req);
        return false;
    }
    q = sqlf("SELECT cc.FName, cc.LName FROM KX_ClientContacts k JOIN KX_Customer_Contacts cc "
             "ON cc.CustomerID = k.CustomerID AND cc.ContactID = k.ContactID WHERE k.ProjectID = ? "
             "ORDER BY k.CustomerID, k.ContactID",
             req.project);
    std::string reference;
    bool first = true;
    if (!dbQuery(q, [&](const DbRow& row) {
            std::string f = row.text(1, 50), l = row.text(2, 50);
            if (first) {
                reference = f + " " + l;
                first = false;
            } else if (reference.size() + f.size() + l.size() < 98) {
                reference += ", " + f + " " + l;
            }
        }).done()) {
        reportFailure(req);
        return false;
    }
    d.YourReference = reference.substr(0, 100);

    bool found = false;
    q = sqlf("SELECT User_FName, User_LName FROM vw_ELQ_KX_Users WHERE UserName = ?", sessionUser().UserName);
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        found = true;
        d.OurReference = (row.text(1, 50) + " " + row.text(2, 50)).substr(0, 100);
    });
    if (!r.done() || !found) {
        reportFailure(req);
        return false;
    }
    d.LanguageID = descLanguage.empty() ? sessionUser().Language : descLanguage;
    b.language = languageColumnFor(d.LanguageID);
    b.words = getWordsIn("KX_Billing", d.LanguageID);

    d.InvoiceStatus = kStatusBaseNew;
    d.PriceType = req.priceType;
    d.ListFormat = req.priceType == kRateNone ? 3682 : 3454;
    if (d.CountryGroup == kCountryOutsideEu) d.VATPercent = 0;
    d.ProjectID = req.project;
    d.CreatedBy = sessionUser().UserName;
    d.RegDate = req.today.date;
    return true;
}

// Marks the pairs' open time of types that are not invoiced (the rows
// that became lines were marked as they were read).
bool markUninvoicedTime(BaseBuild& b, const std::vector<std::pair<int, int>>& pairs) {
    BillingRequest& req = b.req;
    if (pairs.empty()) return true;
    Sql values;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i) values.append(", ");
        values.append("(?, ?)", pairs[i].first, pairs[i].second);
    }
    return execReported(req, sqlf("UPDATE NURV_TimeTable t SET InvoiceStatus = 1, InvoiceBaseNumber = ? "
                                  "WHERE t.ProjectID = ? AND (t.PhaseID, t.PartID) IN (VALUES ?) "
                                  "AND t.InvoiceStatus = 0 AND t.RegDate <= ? AND NOT EXISTS (SELECT 1 FROM "
                                  "KX_TimeTypes tt WHERE tt.TimeTypeID = t.TimeTypeID AND tt.IsDebitable = 1)",
                                  b.number, req.project, values, sqlDate(req.toDate)));
}

// The base of the selection: stored (number, header, lines, marks) unless
// previewed. False after reporting; then the caller rolls back.
bool build(BaseBuild& b, const std::vector<std::pair<int, int>>& pairs, const std::optional<std::string>& unit) {
    BillingRequest& req = b.req;
    bool stored = req.preview == 0;
    // Without the types every line would be priced by none.
    if (loadTimeTypes(-1, -1, -1, b.timeTypes).failed()) {
        reportFailure(req);
        return false;
    }
    req.doc = InvoiceHeader{};
    req.haveDoc = true;
    if (stored) {
        if ((req.countryGroup >= 0 &&
             !execReported(req, sqlf("UPDATE KX_Customers SET CountryGroup = ? WHERE CustomerID = ?", req.countryGroup,
                                     req.customer))) ||
            !execReported(req, sqlf("UPDATE KX_Project SET PriceType = ? WHERE ProjectID = ?", req.priceType,
                                    req.project)) ||
            (unit && !execReported(req, sqlf("UPDATE KX_Project SET ResultUnit = ? WHERE ProjectID = ?", *unit,
                                             req.project))))
            return false;
        TakenNumber n;
        if (!takeNextNumber(NumberSeries::Base, n).done()) {
            reportFailure(req);
            return false;
        }
        b.number = n.number;
        req.doc.number = n.number;
        req.doc.NumberPrefix = n.prefix;
        req.doc.PaymentTerms = n.PaymentTerms;
        req.doc.VATPercent = n.VATPercent;
        req.doc.DeliveryTerms = n.DeliveryTerms;
        req.doc.ShipVia = n.ShipVia;
        req.doc.OverdueInterest = n.OverdueInterest;
        req.invoiceNumber = n.number;
        req.invoiceStatus = kStatusBaseNew;
    }
    if (!readDocumentValues(b)) return false;
    long previous = -1;
    std::vector<SourceRow> rows;
    if (!readRows(b, pairs, rows)) return false;
    addRowLines(b, rows, previous);
    if (previous < 0) {
        // No open debitable time and no extras: no base (and no number).
        reportRefusal(req, kWordNothingToInvoice);
        return false;
    }
    const SourceRow last = b.taken[static_cast<size_t>(previous)];
    b.heading(kLinePartSum, kWordPart, last.partName, last.projectId, last.phaseId, last.partId);
    b.heading(kLinePhaseSum, kWordPhase, last.phaseName, last.projectId, last.phaseId, -1);
    if (req.priceType == kRateNone) addInstalment(b, last);
    b.heading(kLineProjectSum, kWordProject, last.title, last.projectId, -1, -1);
    if (!applyArticles(b)) return false;
    InvoiceLine& sum = b.add(kLineSum, 2000, -1, -1, -1);
    sum.Comments = wordIn(b.words, kWordSum);
    for (InvoiceLine& l : b.lines) {
        l.Txt = cutWithDots(l.Txt, 63);
        l.Comments = cutWithDots(l.Comments, 255);
    }
    if (!stored) return true;
    // The total counted from the values as the table keeps them, which is
    // what counting the stored lines again would give.
    for (InvoiceLine& l : b.lines) {
        l.Amount = storedReal(l.Amount);
        l.Price = storedReal(l.Price);
    }
    req.doc.InvoiceTotal = static_cast<double>(valueLinesTotal(b.lines)) / 100;
    return insertHeader(req, DocKind::Base, req.doc) && insertLines(req, DocKind::Base, b.number, b.lines) &&
           markUninvoicedTime(b, pairs);
}

}  // namespace

void createInvoiceBase(BillingRequest& req) {
    // The rights first: only the project's leader or an administrator.
    FormCheck rights;
    std::optional<int> posted = rights.integer("Project", 1, INT_MAX);
    if (posted && !isProjectLeaderOrAdmin(*posted)) {
        reportRefusal(req);
        req.refused = true;
        return;
    }
    FormCheck check;
    std::optional<PartSelection> sel = readPartSelection(check, req);
    std::optional<long long> customer = check.keyNumber("Customer", sqlIdent("KX_Customers"), sqlIdent("CustomerID"));
    std::optional<int> priceType = check.integer("PriceType", kRateNone, kRateUser);
    // Not sent: the customer's stored group.
    std::optional<int> countryGroup = check.integer("CountryGroup", 0, 2, Need::Optional);
    std::optional<std::string> unit =
        check.keyText("ResultUnit", sqlIdent("KX_ResultUnit"), sqlIdent("ResultUnit"), 8, Need::Optional);
    std::optional<int> preview = check.integer("Preview", 0, 1, Need::Optional);
    if (!check.ok() || !sel) {
        reportFaults(req, check);
        return;
    }
    req.customer = static_cast<int>(*customer);
    req.priceType = *priceType;
    req.countryGroup = countryGroup.value_or(-1);
    req.preview = preview.value_or(0);
    if (sel->pairs.empty()) {
        reportRefusal(req, kWordNothingToInvoice);
        return;
    }

    BaseBuild b(req);
    auto forget = [&] {
        req.invoiceNumber = 0;
        req.invoiceStatus = 0;
        req.doc = InvoiceHeader{};
        req.haveDoc = false;
        req.lines.clear();
    };
    if (req.preview != 0) {
        if (!build(b, sel->pairs, unit)) forget();
        return;
    }
    DbTransaction tx;
    if (!tx.started()) {
        reportFailure(req);
        return;
    }
    if (!build(b, sel->pairs, unit)) {
        // Nothing of the build stays: no number, header, line or mark.
        tx.rollback();
        forget();
        return;
    }
    if (tx.commit().failed()) {
        reportFailure(req);
        forget();
        return;
    }
    // The page shows the base as stored: its total and last day of payment
    // are the database's.
    readCurrentHeader(req);
}
