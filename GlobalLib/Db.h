// ODBC access: one connection, one statement at a time, plus transactions,
// the next-key helper and a row reader for C++ callers.
#pragma once
#include <functional>
#include "SourceSite.h"
#include <string>
#include <string_view>
#include <vector>

#include "Sql.h"

int dbOpen(const std::string& user, const std::string& password, const std::string& dataSource);
int dbClose();
void dbError(std::string& sqlState, int* nativeError, std::string& message);
bool dbIsOpen();
// Statements prepared since the process started (benchmarks report it).
long long dbStatementCount();

// Worker mode: dbClose keeps a sound connection open for the next request
// (rolling back what this one left open) and dbOpen hands it out again when
// it names the same source and login. A kept connection found broken by the
// next request's first statement is made anew and the statement repeated.
void dbKeepConnection(bool keep);
// The end of a request: rolls back an open transaction and frees the
// statement; the connection stays open only in worker mode and when sound.
void dbEndRequest();

// --- the connection lost ------------------------------------------------------
// The layer tells a lost or unreachable database (SQLSTATE class 08, the
// server shutting down or starting, PgBouncer's errors, the driver's
// communication errors) from an ordinary failed statement. Once the
// connection of a request is lost, every further statement of the request
// fails at once (nothing is run on a connection made anew half-way through
// a request), and the request's answer says what became of its writes.
enum class DbLoss {
    None,           // the connection held (or no statement needed it)
    NothingSaved,   // lost before any write of the request was committed
    SavedNotShown,  // a write was committed, then the connection was lost
    NotConfirmed,   // lost during a commit or an auto-committed write
};
// What became of this request's writes; None while its connection holds.
DbLoss dbLoss();
bool dbConnectionLost();
// True when a write of this request has been committed.
bool dbRequestCommitted();
// Forgets the request's record (each request starts with a new one: it
// lives in the request scope).
void dbResetRequestState();
// True when a failure with this SQLSTATE and message means the database
// cannot be reached rather than that a statement failed.
bool isConnectionFailure(std::string_view sqlState, std::string_view message);

// Transactions. dbBegin turns auto-commit off; commit and rollback turn it on
// again. 0 on success, -1 on failure.
int dbBegin();
int dbCommit();
int dbRollback();
bool dbInTransaction();

class DbResult;

// Rolls back on scope exit unless committed.
class DbTransaction {
public:
    DbTransaction() : ok_(dbBegin() == 0) {}
    ~DbTransaction() {
        if (ok_ && !done_) dbRollback();
    }
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    bool started() const { return ok_; }
    // Done, or Failed (also when the transaction never started).
    [[nodiscard]] DbResult commit();
    void rollback() {
        if (ok_ && !done_) dbRollback();
        done_ = true;
    }

private:
    bool ok_;
    bool done_ = false;
};

// One row of a result. Every column is read once as text; the accessors
// convert. A NULL reads as the default.
class DbRow {
public:
    std::string text(int column, size_t width = 255) const;
    // The same text without a copy, valid until the next row ("" for NULL).
    std::string_view view(int column, size_t width = 255) const;
    int integer(int column, int defaultValue = 0) const;
    double real(int column, double defaultValue = 0) const;
    // "YYYY-MM-DD HH:MM:SS", or "" for NULL.
    std::string timestamp(int column) const;
    // Seconds since 1970 of a date-time read as UTC wall-clock time (0 for NULL).
    long long dayValue(int column) const;
    bool isNull(int column) const;
    int columns() const { return static_cast<int>(values_.size()); }
    // How many rows the result holds when the driver tells (0 when it does
    // not): a hint for reserving room, never a count to rely on.
    size_t resultRows() const { return resultRows_; }

private:
    friend struct DbRowAccess;
    const std::string* raw(int column) const;
    std::vector<std::string> values_;
    std::vector<bool> null_;
    size_t resultRows_ = 0;
};

// The elements of a one-dimensional array value as the database writes it
// as text, such as {1,NULL,"a \"b\""}, read in order: lets one row carry
// the values of many, which costs far less than as many rows.
class ArrayText {
public:
    // "" (a NULL column) has no elements.
    explicit ArrayText(std::string_view text);
    // The next element (quotes and escapes removed; valid until the next
    // call) and whether it is NULL; false after the last one.
    bool next(std::string_view& element, bool& null);
    // The next element as a number, defaultValue for NULL or for a text
    // that is none; false after the last one.
    bool nextInteger(long long& value, long long defaultValue = 0);

private:
    std::string_view text_;
    size_t pos_ = 0;
    std::string unescaped_;
};

// What a statement did. The result must be looked at: a caller tests it
// (done(), noRow(), failed() or outcome()), or drops it in so many words with
// dropped("why"). It is no number.
enum class DbOutcome { Done, NoRow, Failed };
class [[nodiscard]] DbResult {
public:
    constexpr DbResult(DbOutcome outcome) : outcome_(outcome) {}
    // From the older code (0, 100 or anything else for a failure).
    static constexpr DbResult fromCode(int code) {
        return DbResult(code == 0 ? DbOutcome::Done : code == 100 ? DbOutcome::NoRow : DbOutcome::Failed);
    }
    constexpr DbOutcome outcome() const { return outcome_; }
    constexpr bool done() const { return outcome_ == DbOutcome::Done; }
    constexpr bool noRow() const { return outcome_ == DbOutcome::NoRow; }
    constexpr bool failed() const { return outcome_ == DbOutcome::Failed; }
    // The result is of no use to the caller, for the reason given.
    constexpr void dropped(std::string_view /*why*/) const {}

private:
    DbOutcome outcome_;
};

inline DbResult DbTransaction::commit() {
    done_ = true;
    return ok_ && dbCommit() == 0 ? DbOutcome::Done : DbOutcome::Failed;
}

// Runs a statement and hands each row to onRow. Done (also for no rows),
// Failed (the statement is written to the SQL error log with the caller's
// source file and line).
// A statement started inside onRow is refused as a failure (logged): it
// would end the outer loop.
DbResult dbQuery(const Sql& statement, const std::function<void(const DbRow&)>& onRow,
            SourceSite where = SourceSite::current());
// Runs a statement without results: Done, NoRow when a searched update or
// delete changed no row, Failed (logged).
DbResult dbExec(const Sql& statement, SourceSite where = SourceSite::current());
// Reads the first column of the first row as an integer; Done (out unchanged
// when no row or NULL), Failed (logged).
DbResult dbQueryInt(const Sql& statement, int& out, SourceSite where = SourceSite::current());

// The next key of column in table (optionally within the rows that match
// where): the highest stored or ever given out there plus one, so a deleted
// row's key is never given again (KX_KeyHigh keeps the highest), under a
// lock held until the transaction ends. Must run inside a transaction.
// Done, or Failed (logged).
// Only the lock of that key group, for a check that must see the group's
// saves in order (a second submit) without taking a key.
DbResult dbLockKeyGroup(const SqlIdent& table, const Sql& where, SourceSite site = SourceSite::current());
DbResult dbNextKey(const SqlIdent& table, const SqlIdent& column, const Sql& where, int& key,
              SourceSite site = SourceSite::current());
// Before a row leaves its key group (deleted, or moved to another): takes
// the group's lock as dbNextKey does and records the highest key stored
// there as given, so that the row's key is never given again even when no
// key of the group was given before. Done, or Failed (logged).
DbResult dbKeepKeyHigh(const SqlIdent& table, const SqlIdent& column, const Sql& where,
                       SourceSite site = SourceSite::current());
