// Nurv_Logbook: the three saving actions on NURV_TimeTable.
//
// A row is named by (UserName, RegDate, DayPos). A new row takes the day's
// highest DayPos plus one under the next-key lock; a delete renumbers the
// day's remaining rows 0, 1, 2, ... in their old order. Rows that an invoice
// base or invoice holds (InvoiceStatus 1 to 6) are never touched here.
#include "Logbook.h"

#include <algorithm>

namespace {
// The word printed when a posted date is malformed.
constexpr unsigned kBadDateWord = 32;

struct TimeFields {
    int projectId = 0, phaseId = 0, partId = 0, timeType = 0;
    long long minutes = 0;
    std::string comments;
    std::string regDate;
};

TimeFields readTimeFields() {
    TimeFields f;
    int hours = 0, minutes = 0;
    getFormInteger("ProjectID", f.projectId, 0);
    getFormInteger("PhaseID", f.phaseId, 0);
    getFormInteger("PartID", f.partId, 0);
    getFormInteger("TimeType", f.timeType, 0);
    getFormInteger("Hours", hours, 0);
    getFormInteger("Minutes", minutes, 0);
    f.minutes = static_cast<long long>(hours) * 60 + minutes;
    getFormString("Comments", f.comments, 256);
    getFormString("RegDate", f.regDate, 20);
    return f;
}

struct OldRow {
    std::string date;
    int position = 0;
};

OldRow readOldRow() {
    OldRow o;
    getFormString("OldDate", o.date, 20);
    getFormInteger("Position", o.position, 0);
    return o;
}

void setError(unsigned word) {
    if (logbookRequest().error.empty()) logbookRequest().error = failureText(word);
}

Sql dayCondition(const std::string& date) {
    return sqlf("UserName = ? AND RegDate = ?", logbookRequest().userName, sqlDate(date));
}

int insertRow(const TimeFields& f) {
    NewTimeRow row;
    row.userName = logbookRequest().userName;
    row.regDate = f.regDate;
    row.projectId = f.projectId;
    row.phaseId = f.phaseId;
    row.partId = f.partId;
    row.timeType = f.timeType;
    row.minutes = f.minutes;
    row.comments = f.comments;
    return insertTimeRow(row);
}

// Deletes the row when it is open (InvoiceStatus 0) or written off (7) and
// renumbers its day; runs inside the caller's transaction. 1 deleted, 0 no
// such open row, -1 failure.
int deleteRow(const OldRow& old) {
    // Serialises with inserts, which take their DayPos under the same lock.
    int unused = 0;
    if (dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), dayCondition(old.date), unused) != 0) return -1;
    int r = dbExec(sqlf("DELETE FROM NURV_TimeTable WHERE ? AND DayPos = ? AND COALESCE(InvoiceStatus, 0) IN (0, 7)",
                        dayCondition(old.date), old.position));
    if (r == 100) return 0;
    if (r != 0) return -1;
    // Renumber in two set-wise steps: first to -1 - (rank from 0), then back
    // to the rank, so that no step meets a position still in use.
    r = dbExec(sqlf("UPDATE NURV_TimeTable SET DayPos = -1 - (SELECT COUNT(*) FROM NURV_TimeTable b "
                    "WHERE b.UserName = NURV_TimeTable.UserName AND b.RegDate = NURV_TimeTable.RegDate "
                    "AND b.DayPos < NURV_TimeTable.DayPos) WHERE ?",
                    dayCondition(old.date)));
    if (r == -1) return -1;
    r = dbExec(sqlf("UPDATE NURV_TimeTable SET DayPos = -1 - DayPos WHERE ? AND DayPos < 0", dayCondition(old.date)));
    return r == -1 ? -1 : 1;
}

// After a delete that found nothing: a row that exists is one that
// registration may not change.
void explainNothingDeleted(const OldRow& old) {
    int count = 0;
    dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE ? AND DayPos = ?", dayCondition(old.date), old.position),
               count);
    if (count > 0) setError(kRefusalWord);
}

// The part (in stand-alone mode the activity) is one the page offers the
// registered user.
bool isOfferedTarget(const TimeFields& f) {
    if (standAloneMode()) return isOfferedActivity(f.projectId, f.phaseId);
    return isOfferedPart(logbookRequest().userName, f.projectId, f.phaseId, f.partId);
}

void afterWrite(int projectId, const TimeFields* inserted) {
    touchLastProject(projectId);
    if (inserted) {
        if (inserted->projectId != projectId) touchLastProject(inserted->projectId);
        markWorkStarted(inserted->projectId, inserted->phaseId, inserted->partId);
    }
}
}  // namespace

void insertTimeRowAction() {
    TimeFields f = readTimeFields();
    if (!isValidSqlDate(f.regDate) || f.regDate.size() != 10) {
        setError(kBadDateWord);
        return;
    }
    if (!isOfferedTarget(f)) {
        setError(kRefusalWord);
        return;
    }
    DbTransaction tx;
    if (!tx.started() || insertRow(f) != 0 || tx.commit() != 0) {
        setError(kRefusalWord);
        return;
    }
    afterWrite(f.projectId, &f);
}

void deleteTimeRowAction() {
    OldRow old = readOldRow();
    int projectId = 0;
    getFormInteger("ProjectID", projectId, 0);
    if (!isValidSqlDate(old.date) || old.date.size() != 10) {
        setError(kBadDateWord);
        return;
    }
    DbTransaction tx;
    int r = tx.started() ? deleteRow(old) : -1;
    if (r == 1 && tx.commit() != 0) r = -1;
    if (r == -1) {
        setError(kRefusalWord);
        return;
    }
    if (r == 0) {
        tx.rollback();
        explainNothingDeleted(old);
        return;
    }
    afterWrite(projectId, nullptr);
}

void updateTimeRowAction() {
    OldRow old = readOldRow();
    TimeFields f = readTimeFields();
    if (!isValidSqlDate(old.date) || old.date.size() != 10 || !isValidSqlDate(f.regDate) || f.regDate.size() != 10) {
        setError(kBadDateWord);
        return;
    }
    if (!isOfferedTarget(f)) {
        setError(kRefusalWord);
        return;
    }
    // Delete and insert stand or fall together: a failure can neither lose
    // nor double the row.
    // A move to another day locks both days' numbering first, the earlier
    // day first, so that two moves in opposite directions cannot deadlock.
    DbTransaction tx;
    int unused = 0;
    bool locked = tx.started();
    if (locked && f.regDate != old.date)
        for (const std::string& d : {std::min(f.regDate, old.date), std::max(f.regDate, old.date)})
            locked = locked && dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), dayCondition(d), unused) == 0;
    int r = locked ? deleteRow(old) : -1;
    if (r == 1 && (insertRow(f) != 0 || tx.commit() != 0)) r = -1;
    if (r == -1) {
        setError(kRefusalWord);
        return;
    }
    if (r == 0) {
        tx.rollback();
        explainNothingDeleted(old);
        return;
    }
    afterWrite(f.projectId, &f);
}
