// Codes 4, 5 and 6: the tables and columns of the dictionary and the header
// line of chosen columns, and the error lines of column codes it lacks.
#include "DataBrowser.h"
#include "KX_Global.h"

namespace browser {

std::string label(const BrowseRequest& req, const char* se, const char* en) { return cp1252(req.swedish ? se : en); }

namespace {

void tableError(const BrowseRequest& req, int table) {
    printError(req.swedish ? cp1252(strPrintf("Tabelnr.%d existerar icke !", table))
                           : strPrintf("Table %d does not exist!", table));
}

// Price columns are offered to those who can read some: the administrator
// and the leader of at least one project.
bool offersPrices(const BrowseRequest& req) {
    if (req.administrator) return true;
    int count = 0;
    Sql q = sqlf("SELECT COUNT(*) FROM KX_Project WHERE ProjectLeader_UserName = ?", req.userName);
    return dbQueryInt(q, count).done() && count > 0;
}
}  // namespace

bool colError(const BrowseRequest& req) {
    if (req.tooManyCols) {
        printError(label(req, "Högst 32 kolumner !", "At most 32 columns!"));
        return true;
    }
    for (int code : req.cols) {
        int table = code % 64;
        if (table < 0 || table > 14) {
            tableError(req, table);
            return true;
        }
    }
    for (int code : req.cols) {
        int table = code % 64, column = code / 64;
        if (!findColumn(table, column)) {
            printError(req.swedish ? strPrintf("Kolumn %d i tabel %d existerar icke !", column, table)
                                   : strPrintf("Column %d of table %d does not exist!", column, table));
            return true;
        }
    }
    return false;
}

void listTables(const BrowseRequest& req) {
    protocolBegin();
    int n = 0;
    for (const Table& t : dictionary()) {
        protocolLine(std::to_string(n++));
        protocolLine(label(req, t.se, t.en));
    }
}

void listColumns(const BrowseRequest& req) {
    int table = req.wanted;
    if (table < 0 || table > 14) {
        tableError(req, table);
        return;
    }
    protocolBegin();
    bool names = req.restricted && (table == 4 || table == 5);
    int prices = -1;  // asked at the first price column
    for (const Column& c : dictionary()[static_cast<size_t>(table)].columns) {
        if (names && !isNameColumn(c.no)) continue;
        if (isPriceColumn(table, c.no)) {
            if (prices < 0) prices = offersPrices(req) ? 1 : 0;
            if (!prices) continue;
        }
        protocolLine(std::to_string(c.no));
        protocolLine(label(req, c.se, c.en));
    }
}

void printHeader(const BrowseRequest& req) {
    protocolBegin();
    if (colError(req)) return;
    ProtocolRow row(req.separator());
    for (int code : req.cols) {
        const Table& t = dictionary()[static_cast<size_t>(code % 64)];
        const Column* c = findColumn(code % 64, code / 64);
        row.field(label(req, t.se, t.en) + " " + label(req, c->se, c->en));
    }
    row.end();
}

}  // namespace browser
