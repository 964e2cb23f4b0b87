// Nurv_Logbook: the three saving actions on NURV_TimeTable.
//
// A row is named by (UserName, RegDate, DayPos). A new row takes the day's
// highest DayPos plus one under the next-key lock; a delete renumbers the
// day's remaining rows 0, 1, 2, ... in their old order. Rows that an invoice
// base or invoice holds (InvoiceStatus 1 to 6) are never touched here.
//
// Every field of a write is read before anything is stored; on any fault the
// answer is the error word with the fields concerned, and nothing changes.
#include "Logbook.h"

#include <algorithm>
#include <climits>

#include "FormFaults.h"
#include "FormRead.h"

namespace {
// Words of the page.
constexpr unsigned kNotSavedWord = 39;
constexpr unsigned kSavedTwiceWord = 40;
constexpr unsigned kDateLabel = 2, kProjectLabel = 3, kPhaseLabel = 4, kPartLabel = 5, kTimeTypeLabel = 6,
                   kHoursLabel = 7, kMinutesLabel = 8, kCommentLabel = 9, kActivityLabel = 18;

// A row holds more than nothing and at most a day.
constexpr int kDayMinutes = 24 * 60;
// NURV_TimeTable.Comments.
constexpr size_t kCommentWidth = 255;
// A second insert of the same row within this time is a second submit.
constexpr int kSecondSubmitSeconds = 60;

FieldLabels labels() {
    return {{"RegDate", kDateLabel},       {"OldDate", kDateLabel},
            {"ProjectID", kProjectLabel},  {"PhaseID", standAloneMode() ? kActivityLabel : kPhaseLabel},
            {"PartID", kPartLabel},        {"TimeType", kTimeTypeLabel},
            {"Hours", kHoursLabel},        {"Minutes", kMinutesLabel},
            {"Comments", kCommentLabel}};
}

void setError(const std::string& text) {
    if (logbookRequest().error.empty()) logbookRequest().error = text;
}

void setError(unsigned word) { setError(failureText(word)); }

// The answer to a request with faults: the error word and each field.
void setFaults(const FormCheck& check) { setError(formFaultText(check, kNotSavedWord, labels())); }

struct TimeFields {
    int projectId = 0, phaseId = 0, partId = 0, timeType = 0;
    int minutes = 0;
    std::string comments;
    std::string regDate;
};

// The fields of a new or changed row as posted. Stand-alone, PhaseID holds
// the activity and the part is 0. The page sends whole hours and minutes
// (text boxes when the minute step is 1); hours may also be "H:MM" or
// decimal. A change may leave any field out: it keeps the stored value (the
// time when neither Hours nor Minutes came; a Comments sent empty empties
// the comment).
struct PostedTime {
    std::optional<std::string> regDate, comments;
    std::optional<int> projectId, phaseId, partId, timeType, minutes;
};

PostedTime readTimeFields(FormCheck& check, bool change) {
    const bool sa = standAloneMode();
    const Need need = change ? Need::Optional : Need::Required;
    PostedTime p;
    p.regDate = check.date("RegDate", need);
    p.projectId = check.integer("ProjectID", 1, INT_MAX, need);
    p.phaseId = check.integer("PhaseID", 1, INT_MAX, need);
    p.partId = check.integer("PartID", sa ? 0 : 1, sa ? 0 : INT_MAX, sa ? Need::Optional : need);
    p.timeType = check.integer("TimeType", INT_MIN, INT_MAX, need);

    const size_t faultsBefore = check.faults().size();
    std::optional<int> hours = check.duration("Hours", 0, kDayMinutes, Need::Optional);
    std::optional<int> minutes = check.integer("Minutes", 0, kDayMinutes, Need::Optional);
    if (check.faults().size() == faultsBefore && (hours || minutes || !change)) {
        p.minutes = hours.value_or(0) + minutes.value_or(0);
        if (!hours && !minutes) check.fault("Hours", FieldState::Absent);
        else if (*p.minutes <= 0 || *p.minutes > kDayMinutes) check.fault("Hours", FieldState::OutOfRange);
    }
    if (!change || findFormEntry("Comments"))
        p.comments = check.text("Comments", kCommentWidth, Need::Optional, true).value_or("");
    return p;
}

// The row to write: what was posted, else what is stored (a new row has no
// stored values; its required fields were all posted).
TimeFields resolve(const PostedTime& p, const TimeFields& stored = {}) {
    TimeFields f;
    f.regDate = p.regDate.value_or(stored.regDate);
    f.projectId = p.projectId.value_or(stored.projectId);
    f.phaseId = p.phaseId.value_or(stored.phaseId);
    f.partId = standAloneMode() ? p.partId.value_or(0) : p.partId.value_or(stored.partId);
    f.timeType = p.timeType.value_or(stored.timeType);
    f.minutes = p.minutes.value_or(stored.minutes);
    f.comments = p.comments.value_or(stored.comments);
    return f;
}

struct OldRow {
    std::string date;
    int position = 0;
};

OldRow readOldRow(FormCheck& check) {
    OldRow o;
    o.date = check.date("OldDate").value_or("");
    o.position = check.integer("Position", 0, INT_MAX).value_or(0);
    return o;
}

Sql dayCondition(const std::string& date) {
    return sqlf("UserName = ? AND RegDate = ?", logbookRequest().userName, sqlDate(date));
}

// A stored row is changed or deleted only while its part (stand-alone, its
// activity) is still one the registration would take a new row on.
Sql offeredRow(std::string_view alias) {
    return standAloneMode() ? offeredActivityCondition(alias) : offeredPartCondition(alias);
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

// Takes the day's numbering lock; inside the caller's transaction.
bool lockDay(const std::string& date) {
    int unused = 0;
    return dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), dayCondition(date), unused) == 0;
}

// The same row, saved a moment ago: the form was sent twice. Under the day's
// lock, so that two sends at once see each other. False with failed set
// when the check could not be made.
bool savedJustNow(const TimeFields& f, bool& failed) {
    int count = 0;
    DbResult read = dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE ? AND ProjectID = ? AND PhaseID = ? AND PartID = ? "
                    "AND TimeTypeID = ? AND RegTime = ? AND COALESCE(Comments, '') = ? "
                    "AND LastEdited >= Now() - ? * INTERVAL '1 second'",
                    dayCondition(f.regDate), f.projectId, f.phaseId, f.partId, f.timeType, f.minutes, f.comments,
                    kSecondSubmitSeconds),
               count);
    failed = read.failed();
    return count > 0;
}

// Deletes the row when it is open (InvoiceStatus 0) or written off (7) and
// on a part still offered, and renumbers its day; runs inside the caller's transaction. 1 deleted, 0 no
// such open row, -1 failure.
int deleteRow(const OldRow& old) {
    // Serialises with inserts, which take their DayPos under the same lock.
    if (!lockDay(old.date)) return -1;
    int r = dbExec(sqlf("DELETE FROM NURV_TimeTable WHERE ? AND DayPos = ? AND COALESCE(InvoiceStatus, 0) IN (0, 7) "
                        "AND ?",
                        dayCondition(old.date), old.position, offeredRow("NURV_TimeTable")));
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

// The stored row (user, date, position) as the fields of a change: 1 found,
// 0 no such row, -1 failure.
int loadRow(const OldRow& old, TimeFields& f) {
    bool found = false;
    int r = dbQuery(sqlf("SELECT RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments FROM NURV_TimeTable "
                         "WHERE ? AND DayPos = ?",
                         dayCondition(old.date), old.position),
                    [&](const DbRow& row) {
                        found = true;
                        f.regDate = old.date;
                        f.minutes = row.integer(1);
                        f.projectId = row.integer(2);
                        f.phaseId = row.integer(3);
                        f.partId = row.integer(4);
                        f.timeType = row.integer(5);
                        f.comments = row.text(6, kCommentWidth);
                    });
    if (r != 0) return -1;
    return found ? 1 : 0;
}

// After a delete that found nothing: a row that exists is one that
// registration may not change; else there is no such row.
void explainNothingDeleted(const OldRow& old) {
    int count = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE ? AND DayPos = ?", dayCondition(old.date),
                        old.position),
                   count) != 0 ||
        count > 0)
        setError(kRefusalWord);
    else
        setError(kWordNotFound);
}

// The registered user of a stand-alone row: one of the register.
bool isRegisterUser(const std::string& userName) {
    int count = 0;
    return !userName.empty() &&
           dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Users WHERE UserName = ?", userName), count) == 0 && count > 0;
}

// The shared rule of registration: the part (stand-alone, the activity) is
// one the page offers the registered user, and the time type is one of the
// register. An unknown time type is a fault of its field; the rest refuses.
bool mayRegister(FormCheck& check, const TimeFields& f) {
    const std::string& user = logbookRequest().userName;
    bool allowed = standAloneMode() ? isOfferedActivity(f.projectId, f.phaseId) && isRegisterTimeType(f.timeType) &&
                                          isRegisterUser(user)
                                    : mayRegisterOnPart(user, f.projectId, f.phaseId, f.partId, f.timeType);
    if (allowed) return true;
    if (!isRegisterTimeType(f.timeType)) {
        check.fault("TimeType", FieldState::OutOfRange);
        setFaults(check);
    } else {
        setError(kRefusalWord);
    }
    return false;
}

void afterWrite(int projectId, const TimeFields* inserted) {
    if (projectId > 0) touchLastProject(projectId);
    if (inserted) {
        if (inserted->projectId != projectId) touchLastProject(inserted->projectId);
        markWorkStarted(inserted->projectId, inserted->phaseId, inserted->partId);
    }
}
}  // namespace

void insertTimeRowAction() {
    FormCheck check;
    TimeFields f = resolve(readTimeFields(check, false));
    if (!check.ok()) {
        setFaults(check);
        return;
    }
    if (!mayRegister(check, f)) return;
    DbTransaction tx;
    if (!tx.started() || !lockDay(f.regDate)) {
        setError(kRefusalWord);
        return;
    }
    bool failed = false;
    if (savedJustNow(f, failed)) {
        setError(kSavedTwiceWord);
        return;
    }
    if (failed) {
        setError(kRefusalWord);
        return;
    }
    if (insertRow(f) != 0 || tx.commit() != 0) {
        setError(kRefusalWord);
        return;
    }
    afterWrite(f.projectId, &f);
}

void deleteTimeRowAction() {
    FormCheck check;
    OldRow old = readOldRow(check);
    int projectId = check.integer("ProjectID", 1, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) {
        setFaults(check);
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
    FormCheck check;
    OldRow old = readOldRow(check);
    PostedTime posted = readTimeFields(check, true);
    if (!check.ok()) {
        setFaults(check);
        return;
    }
    // The new day is the posted one, or the row's own.
    const std::string newDate = posted.regDate.value_or(old.date);
    // Delete and insert stand or fall together: a failure can neither lose
    // nor double the row. Both days' numbering is locked first, the earlier
    // day first, so that two moves in opposite directions cannot deadlock;
    // the row is read under the lock.
    DbTransaction tx;
    bool locked = tx.started() && lockDay(std::min(newDate, old.date)) &&
                  (newDate == old.date || lockDay(std::max(newDate, old.date)));
    TimeFields stored;
    int found = locked ? loadRow(old, stored) : -1;
    if (found <= 0) {
        tx.rollback();
        setError(found == 0 ? kWordNotFound : kRefusalWord);
        return;
    }
    TimeFields f = resolve(posted, stored);
    if (!mayRegister(check, f)) {
        tx.rollback();
        return;
    }
    int r = deleteRow(old);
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
