// KX_DataBrowser: the data server of the report builder. Lookup lists
// (plain and narrowed by the chosen filters), the dictionary of tables and
// columns, and the rows of composed reports, answered as protocol lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Sql.h"

namespace browser {

// The request Codes.
enum BrowseCode : int {
    kPlainLists = 1,
    kNarrowedLists = 2,
    kReportRows = 3,
    kColumns = 4,
    kTables = 5,
    kHeader = 6,
    kProjectCustomer = 7,
    kInvoicesAtStatus6 = 8,
    kBasesAtStatus2 = 9,
};

// The request, read once before the dispatch.
struct BrowseRequest {
    int code = 0, changed = -1, wanted = -1;
    int customer = -1, type = -1, project = -1, phase = -1, part = -1, status = -1, invoice = -1, costType = -1,
        baseHdr = -1, invoiceHdr = -1, activity = -1;
    int newLine = 0;
    std::string leader = "-1", member = "-1";
    std::string planFrom, planTo, realFrom, realTo;
    bool planTime = false, realTime = false;
    std::vector<int> cols;
    bool tooManyCols = false;
    // The row table of the filters: the time rows (else the articles), or both.
    bool timeRows = true, unionRows = false;
    bool restricted = false;  // User_Role 3 or higher: reports on himself only
    bool administrator = false;  // User_Role 1: reads every price
    std::string userName;
    SqlIdent lang{"EN"};
    bool swedish = false;
    const char* separator() const { return newLine ? "\n" : "\t"; }
};

// What a user of role 3 and above (req.restricted) may ask of a Code: a
// column of each row of the program's table, closed unless the row opens it.
enum class MembersMay {
    Nothing,
    // Every list but those of invoice bases (12) and invoices (13), and no
    // filter on a base or an invoice.
    ListsWithoutInvoicing,
    // Columns of no invoicing table, of the user tables (4, 5) only the
    // name columns, and no filter on a base or an invoice.
    RowsWithoutInvoicing,
    // The dictionary and column headers, which hold no rows.
    Everything,
};
// Whether the request's user may ask it of a Code with rule (always, for
// users who may lead projects).
bool membersMay(MembersMay rule, const BrowseRequest& req);

// The filters of a request.
enum class Filter { Plan, Type, CostType, Status, Project, Customer, Leader, Phase, Part, BaseHdr, InvoiceHdr, Invoice,
                    Real, Activity, Member, None };

struct Cond {
    Filter filter;
    Sql sql;
    bool addsMembers = false;  // brings KX_Project_Members mem
};

// Filter groups.
enum : int { kProjects = 1, kPhases = 2, kParts = 4, kRows = 8, kBases = 16, kInvoices = 32 };

struct Filters {
    int groups = 0;
    std::vector<Cond> conds;       // on p, t, bh, ih (and mem)
    std::vector<Cond> phaseConds;  // on pp
    std::vector<Cond> partConds;   // on ppp
};

// The pieces of one SELECT: its tables and its conditions.
struct Parts {
    std::vector<std::string> tables;
    std::vector<Sql> conds;
    void table(std::string_view t);
    bool hasTable(std::string_view t) const;
    void cond(Sql c) { conds.push_back(std::move(c)); }
    void cond(std::string_view trusted);
    Sql from() const;   // " from a, b"
    Sql where() const;  // " where 1=1 and ..."
};

// Runtime-made SQL text (dictionary entries and fixed fragments only).
Sql trusted(std::string_view text);

// Builds the filter conditions and groups of the request; extraGroups are
// added first (the groups of Code 3's tables).
Filters buildFilters(const BrowseRequest& req, int extraGroups);
// The joins of the active groups with the filter conditions, leaving out the
// conditions of own (the list's own filter). rowTable names the table of t.
void addGroupJoins(Parts& parts, const Filters& f, std::string_view rowTable, Filter own);
// The join of the row table t (join 4) for the groups g.
void joinRows(Parts& parts, int g);
const char* rowTableName(bool timeRows);

// Texts of the lists: alias is "a." or "" (Code 1).
std::string projectText(std::string_view alias);
std::string userText(std::string_view alias);
std::string numberText(std::string_view alias, std::string_view numberColumn);

// The dictionary.
struct Column {
    int no;
    const char* se;
    const char* en;
    const char* expr;  // whole expression over the table's alias
};
struct Table {
    const char* se;
    const char* en;
    const char* name;
    const char* alias;
    int group;
    std::vector<Column> columns;
};
const std::vector<Table>& dictionary();
const Column* findColumn(int table, int column);
// The column's expression ("NULL" for a column the table does not have).
std::string columnExpression(int table, int column);
bool isAmountColumn(int table, int column);
// Prices, costs and payments of projects, phases, parts and activities: read
// only by the administrator and by the leader of the row's project.
bool isPriceColumn(int table, int column);
bool isCutDate(int table, int column);
// Name columns of the user tables 4 and 5 that role 3 and above may read.
bool isNameColumn(int column);

// Texts kept in the source as UTF-8, printed as Windows-1252.
std::string cp1252(std::string_view utf8);

// The text in the user's language (the dictionary keeps both).
std::string label(const BrowseRequest& req, const char* se, const char* en);
// Shared word: the entry for all of a list.
inline constexpr unsigned kWordAll = 40011;

// Answers.
void printSqlError(const Sql& statement);
void printRefusal();
void printError(const std::string& text);
void plainLists(const BrowseRequest& req);
void narrowedLists(const BrowseRequest& req);
void projectCustomer(const BrowseRequest& req);
void invoicesAtStatus6(const BrowseRequest& req);
void basesAtStatus2(const BrowseRequest& req);
void listTables(const BrowseRequest& req);
void listColumns(const BrowseRequest& req);
void printHeader(const BrowseRequest& req);
void reportRows(const BrowseRequest& req);
// The error lines of the first Col code the dictionary lacks (false: all valid).
bool colError(const BrowseRequest& req);

}  // namespace browser
