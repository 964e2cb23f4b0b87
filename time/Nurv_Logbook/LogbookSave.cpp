// Nurv_Logbook: the three saving actions on NURV_TimeTable.
//
// A row is named by its key (UserName, RegDate, DayPos) and carries the stamp
// and the values its page loaded (its form's base); a change of a row changed
// since stores what its user changed and keeps the rest (the runtime merges
// it), and only a field both changed is refused, with the row as stored now
// beside what was typed. A delete of a row changed since is refused. A new
// row takes the day's next position from dbNextKey, which never gives a
// position twice: a delete or a move first records the day's highest, so a
// page that still names a deleted row never reaches another. A change keeps
// the row's position and a delete leaves the others' alone. Rows that an
// invoice base or invoice holds (InvoiceStatus 1 to 6) are never touched here.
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
// had when the page was loaded. A stamp left out, empty or malformed is none:
// such a save is refused against any stored row.
struct OldRow {
    std::string date;
    int position = 0;
    RowStamp stamp;
};

OldRow readOldRow(FormCheck& check) {
    OldRow o;
    o.date = check.date("OldDate").value_or("");
    o.position = check.integer("Position", 0, INT_MAX).value_or(0);
    FormCheck stampCheck;
    o.stamp = readRowStamp(stampCheck);
    if (!stampCheck.ok()) o.stamp.reset();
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

// Whether the stored row named by old is one registration may change.
bool isChangeable(const OldRow& old) {
    int count = 0;
    return dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE ? AND ?", rowCondition(old), changeableRow()), count)
               .done() &&
           count > 0;
}

DbResult insertRow(const TimeFields& f, int dayPos) {
    NewTimeRow row;
    row.dayPos = dayPos;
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

// Takes the day's numbering lock and the day's next position; inside the
// caller's transaction.
bool lockDay(const std::string& date, int& nextPosition) {
    return dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), dayCondition(date), nextPosition).done();
}

// Before a row leaves its day (deleted or moved): takes the day's numbering
// lock and records the day's highest position as given, so that the row's
// position is never given to a new row.
bool keepDayHigh(const std::string& date) {
    return dbKeepKeyHigh(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), dayCondition(date)).done();
}

// Both days of a move, in date order, so that two moves never wait for each
// other; the new day's next position.
bool lockDays(const std::string& from, const std::string& to, int& nextPosition) {
    if (from < to) return keepDayHigh(from) && lockDay(to, nextPosition);
    return lockDay(to, nextPosition) && keepDayHigh(from);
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


// The values the edit form shows of a row, named as its fields, formatted as
// the rows page hands them to it: whole hours and minutes apart.
FormValues timeRowBase(const TimeFields& f) {
    FormValues b = {{"RegDate", f.regDate}, {"ProjectID", std::to_string(f.projectId)},
                    {"PhaseID", std::to_string(f.phaseId)}};
    if (!standAloneMode()) b.push_back({"PartID", std::to_string(f.partId)});
    b.push_back({"TimeType", std::to_string(f.timeType)});
    b.push_back({"Hours", std::to_string(f.minutes / 60)});
    b.push_back({"Minutes", std::to_string(f.minutes % 60)});
    b.push_back({"Comments", f.comments});
    return b;
}

std::string timeText(int minutes) { return formatTimeValue(minutes, sessionUser().TimeFormat); }

// What the refusal shows: each field as stored now beside the typed one,
// named by the form fields it shows; for a delete, the stored row.
StaleRow staleRow(const StoredRow& stored, const TimeFields* typed) {
    const TimeFields& s = stored.fields;
    auto field = [](unsigned word, std::string storedValue, std::string typedValue,
                    std::vector<std::string> fields) {
        return StaleField{getWord(word), std::move(storedValue), std::move(typedValue), std::move(fields)};
    };
    auto number = [](int v) { return std::to_string(v); };
    StaleRow row;
    row.current = stored.stamp;
    row.changedAt = stored.lastEdited;
    if (!typed) {
        row.deleting = true;
        row.fields = {field(kHoursLabel, timeText(s.minutes), "", {}), field(kCommentLabel, s.comments, "", {})};
        return row;
    }
    const TimeFields& t = *typed;
    row.fields = {field(kDateLabel, s.regDate, t.regDate, {"RegDate"}),
                  field(kProjectLabel, number(s.projectId), number(t.projectId), {"ProjectID"}),
                  field(standAloneMode() ? kActivityLabel : kPhaseLabel, number(s.phaseId), number(t.phaseId),
                        {"PhaseID"}),
                  field(kTimeTypeLabel, number(s.timeType), number(t.timeType), {"TimeType"}),
                  field(kHoursLabel, timeText(s.minutes), timeText(t.minutes), {"Hours", "Minutes"}),
                  field(kCommentLabel, s.comments, t.comments, {"Comments"})};
    if (!standAloneMode())
        row.fields.insert(row.fields.begin() + 3, field(kPartLabel, number(s.partId), number(t.partId), {"PartID"}));
    return row;
}

// The hidden fields of a form that repeats the refused request.
Html hiddenField(const std::string& name, const std::string& value) {
    return htmlf("<input type=\"hidden\" name=\"?\" value=\"?\">\n", name, value);
}

Html requestFields(const char* action) {
    const LogbookRequest& req = logbookRequest();
    Html h = hiddenField("Action", action);
    h += hiddenField("Registered", "1");
    if (!standAloneMode()) h += hiddenField("FrameSet", req.frameSet);
    h += hiddenField("UserName", req.userName);
    return h;
}

// The key of the row and its form now (stamp and base).
Html keyFields(const char* action, const OldRow& old, const StampedForm& current) {
    Html h = requestFields(action);
    h += hiddenField("OldDate", old.date);
    h += hiddenField("Position", std::to_string(old.position));
    h += capturePage([&] { printStampedForm(current); });
    return h;
}

// The edit form's fields as the request holds them (merged with what is
// stored now, when the runtime merged the save).
constexpr const char* kEditFields[] = {"RegDate", "ProjectID", "PhaseID", "PartID",
                                       "TimeType", "Hours", "Minutes", "Comments"};

FormValues requestValues() {
    FormValues v;
    for (const char* name : kEditFields) {
        if (standAloneMode() && std::string_view(name) == "PartID") continue;
        if (const FormEntry* e = findFormEntry(name)) v.push_back({name, e->value});
    }
    return v;
}

Html valueFields(const FormValues& values) {
    Html h;
    for (const auto& [name, value] : values) h += hiddenField(name, value);
    return h;
}

// A refused save or delete: the page shows the notice and a form that
// repeats the request as a deliberate click; the choice frame is handed the
// row's form (current) and the values.
void showRefusal(const OldRow& old, Html notice, const StampedForm& current, const FormValues& values,
                 const Html& formFields, unsigned buttonWord) {
    LogbookRequest& req = logbookRequest();
    req.stale = std::move(notice);
    req.stale += htmlf("<form name=\"StaleForm\" method=\"post\" action=\"Nurv_Logbook.exe\">\n?"
                       "<input type=\"submit\" value=\"?\"></form>\n",
                       formFields, getWord(buttonWord));
    req.staleShown = true;
    req.staleDate = old.date;
    req.stalePosition = old.position;
    req.staleForm = current;
    req.staleValues = values;
}

// Refuses a save or delete against a row changed since its page was loaded:
// the row now beside what was typed, and the request (what the save would
// store, the row's form now) to repeat.
void refuseStale(const OldRow& old, const StaleRow& row, const StampedForm& current, const FormValues& values,
                 const Html& formFields, unsigned buttonWord) {
    showRefusal(old, staleNotice(row), current, values, formFields, buttonWord);
}

// A change or delete of a row deleted since its page was loaded: the
// reason; for a change what was typed, and a form that stores it as a new
// row.
void refuseDeleted(const OldRow& old, const TimeFields* typedRow) {
    StaleRow gone;
    LogbookRequest& req = logbookRequest();
    if (!typedRow) {
        req.stale = staleNotice(gone);
        return;
    }
    const TimeFields& typed = *typedRow;
    Html lines;
    auto line = [&](unsigned word, const std::string& value) {
        lines += htmlf("<tr><th>?</th><td>?</td></tr>", getWord(word), value);
    };
    line(kDateLabel, typed.regDate);
    line(kProjectLabel, std::to_string(typed.projectId));
    line(standAloneMode() ? kActivityLabel : kPhaseLabel, std::to_string(typed.phaseId));
    if (!standAloneMode()) line(kPartLabel, std::to_string(typed.partId));
    line(kTimeTypeLabel, std::to_string(typed.timeType));
    line(kHoursLabel, timeText(typed.minutes));
    line(kCommentLabel, typed.comments);
    Html notice = staleNotice(gone);
    notice += htmlf("<table class=\"stale\"><tr><th></th><th>?</th></tr>?</table>", getWord(kWordStaleTyped), lines);
    const FormValues values = requestValues();
    Html form = requestFields("Insert");
    form += valueFields(values);
    showRefusal(old, std::move(notice), StampedForm{}, values, form, kStaleSaveWord);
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

bool afterWrite(int projectId, const TimeFields* inserted) {
    bool ok = projectId <= 0 || touchLastProject(projectId).done();
    if (inserted) {
        ok = (inserted->projectId == projectId || touchLastProject(inserted->projectId).done()) && ok;
        ok = markWorkStarted(inserted->projectId, inserted->phaseId, inserted->partId).done() && ok;
    }
    return ok;
}
}  // namespace

DbResult readTimeRowForms(const std::string& date, int dayPos, std::vector<TimeRowForm>& out) {
    out.clear();
    Sql where = dayCondition(date);
    if (dayPos != 0) where.append(" AND DayPos = ?", dayPos);
    return dbQuery(sqlf("SELECT DayPos, ?, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments "
                        "FROM NURV_TimeTable WHERE ? ORDER BY DayPos",
                        xminStamp(), where),
                   [&](const DbRow& row) {
                       TimeFields f;
                       f.regDate = date;
                       f.minutes = row.integer(3);
                       f.projectId = row.integer(4);
                       f.phaseId = row.integer(5);
                       f.partId = row.integer(6);
                       f.timeType = row.integer(7);
                       f.comments = row.text(8, kCommentWidth);
                       out.push_back({row.integer(1), StampedForm{row.text(2, 32), timeRowBase(f)}});
                   });
}

DbResult loadTimeRowForm(StampedForm& now) {
    readFrameSetAndUser();
    FormCheck check;
    std::optional<std::string> date = check.date("OldDate");
    std::optional<int> position = check.integer("Position", 1, INT_MAX);
    if (!check.ok() || !date || !position) return DbOutcome::NoRow;
    std::vector<TimeRowForm> forms;
    DbResult read = readTimeRowForms(*date, *position, forms);
    if (read.failed()) return read;
    if (forms.empty()) return DbOutcome::NoRow;
    now = std::move(forms.front().form);
    return DbOutcome::Done;
}

void insertTimeRowAction() {
    FormCheck check;
    TimeFields f = resolve(readTimeFields(check, false));
    if (!check.ok()) {
        setFaults(check);
        return;
    }
    if (!mayRegister(check, f)) return;
    DbTransaction tx;
    int position = 0;
    if (!tx.started() || !lockDay(f.regDate, position)) {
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
    if (insertRow(f, position).failed() || tx.commit().failed()) {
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
    // The day's highest position is recorded first: the deleted row's
    // position is never given to a new row.
    DbTransaction tx;
    StoredRow stored;
    int found = tx.started() && keepDayHigh(old.date) ? loadRow(old, stored, true) : -1;
    if (found <= 0) {
        tx.rollback();
        if (found < 0) setError(kRefusalWord);
        else refuseDeleted(old, nullptr);
        return;
    }
    if (!isChangeable(old)) {
        tx.rollback();
        setError(kRefusalWord);
        return;
    }
    // A row changed since the page was loaded, or a delete without the
    // row's stamp: refused with the row as stored now.
    if (!old.stamp || stored.stamp != old.stamp) {
        tx.rollback();
        Html form = keyFields("Delete", old, StampedForm{stored.stamp, {}});
        form += hiddenField("RegDate", old.date);
        if (projectId > 0) form += hiddenField("ProjectID", std::to_string(projectId));
        refuseStale(old, staleRow(stored, nullptr), StampedForm{stored.stamp, {}}, {}, form, kStaleDeleteWord);
        return;
    }
    // The day keeps its other rows' positions: they are their keys.
    DbResult r = dbExec(sqlf("DELETE FROM NURV_TimeTable WHERE ? AND ??", rowCondition(old), changeableRow(),
                        rowStampCondition(old.stamp)));
    if (!r.done() || tx.commit().failed()) {
        tx.rollback();
        // Nothing deleted: a row that registration may not change.
        setError(kRefusalWord);
        return;
    }
    if (!afterWrite(projectId, nullptr)) setError(kRefusalWord);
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
    if (!tx.started() || (moves && !lockDays(old.date, newDate, newPosition))) {
        setError(kRefusalWord);
        return;
    }
    StoredRow stored;
    int found = loadRow(old, stored, true);
    if (found < 0) {
        tx.rollback();
        setError(kRefusalWord);
        return;
    }
    if (found == 0) {
        tx.rollback();
        const TimeFields typed = resolve(posted);
        refuseDeleted(old, &typed);
        return;
    }
    TimeFields f = resolve(posted, stored.fields);
    // What the user may not change is refused as such, stale or not.
    if (!isChangeable(old)) {
        tx.rollback();
        setError(kRefusalWord);
        return;
    }
    if (!mayRegister(check, f)) {
        tx.rollback();
        return;
    }
    // Both changed a field (the runtime's merge), the row changed since the
    // merge, or a save without the row's stamp: refused, what the save would
    // store beside what is stored now.
    if (saveConflicts() || !old.stamp || stored.stamp != old.stamp) {
        tx.rollback();
        const StampedForm current{stored.stamp, timeRowBase(stored.fields)};
        const FormValues values = requestValues();
        Html form = keyFields("Update", old, current);
        form += valueFields(values);
        refuseStale(old, staleRow(stored, &f), current, values, form, kStaleSaveWord);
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
