// KX_BillingPrint: printable pages of a document that the invoicing grid
// (or the offer page) shows. The posted grid rows are cut into pages; a head
// template is filled once and a body template once per page, with the
// company, project, customer and document values; the whole answer is one
// protocol block so the page script can show it in a print window. A stored
// document prints its own project and customer, whatever the page sends.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

#include "Actions.h"
#include "Html.h"
#include "KX_Global.h"
#include "Upload.h"

namespace {

// Builds printable pages from the rows the grid posts. readFields fills a PrintRequest, the
// loaders add company, leader, customer, project and, for a stored document, its head. pageMarkers
// then binds each template marker to a callback that reads those fields by reference. fillTemplate
// runs the head template once and the body template once per page, and each body's TABLE_DATA
// continues at the shared cursor, so all loads must finish before the markers are built and
// PrintRequest must outlive them.
constexpr int kMaxCount = 10000;
constexpr unsigned kWordMissing = 18;

// Fields are listed in the column order of the KX_CompanyInfo select, and loadCompanyDetails fills
// them by aggregate initialisation, so the two orders must change together.
struct Company {
    std::string CompanyName, Address, ZipCode, City, Country, VisitAddress, Phone, Fax, Email, WWWAddress, PostGiro,
        BankGiro, TaxNumber;
};

// The zero and empty defaults are what the PROJECT_ markers print when no project is named or
// found.
struct PrintProject {
    int ProjectID = 0, CustomerID = 0, State = 0, ProjectType = 0, CostType = 0, PriceType = 0, NoOfPayments = 0;
    double CostPerHour = 0, PlannedCost = 0, RealCost = 0, PricePerHour = 0, ContractPrice = 0, PlannedPrice = 0,
           RealPrice = 0;
    std::string Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, Description, DescLanguage;
};

// Stays all zero and empty unless loadInvoiceHead finds the document, so the INVOICE_ markers then
// print 0 and blanks.
struct PrintHead {
    int number = 0, CustomerID = 0, ProjectID = 0, InvoiceStatus = 0, PriceType = 0, ListFormat = 0,
        PaymentTerms = 0, VAT = 0;
    double OverdueInterest = 0;
    std::string RegDate, LastPaymentDate, CreatedBy, NumberPrefix, DeliveryTerms, ShipVia, Comments, OurReference,
        YourReference, Address, Zipcode, City, Country, YourOrderNumber, LanguageID;
};

// One cell of a posted row: its style bits and text.
struct Cell {
    // Only bits 1, 2 and 4 are used by printRow (bold, italic, underline); the value is one digit,
    // 0 to 9.
    int style = 0;
    std::string text;
};

// A key of -1 names nothing; the layout defaults are the same as readFields' defaults.
struct PrintRequest {
    int projectId = -1, customerId = -1, invoiceNumber = -1, invoiceStatus = 0;
    int innerBorder = 0, innerCellspacing = 0, innerCellpadding = 0;
    int outerWidth = 640, outerHeight = 800, outerBorder = 0, outerCellspacing = 0, outerCellpadding = 0;
    // rows[0] is the label row and data rows sit at 1 to rowCount; pageRows holds one row count
    // per page and is used only when pageCount is above 0.
    int rowsPerPage = 20, fillPage = 0, isInvoice = 0, pageCount = 0, rowCount = 0, columnCount = 0;
    std::string projectLeader, templateHead, templateBody, dateFrom, dateTo;
    std::vector<std::string> rows, widths, aligns, pageRows;
    DateRecord today;

    Company company;
    PrintProject project;
    std::string leaderName;
    PrintCustomer customer;
    PrintHead head;
    std::string title;  // word 23 or 24
    // The grid's column names (text, comment, quantity, price, value) in a
    // stored document's language, for the label row of its print.
    std::vector<std::string> labels;

    int pages = 1;
    int page = 1;       // the page being filled
    // Starts at 1 because rows[0] is the label row; printTableData moves it forward, so each page
    // continues where the previous one stopped.
    size_t cursor = 1;  // the next data row
};

void reportFailure(const std::string& statement) {
    protocolErrorOpen("SQL-fel i fr\xE5ga = " + statement);
}

// A query that does not complete reports its statement as a protocol error; rows already handed to
// onRow keep their effect.
void query(const Sql& q, const std::function<void(const DbRow&)>& onRow) {
    if (!dbQuery(q, onRow).done()) reportFailure(q.logText());
}

// With no row the company stays empty; with several rows the last one wins.
void loadCompanyDetails(PrintRequest& p) {
    query(sqlf("SELECT CompanyName, Address, ZipCode, City, Country, VisitAddress, Phone, Fax, Email, WWWAddress, "
               "PostGiro, BankGiro, TaxNumber FROM KX_CompanyInfo"),
          [&](const DbRow& r) {
              Company& c = p.company;
              c = Company{r.text(1, 75),  r.text(2, 100), r.text(3, 20),  r.text(4, 50),  r.text(5, 50),
                          r.text(6, 100), r.text(7, 25),  r.text(8, 25),  r.text(9, 150), r.text(10, 150),
                          r.text(11, 25), r.text(12, 25), r.text(13, 25)};
          });
}

// The name is left unchanged when the user is not found, so a later call for an unknown project
// leader keeps the name already loaded.
void loadLeaderName(PrintRequest& p, const std::string& userName) {
    if (userName.empty() || userName == "-1") {
        p.leaderName = getWord(kWordMissing);
        return;
    }
    query(sqlf("SELECT User_LName, User_FName FROM vw_ELQ_KX_Users WHERE UserName = ?", userName),
          [&](const DbRow& r) { p.leaderName = r.text(1, 50) + ", " + r.text(2, 50); });
}

// The customer is reset first so that a second call, with another ID, never mixes in fields of the
// first.
void loadCustomer(PrintRequest& p, int customerId) {
    p.customer = PrintCustomer{};
    if (customerId < 0) {
        p.customer.Company = getWord(kWordMissing);
        return;
    }
    std::string failed;
    // A negative result reports the failed statement; a positive result means no customer, and the
    // missing word is shown as its company.
    int r = loadPrintCustomer(customerId, p.customer, failed);
    if (r < 0) reportFailure(failed);
    if (r > 0) p.customer.Company = getWord(kWordMissing);
}

void loadPrintProject(PrintRequest& p) {
    // Set before the lookup so the title reads as missing when there is no project or the ID is
    // not found.
    p.project.Project_Title = getWord(kWordMissing);
    if (p.projectId < 0) return;
    bool found = false;
    query(sqlf("SELECT ProjectID, CustomerID, State, ProjectType, CostType, PriceType, NoOfPayments, CostPerHour, "
               "PlannedCost, RealCost, PricePerHour, ContractPrice, PlannedPrice, RealPrice, Project_Title, "
               "ProjectLeader_UserName, TO_CHAR(ProjectStart, 'YYYY-MM-DD HH24:MI:SS'), "
               "TO_CHAR(ProjectEnd, 'YYYY-MM-DD HH24:MI:SS'), Description, DescLanguage FROM KX_Project "
               "WHERE ProjectID = ?",
               p.projectId),
          [&](const DbRow& r) {
              found = true;
              PrintProject& j = p.project;
              j.ProjectID = r.integer(1);
              j.CustomerID = r.integer(2);
              j.State = r.integer(3);
              j.ProjectType = r.integer(4);
              j.CostType = r.integer(5);
              j.PriceType = r.integer(6);
              j.NoOfPayments = r.integer(7);
              j.CostPerHour = r.real(8);
              j.PlannedCost = r.real(9);
              j.RealCost = r.real(10);
              j.PricePerHour = r.real(11);
              j.ContractPrice = r.real(12);
              j.PlannedPrice = r.real(13);
              j.RealPrice = r.real(14);
              j.Project_Title = r.text(15, 150);
              j.ProjectLeader_UserName = r.text(16, 15);
              j.ProjectStart = r.text(17, 30);
              j.ProjectEnd = r.text(18, 30);
              j.Description = r.text(19, 16);
              j.DescLanguage = r.text(20, 10);
          });
    // Only a found project replaces the leader name and the customer that printInvoicePages loaded
    // from the posted fields.
    if (!found) return;
    loadLeaderName(p, p.project.ProjectLeader_UserName);
    loadCustomer(p, p.project.CustomerID);
}

// True when the document's head was read.
bool loadInvoiceHead(PrintRequest& p) {
    bool found = false;
    // The header table and its number column depend on the document kind that the status selects.
    DocTables t = tablesOf(kindOfStatus(p.invoiceStatus));
    // A row is found only when both the number and the status match, so a document posted with the
    // wrong status counts as not stored.
    query(sqlf("SELECT ?, CustomerID, ProjectID, InvoiceStatus, PriceType, ListFormat, PaymentTerms, "
               "CAST(VAT AS integer), TO_CHAR(RegDate, 'YYYY-MM-DD'), TO_CHAR(LastPaymentDate, 'YYYY-MM-DD'), CreatedBy, "
               "NumberPrefix, DeliveryTerms, ShipVia, Comments, OurReference, YourReference, Address, Zipcode, City, "
               "Country, YourOrderNumber, OverdueInterest, LanguageID FROM ? WHERE ? = ? AND InvoiceStatus = ?",
               t.number, t.header, t.number, p.invoiceNumber, p.invoiceStatus),
          [&](const DbRow& r) {
              found = true;
              PrintHead& h = p.head;
              h.number = r.integer(1);
              h.CustomerID = r.integer(2);
              h.ProjectID = r.integer(3);
              h.InvoiceStatus = r.integer(4);
              h.PriceType = r.integer(5);
              h.ListFormat = r.integer(6);
              h.PaymentTerms = r.integer(7);
              h.VAT = r.integer(8);
              h.RegDate = r.text(9, 10);
              h.LastPaymentDate = r.text(10, 10);
              h.CreatedBy = r.text(11, 15);
              h.NumberPrefix = r.text(12, 14);
              h.DeliveryTerms = r.text(13, 100);
              h.ShipVia = r.text(14, 100);
              h.Comments = r.text(15, 254);
              h.OurReference = r.text(16, 100);
              h.YourReference = r.text(17, 100);
              h.Address = r.text(18, 100);
              h.Zipcode = r.text(19, 50);
              h.City = r.text(20, 50);
              h.Country = r.text(21, 50);
              h.YourOrderNumber = r.text(22, 50);
              h.OverdueInterest = r.real(23);
              h.LanguageID = r.text(24, 10);
          });
    return found;
}

// --- rows -----------------------------------------------------------------------

std::vector<Cell> splitRow(const std::string& row) {
    std::vector<Cell> cells;
    size_t pos = 0;
    while (pos <= row.size()) {
        size_t tab = row.find('\t', pos);
        size_t end = tab == std::string::npos ? row.size() : tab;
        if (end > pos) {
            Cell c;
            char first = row[pos];
            c.style = first >= '0' && first <= '9' ? first - '0' : 0;
            c.text = row.substr(pos + 1, end - pos - 1);
            cells.push_back(std::move(c));
        }
        if (tab == std::string::npos) break;
        pos = tab + 1;
    }
    return cells;
}

// Digits with an optional '%'; anything else counts as 0 (not printed).
std::string columnWidth(const PrintRequest& p, int column) {
    if (column >= static_cast<int>(p.widths.size())) return {};
    const std::string& w = p.widths[static_cast<size_t>(column)];
    size_t digits = w.find_first_not_of("0123456789");
    if (w.empty() || digits == 0) return {};
    if (digits != std::string::npos && !(digits == w.size() - 1 && w[digits] == '%')) return {};
    if (w.size() > 7 || std::atol(w.c_str()) <= 0) return {};
    return w;
}

std::string columnAlign(const PrintRequest& p, int column) {
    if (column >= static_cast<int>(p.aligns.size())) return {};
    const std::string& a = p.aligns[static_cast<size_t>(column)];
    // Any other value gives an empty align attribute.
    return a == "left" || a == "right" || a == "center" || a == "justify" ? a : std::string();
}

// A figure of an invoice's amount, price or value column as the page
// script prints values: whole units grouped in threes, two decimals
// ("36 171.00"); the groups are joined by &nbsp; so that a figure never
// breaks. nullopt for a text that is no plain decimal number (a comma reads
// as the point, blanks between digits are dropped).
std::optional<Html> figureText(const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != ' ') plain += c == ',' ? '.' : c;
    // The sign is taken apart so rounding works on the magnitude and the minus is added back only
    // when the rounded cents are not zero.
    size_t at = plain.size() > 0 && plain[0] == '-' ? 1 : 0;
    size_t digits = 0, point = 0, decimals = 0;
    for (size_t i = at; i < plain.size(); ++i) {
        char c = plain[i];
        if (c == '.' && point == 0) point = 1;
        else if (c >= '0' && c <= '9') (point ? decimals : digits) += 1;
        else return std::nullopt;
    }
    // Up to 13 whole digits keep cents * 100 well inside long long; "12." and ".5" give nullopt.
    if (digits == 0 || digits > 13 || (point && decimals == 0)) return std::nullopt;
    // Cents, rounded half away from zero on the third decimal.
    std::string whole = plain.substr(at, digits), fraction = plain.substr(at + digits + point) + "000";
    // Trace of "-1 234,567": plain is "-1234.567", whole "1234", fraction "567000", cents 123456,
    // and the third decimal '7' raises it to 123457, printed as "-1&nbsp;234.57".
    long long cents = std::stoll(whole) * 100 + std::stoll(fraction.substr(0, 2));
    if (fraction[2] >= '5') ++cents;
    std::string units = std::to_string(cents / 100);
    Html figure;
    if (at && cents != 0) figure.append("-");
    for (size_t i = 0; i < units.size(); ++i) {
        // Groups are counted from the right: for "1234567" a separator goes before i = 1 and i =
        // 4, giving 1 234 567.
        if (i > 0 && (units.size() - i) % 3 == 0) figure.append("&nbsp;");
        figure.append("?", std::string_view(units).substr(i, 1));
    }
    figure.append("?", strPrintf(".%02lld", cents % 100));
    return figure;
}

// The cell's text for the page: leading blanks as &nbsp;.
Html cellText(const std::string& text) {
    // An empty cell gets &nbsp; so it keeps its height; a text of only blanks becomes all &nbsp;.
    if (text.empty()) return htmlf("&nbsp;");
    size_t blanks = std::min(text.find_first_not_of(' '), text.size());
    Html out;
    for (size_t i = 0; i < blanks; ++i) out.append("&nbsp;");
    out.append("?", std::string_view(text).substr(blanks));
    return out;
}

// The columns of an invoice line that are the database's own: the line's
// key and its position. The customer never sees them, whatever widths the
// page sends; the rows keep their order.
bool internalColumn(const PrintRequest& p, int column) { return p.isInvoice == 1 && (column == 0 || column == 1); }

// The amount, price and value columns of an invoice: set apart from each
// other by the template's "figure" style, so that two figures side by side
// never read as one.
bool figureColumn(const PrintRequest& p, int column) { return p.isInvoice == 1 && column >= 12 && column <= 14; }

// One row; figures: a data row, whose amount, price and value columns of an
// invoice are printed as figures. label: the label row.
void printRow(const PrintRequest& p, const std::string& row, bool label, bool figures) {
    std::vector<Cell> cells = splitRow(row);
    int lineType = 0;
    // In an invoice row the third cell's text holds the line type; atoi gives 0 for text that is
    // no number.
    if (p.isInvoice == 1 && cells.size() > 2) lineType = std::atoi(cells[2].text.c_str());
    outWrite("<tr>");
    for (int i = 0; i < p.columnCount; ++i) {
        // Columns beyond the posted cells print as empty cells.
        Cell cell = i < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(i)] : Cell{};
        std::string width = columnWidth(p, i);
        // Hidden columns are skipped before any closing-line handling, so when column 11 has no
        // width, columns 12 to 14 print as usual.
        if (width.empty() || internalColumn(p, i)) continue;
        Html attributes = figureColumn(p, i) ? (label ? htmlf("class=\"listLabel figure\"") : htmlf("class=\"figure\""))
                                             : (label ? htmlf("class=\"listLabel\"") : Html());
        outHtml(htmlf("<td valign=\"top\" width=\"?\" align=\"?\" ?>\n", width, columnAlign(p, i), attributes));
        std::optional<Html> figure;
        // Only data rows are turned into figures; a text that does not parse falls back to
        // cellText.
        if (figures && figureColumn(p, i)) figure = figureText(cell.text);
        Html text = figure ? *figure : cellText(cell.text);
        bool closingLine = p.isInvoice == 1 && i == 11 && lineType >= kLineSum && lineType <= kLineVatReversed;
        // For sum and VAT lines, column 11's cell is closed with a blank, then a blank cell
        // follows, and the text is written in a third cell, so it lands where column 13 would sit;
        // the jump to 13 then resumes the loop at column 14.
        if (closingLine) outWrite("&nbsp;</td><td>&nbsp;</td><td valign=\"top\">\n");
        if (cell.style & 1) outWrite("<b>");
        if (cell.style & 2) outWrite("<i>");
        if (cell.style & 4) outWrite("<u>");
        outHtml(text);
        if (cell.style & 4) outWrite("</u>");
        if (cell.style & 2) outWrite("</i>");
        if (cell.style & 1) outWrite("</b>");
        outWrite("</td>");
        if (closingLine) i = 13;  // the amount and price columns of these lines are not printed
    }
    outWrite("</tr>\n");
}

// With page counts posted, a missing or unreadable entry gives 0 rows for that page. Otherwise a
// RowsPerPage of 0 puts every row on one page.
int rowsOfPage(const PrintRequest& p) {
    if (p.pageCount > 0) {
        size_t i = static_cast<size_t>(p.page - 1);
        return i < p.pageRows.size() ? std::atoi(p.pageRows[i].c_str()) : 0;
    }
    return p.rowsPerPage > 0 ? p.rowsPerPage : p.rowCount;
}

// An index past the posted rows gives an empty row, which prints as blank cells.
std::string rowText(const PrintRequest& p, size_t index) { return index < p.rows.size() ? p.rows[index] : std::string(); }

// The label row as posted; of a stored document's invoice print, the grid's
// column names in the document's language (the page posts its user's), each
// cell keeping its style.
std::string labelRow(const PrintRequest& p) {
    std::string row = rowText(p, 0);
    if (p.labels.empty()) return row;
    std::string out;
    size_t pos = 0;
    for (size_t column = 0;; ++column) {
        size_t tab = row.find('\t', pos);
        std::string cell = row.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
        if (column >= 10 && column < 10 + p.labels.size() && !cell.empty())
            cell = cell.substr(0, 1) + p.labels[column - 10];
        out += (column ? "\t" : "") + cell;
        if (tab == std::string::npos) break;
        pos = tab + 1;
    }
    return out;
}

void printTableData(PrintRequest& p) {
    int wanted = rowsOfPage(p), printed = 0;
    // Stops at rowCount even when the page wants more, so the last page can be short.
    while (printed < wanted && p.cursor <= static_cast<size_t>(p.rowCount)) {
        printRow(p, rowText(p, p.cursor), false, true);
        ++p.cursor;
        ++printed;
    }
    // FillPage pads the page to its row count with blank rows of the same visible columns.
    if (!p.fillPage) return;
    for (; printed < wanted; ++printed) {
        outWrite("<tr>");
        for (int i = 0; i < p.columnCount; ++i)
            if (!columnWidth(p, i).empty() && !internalColumn(p, i)) outWrite("<td>&nbsp;</td>");
        outWrite("</tr>\n");
    }
}

// The logo image when its file exists, else the company name as a heading.
void printCompanyLogo(const PrintRequest& p) {
    // The name is padded or cut to 10 characters and its blanks become underscores: "Acme AB"
    // gives logo_Acme_AB___.gif.
    std::string name = p.company.CompanyName;
    name.resize(10, ' ');
    for (char& c : name)
        if (c == ' ') c = '_';
    std::string path = "../images/logo_" + name + ".gif";
    struct stat st {};
    // The logo is used only when the name passes isPlainFileName and the path is a regular file;
    // otherwise the name is printed as a heading, followed by the line breaks.
    if (isPlainFileName(name) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        outWrite("<img src=\"");
        printHtml(path);
        outWrite("\">");
        return;
    }
    outWrite("<h1>");
    printHtml(p.company.CompanyName);
    outWrite("</h1><br>&nbsp;<br>&nbsp;<br>&nbsp;<br>&nbsp;<br>&nbsp;");
}

MarkerTable pageMarkers(PrintRequest& p) {
    // The factories capture references to the fields of p, so each marker prints the value held
    // when the template is filled; PAGE_COUNT thus follows p.page.
    auto text = [](const std::string& s) { return [&s](std::string_view) { printHtml(s); }; };
    auto number = [](const int& v) { return [&v](std::string_view) { outPrintf("%d", v); }; };
    auto money = [](const double& v) { return [&v](std::string_view) { outPrintf("%.2f", v); }; };
    const Company& c = p.company;
    const PrintProject& j = p.project;
    const PrintCustomer& k = p.customer;
    const PrintHead& h = p.head;
    return {
        {"ERRORMSG", nullptr},
        {"PAGE_COUNT", number(p.page)},
        {"PAGE_TOTAL", number(p.pages)},
        {"INNER_BORDER", number(p.innerBorder)},
        {"INNER_CELLSPACING", number(p.innerCellspacing)},
        {"INNER_CELLPADDING", number(p.innerCellpadding)},
        {"OUTER_WIDTH", number(p.outerWidth)},
        {"OUTER_HEIGHT", number(p.outerHeight)},
        {"OUTER_BORDER", number(p.outerBorder)},
        {"OUTER_CELLSPACING", number(p.outerCellspacing)},
        {"OUTER_CELLPADDING", number(p.outerCellpadding)},
        {"TABLE_LABEL", [&p](std::string_view) { printRow(p, labelRow(p), true, false); }},
        {"TABLE_DATA", [&p](std::string_view) { printTableData(p); }},
        {"DATE", text(p.today.date)},
        {"TIME", text(p.today.dateTime)},
        {"DATE_FROM", text(p.dateFrom)},
        {"DATE_TO", text(p.dateTo)},
        {"COMPANY_LOGO", [&p](std::string_view) { printCompanyLogo(p); }},
        {"COMPANY_NAME", text(c.CompanyName)},
        {"COMPANY_ADDRESS", text(c.Address)},
        {"COMPANY_ZIPCODE", text(c.ZipCode)},
        {"COMPANY_CITY", text(c.City)},
        {"COMPANY_COUNTRY", text(c.Country)},
        {"COMPANY_VISITADDRESS", text(c.VisitAddress)},
        {"COMPANY_PHONE", text(c.Phone)},
        {"COMPANY_FAX", text(c.Fax)},
        {"COMPANY_MAIL", text(c.Email)},
        {"COMPANY_WWWADDRESS", text(c.WWWAddress)},
        {"COMPANY_POSTGIRO", text(c.PostGiro)},
        {"COMPANY_BANKGIRO", text(c.BankGiro)},
        {"COMPANY_TAXNUMBER", text(c.TaxNumber)},
        // No number for a document without a project.
        {"PROJECT__ID",
         [&j](std::string_view) {
             if (j.ProjectID > 0) outPrintf("%d", j.ProjectID);
         }},
        {"PROJECT_CUSTOMER_ID", number(j.CustomerID)},
        {"PROJECT_STATE", number(j.State)},
        {"PROJECT_PROJECTTYPE", number(j.ProjectType)},
        {"PROJECT_COSTTYPE", number(j.CostType)},
        {"PROJECT_PRICETYPE", number(j.PriceType)},
        {"PROJECT_NO_OF_PAYMENTS", number(j.NoOfPayments)},
        {"PROJECT_COST_PER_HOUR", money(j.CostPerHour)},
        {"PROJECT_PRICE_PER_HOUR", money(j.PricePerHour)},
        {"PROJECT_PLANNED_COST", money(j.PlannedCost)},
        {"PROJECT_CONTRACT_PRICE", money(j.ContractPrice)},
        {"PROJECT_REAL_COST", money(j.RealCost)},
        {"PROJECT_REAL_PRICE", money(j.RealPrice)},
        {"PROJECT_TITLE", text(j.Project_Title)},
        {"PROJECT_LEADER", text(j.ProjectLeader_UserName)},
        {"PROJECT_LEADER_NAME", text(p.leaderName)},
        {"PROJECT_START", text(j.ProjectStart)},
        {"PROJECT_END", text(j.ProjectEnd)},
        {"PROJECT_DESCRIPTION", text(j.Description)},
        {"PROJECT_DESC_LANGUAGE", text(j.DescLanguage)},
        {"CUSTOMER_ID", number(k.CustomerID)},
        {"CUSTOMER_TITLE", text(k.Title)},
        {"CUSTOMER_COMPANY", text(k.Company)},
        {"CUSTOMER_NAME", text(k.Name)},
        {"CUSTOMER_ADDRESS", text(k.Address)},
        {"CUSTOMER_VISITADDRESS", text(k.VisitAddress)},
        {"CUSTOMER_CITY", text(k.City)},
        {"CUSTOMER_ZIPCODE", text(k.Zipcode)},
        {"CUSTOMER_COUNTRY", text(k.Country)},
        {"CUSTOMER_PHONENUMBER", text(k.Phonenumber)},
        {"CUSTOMER_FAX", text(k.Fax)},
        {"CUSTOMER_CELLPHONENUMBER", text(k.Cellphonenumber)},
        {"CUSTOMER_WWWADDRESS", text(k.WWWAddress)},
        {"CUSTOMER_DEPARTMENT", text(k.Department)},
        {"INVOICE_TITLE", text(p.title)},
        {"INVOICE_PREFIX", text(h.NumberPrefix)},
        {"INVOICE_REGDATE", text(h.RegDate)},
        {"INVOICE_CREATEDBY", text(h.CreatedBy)},
        {"INVOICE_DELIVERYTERMS", text(h.DeliveryTerms)},
        {"INVOICE_SHIP_VIA", text(h.ShipVia)},
        {"INVOICE_OUR_REFERENCE", text(h.OurReference)},
        {"INVOICE_YOUR_REFERENCE", text(h.YourReference)},
        {"INVOICE_PAYMENT_DATE", text(h.LastPaymentDate)},
        {"INVOICE_COMMENT", text(h.Comments)},
        {"INVOICE_ADDRESS", text(h.Address)},
        {"INVOICE_ZIPCODE", text(h.Zipcode)},
        {"INVOICE_CITY", text(h.City)},
        {"INVOICE_COUNTRY", text(h.Country)},
        {"INVOICE_YOUR_ORDERNUMBER", text(h.YourOrderNumber)},
        {"INVOICE_NUMBER", number(h.number)},
        {"INVOICE_CUSTOMER_ID", number(h.CustomerID)},
        {"INVOICE_PROJECT_ID", number(h.ProjectID)},
        {"INVOICE_STATUS", number(h.InvoiceStatus)},
        {"INVOICE_PRICETYPE", number(h.PriceType)},
        {"INVOICE_LISTFORMAT", number(h.ListFormat)},
        {"INVOICE_PAYMENTTERMS", number(h.PaymentTerms)},
        {"INVOICE_VAT", number(h.VAT)},
        {"INVOICE_INTEREST", money(h.OverdueInterest)},
    };
}

// The grid's fields; false when a number does not read. A key the grid
// leaves out (or sends as -1) names nothing.
bool readFields(PrintRequest& p) {
    FormCheck check;
    // Keys accept -1 to INT_MAX and default to -1; sizes accept 0 and up; flags accept only 0 or
    // 1. A value outside its range makes check.ok() false.
    auto key = [&check](std::string_view field) { return check.integer(field, -1, INT_MAX, Need::Optional).value_or(-1); };
    auto size = [&check](std::string_view field, int byDefault) {
        return check.integer(field, 0, INT_MAX, Need::Optional).value_or(byDefault);
    };
    auto flag = [&check](std::string_view field) { return check.integer(field, 0, 1, Need::Optional).value_or(0); };
    p.projectId = key("ProjectID");
    p.customerId = key("CustomerID");
    p.invoiceNumber = key("InvoiceNumber");
    // The status must lie between kStatusOpen and kStatusWrittenOff; it is 0 when absent.
    p.invoiceStatus = check.integer("InvoiceStatus", kStatusOpen, kStatusWrittenOff, Need::Optional).value_or(0);
    p.innerBorder = size("InnerBorder", 0);
    p.innerCellspacing = size("InnerCellspacing", 0);
    p.innerCellpadding = size("InnerCellpadding", 0);
    p.outerWidth = size("OuterWidth", 640);
    p.outerHeight = size("OuterHeight", 800);
    p.outerBorder = size("OuterBorder", 0);
    p.outerCellspacing = size("OuterCellspacing", 0);
    p.outerCellpadding = size("OuterCellpadding", 0);
    p.rowsPerPage = size("RowsPerPage", 20);
    p.fillPage = flag("FillPage");
    p.isInvoice = flag("IsInvoice");
    p.pageCount = size("PageCount", 0);
    p.rowCount = size("RowCount", 0);
    p.columnCount = size("ColumnCount", 0);
    getFormString("ProjectLeader", p.projectLeader, 16);
    getFormString("TemplateHead", p.templateHead, 50);
    getFormString("TemplateBody", p.templateBody, 50);
    getFormString("DateFrom", p.dateFrom, 30);
    getFormString("DateTo", p.dateTo, 30);
    // All Row values are gathered in posted order, so rows[0] is the label row.
    getFormStringMultiple("Row", p.rows);
    getFormStringMultiple("Width", p.widths);
    getFormStringMultiple("Align", p.aligns);
    getFormStringMultiple("PageRows", p.pageRows);
    return check.ok();
}

// The words in the language the grid names, and the answer's first line.
void startLines() {
    std::string language;
    // The language is set before the words load, so both the refusal and the page use it.
    if (getFormString("Language", language, 10) == FORM_OK) sessionUser().Language = languageColumnFor(language).text;
    loadProgramWords("KX_PrintLayouts");
    protocolBegin();
}

void answerRefusal() { protocolError(getWord(kRefusalWord)); }

// A user who may not print gets the refusal lines.
int refusePrint() {
    startLines();
    answerRefusal();
    return 0;
}

int printInvoicePages() {
    PrintRequest p;
    fillCurrentDate(p.today);
    printProtocolHeader();
    startLines();
    if (!readFields(p)) return answerBadRequest();
    // Counts above kMaxCount are refused before anything is loaded.
    if (p.rowCount > kMaxCount || p.pageCount > kMaxCount || p.columnCount > kMaxCount) {
        answerRefusal();
        return 0;
    }
    // A stored document: its head names the project and the customer (an
    // invoice opened from a list has no project on its page), and its
    // language is the print's, whoever prints it.
    bool stored = p.invoiceNumber > 0 && loadInvoiceHead(p);
    // A known document language replaces the session language, and the words are loaded again, so
    // the title and label words come in that language.
    if (stored && !p.head.LanguageID.empty() && isKnownLanguage(p.head.LanguageID)) {
        sessionUser().Language = languageColumnFor(p.head.LanguageID).text;
        loadProgramWords("KX_PrintLayouts");
        if (p.isInvoice == 1) {
            WordList grid = getWordsIn("KX_Billing", p.head.LanguageID);
            // Five word IDs, one for each of label columns 10 to 14 in labelRow.
            for (unsigned id : {99u, 18u, 63u, 60u, 100u}) p.labels.push_back(wordIn(grid, id));
        }
    }
    // Word 24 for statuses past kStatusBaseApproved, word 23 for others; a document that is not
    // stored has no title.
    if (stored) p.title = getWord(p.head.InvoiceStatus > kStatusBaseApproved ? 24 : 23);
    loadCompanyDetails(p);
    // The posted leader and customer are loaded first; a found project and then a stored head's
    // customer replace them.
    loadLeaderName(p, p.projectLeader);
    loadCustomer(p, p.customerId);
    if (stored && p.head.ProjectID > 0) p.projectId = p.head.ProjectID;
    loadPrintProject(p);
    if (stored && p.head.CustomerID > 0) loadCustomer(p, p.head.CustomerID);

    // With 45 rows and 20 per page, (44) / 20 + 1 gives 3 pages; with 0 rows, -1 / 20 truncates to
    // 0, giving 1 page.
    if (p.pageCount > 0) p.pages = p.pageCount;
    else if (p.rowsPerPage > 0) p.pages = (p.rowCount - 1) / p.rowsPerPage + 1;
    else p.pages = 1;  // no page size: one page of every row

    // Built only after every load, since its callbacks read the fields of p by reference.
    MarkerTable markers = pageMarkers(p);
    // Set so that a PAGE_COUNT in the head template prints 1.
    p.page = 1;
    fillTemplate(p.templateHead, markers);
    for (p.page = 1; p.page <= p.pages; ++p.page) fillTemplate(p.templateBody, markers);
    // The page ends here, so neither template closes the body or the html element.
    outWrite("</body>\n</html>\n");
    protocolEnd();
    return 0;
}

// Printing only reads (the pages are built from what the grid posts), for
// the leaders.
const ActionTable kActions("", {{"", Access::Read, Who::Leaders, printInvoicePages}}, Answer::Protocol,
                           Refusal{refusePrint});

}  // namespace

int main(int argc, char** argv) {
    // printInvoicePages writes its own protocol header, and startLines loads the words only after
    // the Language field is applied, hence ownHeader and loadWords false.
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        o.ownHeader = true;
        o.loadWords = false;
        return runActions("KX_PrintLayouts", kActions, o);
    });
}
