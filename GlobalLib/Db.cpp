// ODBC layer over the unixODBC driver manager.
#include "Db.h"

#include "RequestScope.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Log.h"

#include <sql.h>
#include <sqlext.h>

// The ODBC steps under the calls above: one connection, one statement.
static int odbcConnect(const std::string& dataSource, const std::string& user, const std::string& password);
static int odbcDisconnect();
static int odbcPrepare(const Sql& statement);
static int odbcExecute();
static int odbcFetch();
static int odbcFreeStatement();
static void odbcError(std::string& sqlState, int* nativeError, std::string& message);


namespace {
SQLHENV g_env = SQL_NULL_HENV;
SQLHDBC g_dbc = SQL_NULL_HDBC;
SQLHSTMT g_stmt = SQL_NULL_HSTMT;
bool g_connected = false;
bool g_inTransaction = false;
// Row callbacks running now: a statement started in one is refused.
int g_rowCallbacks = 0;

int fold(SQLRETURN r) { return (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) ? 0 : r; }

bool diag(SQLSMALLINT type, SQLHANDLE h, std::string& state, int* native, std::string& message) {
    if (h == SQL_NULL_HANDLE) return false;
    SQLCHAR st[6] = {0};
    SQLINTEGER nat = 0;
    SQLCHAR msg[512] = {0};
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRec(type, h, 1, st, &nat, msg, sizeof msg, &len);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return false;
    state = reinterpret_cast<char*>(st);
    message = reinterpret_cast<char*>(msg);
    if (native) *native = nat;
    return true;
}
}  // namespace


int odbcConnect(const std::string& dataSource, const std::string& user, const std::string& password) {
    SQLRETURN r = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    if (fold(r)) return r;
    r = SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (fold(r)) return r;
    r = SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
    if (fold(r)) return r;
    SQLSetConnectAttr(g_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    r = SQLConnect(g_dbc, (SQLCHAR*)dataSource.c_str(), SQL_NTS, (SQLCHAR*)user.c_str(), SQL_NTS,
                   (SQLCHAR*)password.c_str(), SQL_NTS);
    if (fold(r)) return r;
    g_connected = true;
    return 0;
}

int odbcDisconnect() {
    if (g_stmt != SQL_NULL_HSTMT) odbcFreeStatement();
    if (g_dbc != SQL_NULL_HDBC) {
        if (g_connected) SQLDisconnect(g_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
        g_dbc = SQL_NULL_HDBC;
    }
    if (g_env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, g_env);
        g_env = SQL_NULL_HENV;
    }
    g_connected = false;
    g_inTransaction = false;
    return 1;
}

namespace {
long long g_statementCount = 0;
}

long long dbStatementCount() { return g_statementCount; }

int odbcPrepare(const Sql& statement) {
    ++g_statementCount;
    if (g_stmt != SQL_NULL_HSTMT) odbcFreeStatement();
    if (fold(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &g_stmt))) {
        g_stmt = SQL_NULL_HSTMT;
        return 0;
    }
    const std::string& t = statement.text();
    SQLPrepare(g_stmt, (SQLCHAR*)t.c_str(), static_cast<SQLINTEGER>(t.size()));
    return 0;
}

int odbcExecute() {
    if (g_stmt == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
    SQLRETURN r = SQLExecute(g_stmt);
    if (r == SQL_NO_DATA) return SQL_NO_DATA;
    return fold(r);
}


int odbcFetch() {
    if (g_stmt == SQL_NULL_HSTMT) return -1;
    SQLRETURN r = SQLFetch(g_stmt);
    if (r == SQL_NO_DATA) return SQL_NO_DATA;
    return fold(r) ? -1 : 0;
}

int odbcFreeStatement() {
    SQLRETURN r = SQL_SUCCESS;
    if (g_stmt != SQL_NULL_HSTMT) r = SQLFreeHandle(SQL_HANDLE_STMT, g_stmt);
    g_stmt = SQL_NULL_HSTMT;
    return fold(r);
}

void odbcError(std::string& sqlState, int* nativeError, std::string& message) {
    sqlState.clear();
    message.clear();
    if (nativeError) *nativeError = 0;
    if (diag(SQL_HANDLE_STMT, g_stmt, sqlState, nativeError, message)) return;
    if (diag(SQL_HANDLE_DBC, g_dbc, sqlState, nativeError, message)) return;
    diag(SQL_HANDLE_ENV, g_env, sqlState, nativeError, message);
}


// --- the connection lost -----------------------------------------------------

namespace {
// This request's record: its connection was lost (or never made), a write
// of it was committed, a commit or auto-committed write was cut off.
struct RequestRecord {
    bool lost = false;
    bool committed = false;
    bool unconfirmed = false;
};
RequestRecord& record() { return requestLocal<RequestRecord>(); }

bool containsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// The statement text begins with a data-changing verb (a write that reads
// rows back with RETURNING runs through dbQuery).
bool isWriteText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    for (std::string_view verb : {"INSERT", "UPDATE", "DELETE", "MERGE"})
        if (text.size() - i > verb.size() && containsNoCase(text.substr(i, verb.size()), verb) &&
            !std::isalnum(static_cast<unsigned char>(text[i + verb.size()])))
            return true;
    return false;
}
}  // namespace

bool isConnectionFailure(std::string_view sqlState, std::string_view message) {
    // 08: connection exceptions (also every error PgBouncer itself sends,
    // 08P01: query_wait_timeout, server login failing, server gone, and the
    // driver's 08S01 "the connection has been lost"); 57P01-57P03: the
    // server is shutting down, crashed or is not yet up.
    if (sqlState.starts_with("08") || sqlState.starts_with("57P0") || sqlState == "HYT01") return true;
    for (std::string_view m : {"connection has been lost", "connection dead", "server closed the connection",
                               "could not connect", "no connection to the server", "query_wait_timeout",
                               "terminating connection"})
        if (containsNoCase(message, m)) return true;
    return false;
}

DbLoss dbLoss() {
    if (!record().lost) return DbLoss::None;
    if (record().unconfirmed) return DbLoss::NotConfirmed;
    return record().committed ? DbLoss::SavedNotShown : DbLoss::NothingSaved;
}

bool dbConnectionLost() { return record().lost; }

bool dbRequestCommitted() { return record().committed; }

void dbResetRequestState() { record() = RequestRecord{}; }

// --- connection kept between requests (worker mode) -------------------------

namespace {
bool g_keep = false;
// What the open connection was made with: a request naming another source
// or login gets a new one.
std::string g_openSource, g_openUser, g_openPassword;
// The connection comes from an earlier request and no statement has run on
// it since: the first one proves it alive (or finds it broken and reconnects).
bool g_unproven = false;
// A statement found the connection gone: it is not kept.
bool g_broken = false;

bool connectionLost() {
    if (!g_connected || g_dbc == SQL_NULL_HDBC) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (fold(SQLGetConnectAttr(g_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) == 0 && dead == SQL_CD_TRUE)
        return true;
    std::string state, message;
    if (diag(SQL_HANDLE_STMT, g_stmt, state, nullptr, message) && isConnectionFailure(state, message)) return true;
    return diag(SQL_HANDLE_DBC, g_dbc, state, nullptr, message) && isConnectionFailure(state, message);
}

// Records a failure that lost the connection: the request's later
// statements fail at once, and a write that was under way (a commit or an
// auto-committed statement) is not known to be stored or not.
bool noteIfLost(bool writing) {
    if (!connectionLost()) return false;
    record().lost = true;
    g_broken = true;
    if (writing) record().unconfirmed = true;
    return true;
}

int connect(const std::string& user, const std::string& password, const std::string& dataSource) {
    int r = odbcConnect(dataSource, user, password);
    g_broken = false;
    g_unproven = false;
    if (r == 0) {
        g_openSource = dataSource;
        g_openUser = user;
        g_openPassword = password;
    }
    return r;
}

// Ends what the request left on a kept connection: its statement and an open
// transaction (rolled back).
void releaseConnection() {
    if (g_stmt != SQL_NULL_HSTMT) odbcFreeStatement();
    if (g_inTransaction) {
        SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        g_inTransaction = false;
        if (fold(r)) g_broken = true;
    }
    g_unproven = false;
    if (g_broken || connectionLost()) odbcDisconnect();
}

// Runs the prepared statement. When it fails on a kept connection that no
// statement of this request has used yet, and the connection turns out to be
// gone (the database restarted, the backend was ended), the connection is
// made anew and the statement runs once more: nothing of it ran before.
int execute(const Sql& statement, bool writing) {
    if (record().lost) {
        // Nothing more of this request runs: its connection is gone.
        if (g_stmt != SQL_NULL_HSTMT) odbcFreeStatement();
        return SQL_INVALID_HANDLE;
    }
    const auto started = std::chrono::steady_clock::now();
    odbcPrepare(statement);
    int r = odbcExecute();
    bool failed = (r != 0 && r != SQL_NO_DATA) || g_stmt == SQL_NULL_HSTMT;
    // A kept connection found dead fails at once; one that waited (for a
    // server connection PgBouncer could not get) would only wait again.
    const bool quick = std::chrono::steady_clock::now() - started < std::chrono::seconds(1);
    if (failed && g_unproven && quick && connectionLost()) {
        bool inTransaction = g_inTransaction;
        odbcDisconnect();
        if (connect(g_openUser, g_openPassword, g_openSource) == 0) {
            if (inTransaction) dbBegin();
            odbcPrepare(statement);
            r = odbcExecute();
            failed = (r != 0 && r != SQL_NO_DATA) || g_stmt == SQL_NULL_HSTMT;
        }
    }
    g_unproven = false;
    if (failed) noteIfLost(writing);
    return failed && r == 0 ? SQL_INVALID_HANDLE : r;
}
}  // namespace

void dbKeepConnection(bool keep) { g_keep = keep; }

int dbOpen(const std::string& user, const std::string& password, const std::string& dataSource) {
    if (g_connected) {
        if (g_keep && !g_broken && dataSource == g_openSource && user == g_openUser && password == g_openPassword) {
            g_unproven = true;
            return 0;
        }
        odbcDisconnect();
    }
    int r = connect(user, password, dataSource);
    if (r != 0) {
        std::string state, message;
        odbcError(state, nullptr, message);
        // The driver reports every failed connect as 08001; one the
        // server refused (a wrong login, no such database) is no outage.
        bool refused = false;
        for (std::string_view m : {"authentication failed", "does not exist", "no pg_hba.conf entry",
                                   "rejects connection", "no such database", "no such user", "permission denied"})
            refused = refused || containsNoCase(message, m);
        if (!refused && isConnectionFailure(state, message)) record().lost = true;
    }
    return r;
}

int dbClose() {
    if (g_keep && g_connected && !g_broken) {
        releaseConnection();
        return 1;
    }
    int r = odbcDisconnect();
    return r;
}

void dbEndRequest() {
    if (g_connected) {
        if (g_keep) releaseConnection();
        else odbcDisconnect();
    }
}
void dbError(std::string& sqlState, int* nativeError, std::string& message) {
    odbcError(sqlState, nativeError, message);
}
bool dbIsOpen() { return g_connected; }

int dbBegin() {
    if (!g_connected || g_inTransaction) return -1;
    SQLRETURN r = SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (fold(r)) return -1;
    g_inTransaction = true;
    return 0;
}

namespace {
int endTransaction(SQLSMALLINT how) {
    if (!g_inTransaction) return -1;
    if (g_stmt != SQL_NULL_HSTMT) odbcFreeStatement();
    SQLRETURN r = record().lost ? SQL_ERROR : SQLEndTran(SQL_HANDLE_DBC, g_dbc, how);
    bool failed = fold(r) != 0;
    if (failed && !record().lost) noteIfLost(how == SQL_COMMIT);
    if (!failed && how == SQL_COMMIT) record().committed = true;
    if (!record().lost)
        SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    g_inTransaction = false;
    return failed ? -1 : 0;
}
}  // namespace

int dbCommit() { return endTransaction(SQL_COMMIT); }
int dbRollback() { return endTransaction(SQL_ROLLBACK); }
bool dbInTransaction() { return g_inTransaction; }

// --- row reader -------------------------------------------------------------

const std::string* DbRow::raw(int column) const {
    if (column < 1 || column > static_cast<int>(values_.size()) || null_[static_cast<size_t>(column - 1)])
        return nullptr;
    return &values_[static_cast<size_t>(column - 1)];
}

bool DbRow::isNull(int column) const { return raw(column) == nullptr; }

std::string DbRow::text(int column, size_t width) const {
    const std::string* v = raw(column);
    if (!v) return {};
    return v->size() > width ? v->substr(0, width) : *v;
}

std::string_view DbRow::view(int column, size_t width) const {
    const std::string* v = raw(column);
    if (!v) return {};
    return std::string_view(*v).substr(0, width);
}

ArrayText::ArrayText(std::string_view text) : text_(text) {
    // An array whose lower bound is not 1 starts with its dimensions.
    size_t open = text_.find('{');
    pos_ = open == std::string_view::npos ? text_.size() : open + 1;
}

bool ArrayText::next(std::string_view& element, bool& null) {
    null = false;
    if (pos_ >= text_.size() || text_[pos_] == '}') return false;
    if (text_[pos_] == '"') {
        unescaped_.clear();
        size_t i = pos_ + 1;
        for (; i < text_.size() && text_[i] != '"'; ++i) {
            if (text_[i] == '\\' && i + 1 < text_.size()) ++i;
            unescaped_.push_back(text_[i]);
        }
        element = unescaped_;
        pos_ = i + 1;
    } else {
        size_t end = pos_;
        while (end < text_.size() && text_[end] != ',' && text_[end] != '}') ++end;
        element = text_.substr(pos_, end - pos_);
        null = element == "NULL";
        if (null) element = {};
        pos_ = end;
    }
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    return true;
}

bool ArrayText::nextInteger(long long& value, long long defaultValue) {
    // A number written plainly is read in place.
    const char* p = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    if (p < end && *p != '"' && *p != '}') {
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec == std::errc() && next < end && (*next == ',' || *next == '}')) {
            pos_ = static_cast<size_t>(next - text_.data()) + (*next == ',' ? 1 : 0);
            return true;
        }
    }
    std::string_view element;
    bool null = false;
    if (!next(element, null)) return false;
    value = defaultValue;
    if (!null) std::from_chars(element.data(), element.data() + element.size(), value);
    return true;
}

int DbRow::integer(int column, int defaultValue) const {
    const std::string* v = raw(column);
    if (!v || v->empty()) return defaultValue;
    long n = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec == std::errc() && end == v->data() + v->size()) return static_cast<int>(n);  // the common case
    if (v->find_first_of(".eE") != std::string::npos) return static_cast<int>(std::strtod(v->c_str(), nullptr));
    return static_cast<int>(std::strtol(v->c_str(), nullptr, 10));
}

double DbRow::real(int column, double defaultValue) const {
    const std::string* v = raw(column);
    if (!v || v->empty()) return defaultValue;
    return std::strtod(v->c_str(), nullptr);
}

std::string DbRow::timestamp(int column) const {
    const std::string* v = raw(column);
    if (!v || v->size() < 10) return {};
    std::string t = v->substr(0, 19);
    if (t.size() == 10) t += " 00:00:00";
    return t;
}

namespace {
int digitsAt(const std::string& t, size_t from, size_t count) {
    int v = 0;
    for (size_t i = from; i < from + count && i < t.size(); ++i) v = v * 10 + (t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : 0);
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
}  // namespace

long long DbRow::dayValue(int column) const {
    const std::string* v = raw(column);
    if (!v || v->size() < 10) return 0;
    const std::string& t = *v;
    long long days = daysFromCivil(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
    long long seconds = 0;
    if (t.size() >= 19) seconds = digitsAt(t, 11, 2) * 3600LL + digitsAt(t, 14, 2) * 60LL + digitsAt(t, 17, 2);
    return days * 86400 + seconds;
}

namespace {
// Reads column c of the current row as text, in pieces when it is long.
// false on failure.
bool readValue(SQLUSMALLINT c, std::string& out, bool& isNull) {
    out.clear();
    isNull = false;
    char buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN r = SQLGetData(g_stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (r == SQL_NO_DATA) return true;
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return false;
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) ? sizeof buf - 1
                                                                                     : static_cast<size_t>(ind);
        out.append(buf, got);
        if (r == SQL_SUCCESS) return true;
    }
}

// Reads every column of the current row as text.
bool readRow(SQLSMALLINT count, std::vector<std::string>& values, std::vector<bool>& nulls) {
    values.resize(static_cast<size_t>(count));  // strings keep their capacity from row to row
    nulls.assign(static_cast<size_t>(count), false);
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        bool isNull = false;
        if (!readValue(static_cast<SQLUSMALLINT>(c), values[static_cast<size_t>(c - 1)], isNull)) return false;
        nulls[static_cast<size_t>(c - 1)] = isNull;
    }
    return true;
}

// Reads a result a block of rows at a time into bound text buffers: one
// driver call per block instead of one per value. Each column's buffer
// holds its declared display size; a longer value is read whole with
// SQLGetData, so nothing is ever cut.
class BlockReader {
public:
    // false when the result cannot be read this way (no columns, a column of
    // unknown or very large size, a driver without block fetches); nothing
    // has been fetched then.
    bool start(SQLSMALLINT count) {
        if (count <= 0) return false;
        columns_.resize(static_cast<size_t>(count));
        size_t rowBytes = 0;
        for (SQLSMALLINT c = 1; c <= count; ++c) {
            SQLLEN size = 0;
            if (!SQL_SUCCEEDED(SQLColAttribute(g_stmt, static_cast<SQLUSMALLINT>(c), SQL_DESC_DISPLAY_SIZE, nullptr,
                                               0, nullptr, &size)) ||
                size <= 0 || size > kWidest)
                return false;
            // Room for the terminator and for a number or time longer than
            // its declared size.
            columns_[static_cast<size_t>(c - 1)].width = static_cast<size_t>(size) + 33;
            rowBytes += static_cast<size_t>(size) + 33 + sizeof(SQLLEN);
        }
        rows_ = std::clamp<size_t>(kBlockBytes / rowBytes, 1, kMaxRows);
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(g_stmt, SQL_ATTR_ROW_BIND_TYPE,
                                          reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
            !SQL_SUCCEEDED(SQLSetStmtAttr(g_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows_), 0)) ||
            !SQL_SUCCEEDED(SQLSetStmtAttr(g_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)))
            return unbind();
        status_.assign(rows_, 0);
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(g_stmt, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0))) return unbind();
        for (size_t c = 0; c < columns_.size(); ++c) {
            Column& col = columns_[c];
            // Left uninitialised: the driver writes every value read, and
            // pages of rows never fetched are never touched.
            col.data.reset(new char[col.width * rows_]);
            col.indicators.resize(rows_);
            if (!SQL_SUCCEEDED(SQLBindCol(g_stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, col.data.get(),
                                          static_cast<SQLLEN>(col.width), col.indicators.data())))
                return unbind();
        }
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(g_stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr)) || size != rows_)
            return unbind();
        return true;
    }

    // 1 the next row is in values and nulls, 0 no more rows, -1 failure.
    int next(std::vector<std::string>& values, std::vector<bool>& nulls) {
        if (next_ >= fetched_) {
            fetched_ = 0;
            next_ = 0;
            SQLRETURN r = SQLFetch(g_stmt);
            if (r == SQL_NO_DATA) return 0;
            if (!SQL_SUCCEEDED(r)) return -1;
            if (fetched_ == 0) return 0;
        }
        const size_t row = next_++;
        if (status_[row] == SQL_ROW_ERROR || status_[row] == SQL_ROW_NOROW) return -1;
        values.resize(columns_.size());
        nulls.assign(columns_.size(), false);
        for (size_t c = 0; c < columns_.size(); ++c) {
            const Column& col = columns_[c];
            const SQLLEN ind = col.indicators[row];
            if (ind == SQL_NULL_DATA) {
                values[c].clear();
                nulls[c] = true;
            } else if (ind >= 0 && static_cast<size_t>(ind) < col.width) {
                values[c].assign(col.data.get() + row * col.width, static_cast<size_t>(ind));
            } else {
                // Longer than its buffer: read it whole from the driver.
                bool isNull = false;
                if (!SQL_SUCCEEDED(SQLSetPos(g_stmt, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                                             SQL_LOCK_NO_CHANGE)) ||
                    !readValue(static_cast<SQLUSMALLINT>(c + 1), values[c], isNull))
                    return -1;
                nulls[c] = isNull;
            }
        }
        return 1;
    }

private:
    static constexpr SQLLEN kWidest = 8192;
    static constexpr size_t kBlockBytes = 1 << 20;
    static constexpr size_t kMaxRows = 512;
    struct Column {
        size_t width = 0;
        std::unique_ptr<char[]> data;
        std::vector<SQLLEN> indicators;
    };

    bool unbind() {
        SQLFreeStmt(g_stmt, SQL_UNBIND);
        SQLSetStmtAttr(g_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(g_stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(g_stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        return false;
    }

    std::vector<Column> columns_;
    std::vector<SQLUSMALLINT> status_;
    size_t rows_ = 1;
    SQLULEN fetched_ = 0;
    size_t next_ = 0;
};
}  // namespace

// A larger row count is not taken as a hint for reserving room.
constexpr SQLLEN kMaxRowsHint = 10'000'000;

// The row reader's access to a row's columns.
struct DbRowAccess {
    static std::vector<std::string>& values(DbRow& row) { return row.values_; }
    static std::vector<bool>& nulls(DbRow& row) { return row.null_; }
    static void setResultRows(DbRow& row, size_t rows) { row.resultRows_ = rows; }
};

namespace {
int queryAt(const Sql& statement, const std::function<void(const DbRow&)>& onRow, std::string_view sourceFile,
            int line) {
    if (g_rowCallbacks > 0) {
        logSqlError(sourceFile, line, "refused (started inside a row callback): " + statement.logText());
        return -1;
    }
    if (!statement.valid()) {
        logSqlError(sourceFile, line, "refused (a text held a NUL byte): " + statement.logText());
        return -1;
    }
    const bool writing = !g_inTransaction && isWriteText(statement.text());
    int executed = execute(statement, writing);
    if ((executed != 0 && executed != SQL_NO_DATA) || g_stmt == SQL_NULL_HSTMT) {
        logSqlError(sourceFile, line, statement.logText());
        odbcFreeStatement();
        return -1;
    }
    DbRow row;
    SQLSMALLINT count = 0;
    SQLNumResultCols(g_stmt, &count);
    SQLLEN rows = 0;
    if (SQL_SUCCEEDED(SQLRowCount(g_stmt, &rows)) && rows > 0 && rows <= kMaxRowsHint)
        DbRowAccess::setResultRows(row, static_cast<size_t>(rows));
    BlockReader block;
    int f = 0;
    auto hand = [&] {
        ++g_rowCallbacks;
        struct Leave {
            ~Leave() { --g_rowCallbacks; }
        } leave;
        onRow(row);
    };
    if (block.start(count)) {
        while ((f = block.next(DbRowAccess::values(row), DbRowAccess::nulls(row))) == 1)
            if (onRow) hand();
    } else {
        while ((f = odbcFetch()) == 0) {
            if (!readRow(count, DbRowAccess::values(row), DbRowAccess::nulls(row))) {
                f = -1;
                break;
            }
            if (onRow) hand();
        }
    }
    if (f == -1) {
        noteIfLost(writing);
        logSqlError(sourceFile, line, statement.logText());
        odbcFreeStatement();
        return -1;
    }
    if (writing) record().committed = true;
    odbcFreeStatement();
    return 0;
}

}  // namespace

DbResult dbQuery(const Sql& statement, const std::function<void(const DbRow&)>& onRow, SourceSite where) {
    return DbResult::fromCode(queryAt(statement, onRow, where.file_name(), static_cast<int>(where.line())));
}

namespace {
int execAt(const Sql& statement, std::string_view sourceFile, int line) {
    if (g_rowCallbacks > 0) {
        logSqlError(sourceFile, line, "refused (started inside a row callback): " + statement.logText());
        return -1;
    }
    if (!statement.valid()) {
        logSqlError(sourceFile, line, "refused (a text held a NUL byte): " + statement.logText());
        return -1;
    }
    const bool autoCommitted = !g_inTransaction;
    int r = execute(statement, autoCommitted);
    if (r != 0 && r != SQL_NO_DATA) {
        logSqlError(sourceFile, line, statement.logText());
        odbcFreeStatement();
        return -1;
    }
    if (autoCommitted && r == 0) record().committed = true;
    odbcFreeStatement();
    return r;
}

}  // namespace

DbResult dbExec(const Sql& statement, SourceSite where) {
    return DbResult::fromCode(execAt(statement, where.file_name(), static_cast<int>(where.line())));
}

DbResult dbQueryInt(const Sql& statement, int& out, SourceSite where) {
    bool first = true;
    return DbResult::fromCode(queryAt(
        statement,
        [&](const DbRow& r) {
            if (first && !r.isNull(1)) out = r.integer(1);
            first = false;
        },
        where.file_name(), static_cast<int>(where.line())));
}

namespace {
// The condition as a lock name: letters folded to lower case and runs of
// white space made one blank outside quoted texts, so that spellings of one
// condition share a lock. Folding can only make two groups share a lock,
// which is safe; it never splits one.
std::string keyGroupName(const std::string& condition) {
    std::string out;
    bool quoted = false;
    bool blank = false;
    for (char c : condition) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += quoted ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}
}  // namespace

DbResult dbLockKeyGroup(const SqlIdent& table, const Sql& where, SourceSite site) {
    if (!g_inTransaction) return DbOutcome::Failed;
    // One lock per key group: the table, and within it the rows the
    // condition selects (a user's day, a folder). A caller that numbers the
    // whole table takes the table's lock exclusively; one that numbers a
    // group takes it shared and the group's lock exclusively, so groups
    // never wait for each other but do wait for a whole-table numbering. Two
    // names that hash alike only share a lock.
    std::string tableName = "nextkey:" + keyGroupName(table.text);
    Sql lock = where.empty()
                   ? sqlf("SELECT pg_advisory_xact_lock(hashtext(?))", tableName)
                   : sqlf("SELECT pg_advisory_xact_lock_shared(hashtext(?)), pg_advisory_xact_lock(hashtext(?))",
                          tableName, tableName + ":" + keyGroupName(where.text()));
    return dbQuery(lock, nullptr, site).failed() ? DbOutcome::Failed : DbOutcome::Done;
}

namespace {

// Under the key group's lock, its highest key given: raised to the stored
// highest, and with take one above both (the key given). The next key is
// thus above both the stored ones and the highest given out before (whose
// row may have been deleted since), so no key is given twice.
DbResult keyHigh(const SqlIdent& table, const SqlIdent& column, const Sql& where, bool take, int& key,
                 SourceSite site) {
    if (!dbLockKeyGroup(table, where, site).done()) return DbOutcome::Failed;
    std::string group = "nextkey:" + keyGroupName(table.text) + "." + keyGroupName(column.text);
    if (!where.empty()) group += ":" + keyGroupName(where.text());
    Sql q = sqlf("INSERT INTO KX_KeyHigh (KeyGroup, High) SELECT ?, COALESCE(MAX(?), 0) + ? FROM ?", group, column,
                 take ? 1 : 0, table);
    if (!where.empty()) q.append(" WHERE ?", where);
    if (take)
        q.append(" ON CONFLICT (KeyGroup) DO UPDATE SET High = GREATEST(KX_KeyHigh.High + 1, EXCLUDED.High) RETURNING High");
    else q.append(" ON CONFLICT (KeyGroup) DO UPDATE SET High = GREATEST(KX_KeyHigh.High, EXCLUDED.High) RETURNING High");
    int next = 0;
    if (!dbQueryInt(q, next, site).done()) return DbOutcome::Failed;
    key = next;
    return DbOutcome::Done;
}

}  // namespace

DbResult dbNextKey(const SqlIdent& table, const SqlIdent& column, const Sql& where, int& key, SourceSite site) {
    return keyHigh(table, column, where, true, key, site);
}

DbResult dbKeepKeyHigh(const SqlIdent& table, const SqlIdent& column, const Sql& where, SourceSite site) {
    int high = 0;
    return keyHigh(table, column, where, false, high, site);
}
