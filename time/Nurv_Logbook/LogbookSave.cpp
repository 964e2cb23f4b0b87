// Nurv_Logbook: the three saving actions on NURV_TimeTable.
//
// A row is named by its key (UserName, RegDate, DayPos) and carries the stamp
// its page loaded; a change or delete of a row changed since is refused with
// the row as stored now beside what was typed. A new row takes the day's
// highest DayPos plus one under the next-key lock; a change keeps the row's
// position and a delete leaves the others' alone, so a page's keys stay true
// while it is open. Rows that an invoice base or invoice holds (InvoiceStatus
// 1 to 6) are never touched here.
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
constexpr unsigned kStaleSaveWord = 10, kStaleDeleteWord = 28;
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

// The row a change or delete names: its key (the registered user, OldDate
// and Position, the row's DayPos as the page was given it) and the stamp it
// had when the page was loaded.
struct OldRow {
    std::string date;
    int position = 0;
    RowStamp stamp;
};

OldRow readOldRow(FormCheck& check) {
    OldRow o;
    o.date = check.date("OldDate").value_or("");
    o.position = check.integer("Position", 0, INT_MAX).value_or(0);
    o.stamp = readRowStamp(check);
    return o;
}

Sql dayCondition(const std::string& date) {
    return sqlf("UserName = ? AND RegDate = ?", logbookRequest().userName, sqlDate(date));
}

Sql rowCondition(const OldRow& old) { return sqlf("? AND DayPos = ?", dayCondition(old.date), old.position); }

// A stored row is changed or deleted only while it is open (InvoiceStatus 0)
// or written off (7) and its part (stand-alone, its activity) is still one
// the registration would take a new row on.
Sql changeableRow() {
    return sqlf("COALESCE(InvoiceStatus, 0) IN (0, 7) AND ?",
                standAloneMode() ? offeredActivityCondition("NURV_TimeTable") : offeredPartCondition("NURV_TimeTable"));
}

DbResult insertRow(const TimeFields& f) {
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
    return dbLockKeyGroup(sqlIdent("NURV_TimeTable"), dayCondition(date)).done();
}

// Takes the day's numbering lock and the day's next position.
bool nextDayPosition(const std::string& date, int& nextPosition) {
    return dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), dayCondition(date), nextPosition).done();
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

// The stored row named by old, with its stamp now and when it was last
// saved; lock takes it to the end of the transaction. 1 found, 0 no such
// row, -1 failure.
struct StoredRow {
    TimeFields fields;
    RowStamp stamp;
    std::string lastEdited;
};

int loadRow(const OldRow& old, StoredRow& stored, bool lock) {
    bool found = false;
    DbResult r = dbQuery(sqlf("SELECT RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments, ?, LastEdited "
                         "FROM NURV_TimeTable WHERE ??",
                         xminStamp(), rowCondition(old), lock ? sqlf(" FOR UPDATE") : Sql()),
                    [&](const DbRow& row) {
                        found = true;
                        TimeFields& f = stored.fields;
                        f.regDate = old.date;
                        f.minutes = row.integer(1);
                        f.projectId = row.integer(2);
                        f.phaseId = row.integer(3);
                        f.partId = row.integer(4);
                        f.timeType = row.integer(5);
                        f.comments = row.text(6, kCommentWidth);
                        stored.stamp = row.text(7, 32);
                        stored.lastEdited = row.timestamp(8);
                    });
    if (!r.done()) return -1;
    return found ? 1 : 0;
}

std::string timeText(int minutes) { return formatTimeValue(minutes, sessionUser().TimeFormat); }

// What the refusal shows: each field as stored now beside the typed one.
StaleRow staleRow(const StoredRow& stored, const TimeFields* typed) {
    const TimeFields& s = stored.fields;
    auto field = [](unsigned word, std::string storedValue, std::string typedValue) {
        return StaleField{getWord(word), std::move(storedValue), std::move(typedValue)};
    };
    auto number = [](int v) { return std::to_string(v); };
    StaleRow row;
    row.current = stored.stamp;
    row.changedAt = stored.lastEdited;
    if (!typed) {
        row.fields = {field(kHoursLabel, timeText(s.minutes), ""), field(kCommentLabel, s.comments, "")};
        return row;
    }
    const TimeFields& t = *typed;
    row.fields = {field(kDateLabel, s.regDate, t.regDate),
                  field(kProjectLabel, number(s.projectId), number(t.projectId)),
                  field(standAloneMode() ? kActivityLabel : kPhaseLabel, number(s.phaseId), number(t.phaseId)),
                  field(kTimeTypeLabel, number(s.timeType), number(t.timeType)),
                  field(kHoursLabel, timeText(s.minutes), timeText(t.minutes)),
                  field(kCommentLabel, s.comments, t.comments)};
    if (!standAloneMode()) row.fields.insert(row.fields.begin() + 3, field(kPartLabel, number(s.partId), number(t.partId)));
    return row;
}

// The hidden fields of a form that repeats the refused request against the
// row's current stamp.
Html hiddenField(const char* name, const std::string& value) {
    return htmlf("<input type=\"hidden\" name=\"?\" value=\"?\">\n", name, value);
}

Html keyFields(const char* action, const OldRow& old, const RowStamp& current) {
    const LogbookRequest& req = logbookRequest();
    Html h = hiddenField("Action", action);
    h += hiddenField("Registered", "1");
    if (!standAloneMode()) h += hiddenField("FrameSet", req.frameSet);
    h += hiddenField("UserName", req.userName);
    h += hiddenField("OldDate", old.date);
    h += hiddenField("Position", std::to_string(old.position));
    if (current) h += hiddenField(kRowStampField, *current);
    return h;
}

// Refuses a save or delete against a row changed since its page was loaded:
// the page shows the row now beside what was typed, and a form that repeats
// the request (the typed values, the current stamp) as a deliberate click.
void refuseStale(const OldRow& old, const StaleRow& row, const Html& formFields, unsigned buttonWord) {
    LogbookRequest& req = logbookRequest();
    req.stale = staleNotice(row);
    req.stale += htmlf("<form name=\"StaleForm\" method=\"post\" action=\"Nurv_Logbook.exe\">\n?"
                       "<input type=\"submit\" value=\"?\"></form>\n",
                       formFields, getWord(buttonWord));
    req.staleDate = old.date;
    req.stalePosition = old.position;
    req.staleStamp = row.current;
}

// The fields a refused change sent, as the refusal form repeats them.
Html typedFields(const PostedTime& p) {
    Html h;
    auto number = [](const std::optional<int>& v) { return std::to_string(*v); };
    if (p.regDate) h += hiddenField("RegDate", *p.regDate);
    if (p.projectId) h += hiddenField("ProjectID", number(p.projectId));
    if (p.phaseId) h += hiddenField("PhaseID", number(p.phaseId));
    if (p.partId) h += hiddenField("PartID", number(p.partId));
    if (p.timeType) h += hiddenField("TimeType", number(p.timeType));
    if (p.minutes) h += hiddenField("Hours", formatTimeValue(*p.minutes, 1));
    if (p.comments) h += hiddenField("Comments", *p.comments);
    return h;
}

// The registered user of a stand-alone row: one of the register.
bool isRegisterUser(const std::string& userName) {
    int count = 0;
    return !userName.empty() &&
           dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Users WHERE UserName = ?", userName), count).done() && count > 0;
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

// False when one of the notes could not be written (logged).
bool afterWrite(int projectId, const TimeFields* inserted) {
    bool ok = projectId <= 0 || touchLastProject(projectId).done();
    if (inserted) {
        ok = (inserted->projectId == projectId || touchLastProject(inserted->projectId).done()) && ok;
        ok = markWorkStarted(inserted->projectId, inserted->phaseId, inserted->partId).done() && ok;
    }
    return ok;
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
    if (insertRow(f).failed() || tx.commit().failed()) {
        setError(kRefusalWord);
        return;
    }
    if (!afterWrite(f.projectId, &f)) setError(kRefusalWord);
}

void deleteTimeRowAction() {
    FormCheck check;
    OldRow old = readOldRow(check);
    int projectId = check.integer("ProjectID", 1, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) {
        setFaults(check);
        return;
    }
    // The day keeps its other rows' positions: they are their keys.
    DbResult r = dbExec(sqlf("DELETE FROM NURV_TimeTable WHERE ? AND ??", rowCondition(old), changeableRow(),
                        rowStampCondition(old.stamp)));
    if (r.done()) {
        if (!afterWrite(projectId, nullptr)) setError(kRefusalWord);
        return;
    }
    if (!r.noRow()) {
        setError(kRefusalWord);
        return;
    }
    // Nothing deleted: no such row, a row changed since the page was loaded,
    // or one that registration may not change.
    StoredRow stored;
    int found = loadRow(old, stored, false);
    if (found < 0) setError(kRefusalWord);
    else if (found == 0) setError(kWordNotFound);
    else if (old.stamp && stored.stamp != old.stamp) {
        Html form = keyFields("Delete", old, stored.stamp);
        form += hiddenField("RegDate", old.date);
        if (projectId > 0) form += hiddenField("ProjectID", std::to_string(projectId));
        refuseStale(old, staleRow(stored, nullptr), form, kStaleDeleteWord);
    } else setError(kRefusalWord);
}

void updateTimeRowAction() {
    FormCheck check;
    OldRow old = readOldRow(check);
    PostedTime posted = readTimeFields(check, true);
    if (!check.ok()) {
        setFaults(check);
        return;
    }
    // The row keeps its key and place in its day; moved to another day it
    // takes that day's next position (under that day's lock). One UPDATE,
    // so other rows of either day are never touched.
    const std::string newDate = posted.regDate.value_or(old.date);
    const bool moves = newDate != old.date;
    DbTransaction tx;
    int newPosition = old.position;
    if (!tx.started() || (moves && !nextDayPosition(newDate, newPosition))) {
        setError(kRefusalWord);
        return;
    }
    StoredRow stored;
    int found = loadRow(old, stored, true);
    if (found <= 0) {
        tx.rollback();
        setError(found == 0 ? kWordNotFound : kRefusalWord);
        return;
    }
    TimeFields f = resolve(posted, stored.fields);
    if (old.stamp && stored.stamp != old.stamp) {
        tx.rollback();
        Html form = keyFields("Update", old, stored.stamp);
        form += typedFields(posted);
        refuseStale(old, staleRow(stored, &f), form, kStaleSaveWord);
        return;
    }
    if (!mayRegister(check, f)) {
        tx.rollback();
        return;
    }
    // As a new row: open, on no invoice or export.
    DbResult r = dbExec(sqlf("UPDATE NURV_TimeTable SET RegDate = ?, DayPos = ?, RegTime = ?, ProjectID = ?, PhaseID = ?, "
                        "PartID = ?, TimeTypeID = ?, Comments = ?, LastEdited = Now(), InvoiceStatus = 0, "
                        "InvoiceNumber = 0, ExportStatus = 0, InvoiceBaseNumber = 0 WHERE ? AND ??",
                        sqlDate(f.regDate), newPosition, f.minutes, f.projectId, f.phaseId, f.partId, f.timeType,
                        f.comments, rowCondition(old), changeableRow(), rowStampCondition(old.stamp)));
    if (!r.done() || tx.commit().failed()) {
        tx.rollback();
        setError(kRefusalWord);
        return;
    }
    if (!afterWrite(f.projectId, &f)) setError(kRefusalWord);
}
