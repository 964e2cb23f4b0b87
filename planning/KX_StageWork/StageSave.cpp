// KX_StageWork saves: the posted states of phases and parts (the project's
// leader or an administrator), and own time on a part the page offers the
// user. Every field is checked before anything is stored.
#include <climits>
#include <map>

#include "FormRead.h"
#include "StageWork.h"

namespace {

// Words of the page: a bad date, a bad value followed by its label.
constexpr unsigned kBadDateWord = 30;
constexpr unsigned kBadValueWord = 31;
constexpr unsigned kPhasePartLabel = 4, kTimeLabel = 15, kTimeTypeLabel = 16, kCommentLabel = 17;

// A row holds at most a day's time.
constexpr int kDayMinutes = 24 * 60;
// NURV_TimeTable.Comments.
constexpr size_t kCommentWidth = 255;

// A second insert of the same row within this time is a second submit.
constexpr int kSecondSubmitSeconds = 60;

// Whether the same row was saved a moment ago (twice 1) or not (0), under
// the lock of the user's day that the insert takes, so that two sends at
// once see each other; inside the caller's transaction. False on failure.
bool savedJustNow(const NewTimeRow& row, int& twice) {
    if (dbLockKeyGroup(sqlIdent("NURV_TimeTable"), sqlf("UserName = ? AND RegDate = ?", row.userName, sqlDate(row.regDate)))
            .failed())
        return false;
    return !dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE UserName = ? AND RegDate = ? AND ProjectID = ? "
                            "AND PhaseID = ? AND PartID = ? AND TimeTypeID = ? AND RegTime = ? "
                            "AND COALESCE(Comments, '') = ? AND LastEdited >= Now() - ? * INTERVAL '1 second'",
                            row.userName, sqlDate(row.regDate), row.projectId, row.phaseId, row.partId, row.timeType,
                            row.minutes, row.comments, kSecondSubmitSeconds),
                       twice)
                .failed();
}

void refuse(StageRequest& req, unsigned word = kRefusalWord) {
    if (req.errorHtml.empty()) req.errorHtml = trustedHtml(getWord(word));
}

void badValue(StageRequest& req, unsigned label) {
    if (req.errorHtml.empty()) req.errorHtml = htmlf("? ?", trustedHtml(getWord(kBadValueWord)), trustedHtml(getWord(label)));
}

// The text of a form field as sent, for showing it again.
std::string sent(std::string_view field, int size) {
    std::string value;
    getFormString(field, value, size);
    return value;
}

void keepTimeForm(StageRequest& req) {
    TimeForm& f = req.form;
    f.kept = true;
    f.day = sent("Day", 8);
    f.year = sent("Year", 8);
    f.hours = sent("Hours", 8);
    f.minutes = sent("Minutes", 8);
    f.comments = sent("Comments", static_cast<int>(kCommentWidth) + 1);
    // Shown again as chosen; a value that does not read chooses nothing
    // (the save names the time type's fault).
    FormCheck shown;
    f.month = shown.integer("Month", 1, 12, Need::Optional).value_or(0);
    f.timeType = shown.integer("TimeType", INT_MIN, INT_MAX, Need::Optional).value_or(0);
}

// "phase_part" of a part row. The page's own PartID (a plain number) is no
// row: nullopt with ok set.
std::optional<std::pair<int, int>> partKey(const std::string& value, bool& ok) {
    long long phase = 0, part = 0, plain = 0;
    size_t cut = value.find('_');
    if (cut == std::string::npos) {
        FieldState s = parseWhole(value, INT_MIN, INT_MAX, plain);
        ok = s == FieldState::Good || s == FieldState::Absent;
        return std::nullopt;
    }
    ok = parseWhole(value.substr(0, cut), 1, INT_MAX, phase) == FieldState::Good &&
         parseWhole(value.substr(cut + 1), 1, INT_MAX, part) == FieldState::Good;
    if (!ok) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(phase), static_cast<int>(part));
}

// Whether every key of the list is a row of the project's table.
bool allExist(const Sql& countQuery, size_t expected) {
    int found = 0;
    return dbQueryInt(countQuery, found).done() && found == static_cast<int>(expected);
}

}  // namespace

DbResult statesStamp(int project, const std::set<std::pair<int, int>>& parts, const std::set<int>& phases,
                     bool lock, RowStamp& stamp) {
    Sql partKeys, phaseKeys;
    for (const auto& [phase, part] : parts) {
        if (!partKeys.empty()) partKeys.append(", ");
        partKeys.append("(?, ?)", phase, part);
    }
    for (int phase : phases) {
        if (!phaseKeys.empty()) phaseKeys.append(", ");
        phaseKeys.append("?", phase);
    }
    Sql partWhere = parts.empty() ? sqlf("FALSE") : sqlf("(PhaseID, PartID) IN (VALUES ?)", partKeys);
    Sql phaseWhere = phases.empty() ? sqlf("FALSE") : sqlf("PhaseID IN (?)", phaseKeys);
    Sql lockRows = lock ? sqlf(" FOR UPDATE") : Sql();
    stamp.reset();
    DbResult r = dbQuery(sqlf("WITH p AS (SELECT 'p' || PhaseID || '_' || PartID || ':' || State AS k "
                     "FROM KX_Project_Phase_Part WHERE ProjectID = ? AND ? ?), "
                     "f AS (SELECT 'f' || PhaseID || ':' || State AS k FROM KX_Project_Phase "
                     "WHERE ProjectID = ? AND ? ?) "
                     "SELECT md5(COALESCE(string_agg(k, ',' ORDER BY k), '')) "
                     "FROM (SELECT k FROM p UNION ALL SELECT k FROM f) s",
                     project, partWhere, lockRows, project, phaseWhere, lockRows),
                [&](const DbRow& row) { stamp = row.text(1, 32); });
    if (r.failed()) return r;
    return stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

DbResult loadStatesForm(int project, const std::set<std::pair<int, int>>& parts, const std::set<int>& phases,
                        StampedForm& form) {
    form = StampedForm{};
    DbResult r = statesStamp(project, parts, phases, false, form.stamp);
    if (!r.done()) return r;
    // A radio's value, or none chosen for a state outside 0 to 3.
    auto state = [](const DbRow& row, int column) {
        int s = row.integer(column);
        return s >= 0 && s <= 3 ? std::to_string(s) : std::string();
    };
    if (!phases.empty()) {
        std::vector<int> ids(phases.begin(), phases.end());
        r = dbQuery(sqlf("SELECT PhaseID, State FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID IN (?) "
                         "ORDER BY PhaseID",
                         project, sqlJoinNumbers(ids)),
                    [&](const DbRow& row) { form.base.push_back({std::to_string(row.integer(1)), state(row, 2)}); });
        if (r.failed()) return r;
    }
    for (const auto& [phase, part] : parts) {
        r = dbQuery(sqlf("SELECT State FROM KX_Project_Phase_Part WHERE ProjectID = ? AND PhaseID = ? AND PartID = ?",
                         project, phase, part),
                    [&](const DbRow& row) {
                        form.base.push_back({std::to_string(phase) + "_" + std::to_string(part), state(row, 1)});
                    });
        if (r.failed()) return r;
    }
    // Radios: sent only when one is chosen.
    for (const auto& [name, value] : form.base) form.boxes.push_back(name);
    return DbOutcome::Done;
}

DbResult loadPostedStatesForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> project = keys.integer("ProjectID", 1, INT_MAX);
    if (!keys.ok()) return DbOutcome::NoRow;
    // The rows the form showed, by their keys (the page's own keys first).
    std::vector<std::string> partValues, phaseValues;
    getFormStringMultiple("PartID", partValues);
    getFormStringMultiple("PhaseID", phaseValues);
    std::set<std::pair<int, int>> parts;
    std::set<int> phases;
    for (const std::string& v : partValues) {
        bool ok = true;
        std::optional<std::pair<int, int>> key = partKey(v, ok);
        if (!ok) return DbOutcome::NoRow;
        if (key) parts.insert(*key);
    }
    for (const std::string& v : phaseValues) {
        long long phase = 0;
        FieldState s = parseWhole(v, INT_MIN, INT_MAX, phase);
        if (s == FieldState::Absent) continue;
        if (s != FieldState::Good) return DbOutcome::NoRow;
        if (phase > 0) phases.insert(static_cast<int>(phase));
    }
    return loadStatesForm(*project, parts, phases, now);
}

void refuseRequest(StageRequest& req, bool timeForm) {
    if (timeForm) keepTimeForm(req);
    refuse(req);
}

void saveStates(StageRequest& req) {
    FormCheck check;
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    RowStamp posted = readRowStamp(check);
    // A row whose state was not sent is removed (State 0); a state outside
    // 0 to 3 is a fault.
    auto stateOf = [&](const std::string& field) { return check.integer(field, 0, 3, Need::Optional).value_or(0); };

    std::vector<std::string> partValues, phaseValues;
    getFormStringMultiple("PartID", partValues);
    getFormStringMultiple("PhaseID", phaseValues);
    std::map<std::pair<int, int>, int> parts;
    std::map<int, int> phases;
    for (const std::string& v : partValues) {
        bool ok = true;
        std::optional<std::pair<int, int>> key = partKey(v, ok);
        if (!ok) check.fault("PartID", FieldState::Malformed);
        if (key) parts[*key] = stateOf(v);
    }
    for (const std::string& v : phaseValues) {
        long long phase = 0;
        FieldState s = parseWhole(v, INT_MIN, INT_MAX, phase);
        if (s == FieldState::Absent) continue;
        if (s != FieldState::Good) check.fault("PhaseID", s);
        else if (phase > 0) phases[static_cast<int>(phase)] = stateOf(v);  // 0 or less: the page's own
    }

    Sql partRows, phaseRows;
    std::vector<int> phaseIds;
    for (const auto& [key, state] : parts) {
        if (!partRows.empty()) partRows.append(", ");
        partRows.append("(?, ?, ?)", key.first, key.second, state);
    }
    for (const auto& [phase, state] : phases) {
        if (!phaseRows.empty()) phaseRows.append(", ");
        phaseRows.append("(?, ?)", phase, state);
        phaseIds.push_back(phase);
    }
    // Every row must be one of the project's.
    if (check.ok() && !parts.empty() &&
        !allExist(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part t, (VALUES ?) AS v(phase, part, s) WHERE "
                       "t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                       partRows, *project),
                  parts.size()))
        check.fault("PartID", FieldState::OutOfRange);
    if (check.ok() && !phases.empty() &&
        !allExist(sqlf("SELECT COUNT(*) FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID IN (?)", *project,
                       sqlJoinNumbers(phaseIds)),
                  phases.size()))
        check.fault("PhaseID", FieldState::OutOfRange);
    if (!check.ok()) {
        badValue(req, kPhasePartLabel);
        return;
    }

    DbTransaction tx;
    bool ok = tx.started();
    // The states the page showed must still be stored: a page loaded before
    // another save would put back what that save changed. (A stale save
    // comes merged by the runtime, with the stamp of now, or refused as a
    // conflict.)
    if (ok && (posted || saveConflicts())) {
        std::set<std::pair<int, int>> partSet;
        std::set<int> phaseSet;
        for (const auto& [key, state] : parts) partSet.insert(key);
        for (const auto& [phase, state] : phases) phaseSet.insert(phase);
        RowStamp now;
        ok = statesStamp(*project, partSet, phaseSet, true, now).done();
        if (ok && (saveConflicts() || *now != *posted)) {
            tx.rollback();
            req.stale = true;
            req.typedParts = parts;
            req.typedPhases = phases;
            return;
        }
    }
    if (ok && !parts.empty())
        ok = !dbExec(sqlf("UPDATE KX_Project_Phase_Part t SET State = v.s FROM (VALUES ?) AS v(phase, part, s) "
                         "WHERE t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                         partRows, *project)).failed();
    if (ok && !phases.empty())
        ok = !dbExec(sqlf("UPDATE KX_Project_Phase t SET State = v.s FROM (VALUES ?) AS v(phase, s) "
                         "WHERE t.ProjectID = ? AND t.PhaseID = v.phase",
                         phaseRows, *project)).failed();
    if (!ok || touchLastProject(*project).failed() || tx.commit().failed()) {
        refuse(req);
        return;
    }
    noteMergedSave();
}

void saveTimeRegistration(StageRequest& req) {
    keepTimeForm(req);
    const std::string& user = sessionUser().UserName;
    FormCheck check;
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    std::optional<int> phase = check.integer("PhaseID", 1, INT_MAX);
    std::optional<int> part = check.integer("PartID", 1, INT_MAX);
    std::optional<int> timeType = check.integer("TimeType", INT_MIN, INT_MAX);
    if (!project || !phase || !part) {
        badValue(req, kPhasePartLabel);
        return;
    }
    // Time goes only on a part the page offers the user, with a time type
    // of the register.
    if (timeType ? !mayRegisterOnPart(user, *project, *phase, *part, *timeType)
                 : !isOfferedPart(user, *project, *phase, *part)) {
        refuse(req);
        return;
    }
    std::optional<std::string> date = check.date("Date");
    // Hours as the page's whole hours, H:MM or decimal hours, plus minutes.
    std::optional<int> hours = check.duration("Hours", 0, kDayMinutes, Need::Optional);
    std::optional<int> minutes = check.integer("Minutes", 0, 59, Need::Optional);
    std::optional<std::string> comments = check.text("Comments", std::string::npos, Need::Optional);
    int total = hours.value_or(0) + minutes.value_or(0);
    if (check.ok() && (total <= 0 || total > kDayMinutes)) check.fault("Hours", FieldState::OutOfRange);
    if (const FieldFault* fault = check.first()) {
        const std::string& f = fault->field;
        if (f == "Date") refuse(req, kBadDateWord);
        else badValue(req, f == "TimeType" ? kTimeTypeLabel : f == "Comments" ? kCommentLabel : kTimeLabel);
        return;
    }

    NewTimeRow row;
    row.userName = user;
    row.regDate = *date;
    row.projectId = *project;
    row.phaseId = *phase;
    row.partId = *part;
    row.timeType = *timeType;
    row.minutes = total;
    row.comments = comments.value_or("").substr(0, kCommentWidth);
    // The row and the start of the work, together. The same row saved a
    // moment ago is the form sent twice: it is stored once.
    DbTransaction tx;
    int twice = 0;
    if (!tx.started() || !savedJustNow(row, twice) ||
        (twice == 0 && (insertTimeRow(row).failed() || markWorkStarted(*project, *phase, *part).failed())) ||
        touchLastProject(*project).failed() || tx.commit().failed()) {
        refuse(req);
        return;
    }
    req.form = TimeForm();
}
