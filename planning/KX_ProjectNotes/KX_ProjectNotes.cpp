// KX_ProjectNotes: shows and saves the description that a phase or a part
// has in one project, and shows a catalogue entry's name when no project is
// given.
#include <climits>

#include "FormFaults.h"
#include "Actions.h"
#include "FormRead.h"
#include "KX_Global.h"
#include "RowStamp.h"

namespace {

struct Notes {
    int projectId = 0, phaseId = 0, partId = 0, doClose = 0;
    std::string namn;
    std::string name;     // the phase's or part's name in the user's language
    std::string endDate;  // "YYYY-MM-DD" of the phase or part in the project
    std::string error;    // the answer to a refused save, as text
    std::optional<std::string> posted;  // the description of a refused save
    bool saving = false;  // a save answers on the form it was posted from
    Html staleHtml;       // a save from a page older than the stored description
    StampedForm form;     // the description's stamp and base as the form carries them
};
// The request's state (one per request: a worker serves many).
Notes& notes() { return requestLocal<Notes>(); }

// The description column's width.
constexpr size_t kDescriptionWidth = 5000;

// A checked text as the other readers give it: line ends folded.
std::string folded(std::string_view field) {
    std::string out;
    if (const FormEntry* e = findFormEntry(field)) copyEntryString(*e, out, INT_MAX, true);
    return out;
}

void loadName();

// The description's row: its table, the row's key and the stamp, a digest
// of the description alone (states and dates of the row are others' writes).
const char* descriptionTable(int part) { return part != 0 ? "KX_Project_Phase_Part" : "KX_Project_Phase"; }
Sql descriptionWhere(int project, int phase, int part) {
    return part != 0 ? sqlf("ProjectID = ? AND PhaseID = ? AND PartID = ?", project, phase, part)
                     : sqlf("ProjectID = ? AND PhaseID = ?", project, phase);
}
Sql descriptionStamp(int part) { return columnsStamp({part != 0 ? "PartDescription" : "PhaseDescription"}); }

// The description form of the posted phase or part as stored now: the
// stamp and the description.
DbResult loadNotesForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> project = keys.integer("ProjectID", 1, INT_MAX);
    std::optional<int> phase = keys.integer("PhaseID", 1, INT_MAX);
    int part = keys.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!keys.ok()) return DbOutcome::NoRow;
    DbResult r = dbQuery(sqlf("SELECT ?, ? FROM ? WHERE ?", descriptionStamp(part),
                              sqlIdent(part != 0 ? "PartDescription" : "PhaseDescription"),
                              sqlIdent(descriptionTable(part)), descriptionWhere(*project, *phase, part)),
                         [&](const DbRow& row) {
                             now.stamp = row.text(1, 32);
                             now.base = {{"Description", browserLines(row.text(2, kDescriptionWidth))}};
                         });
    if (r.failed()) return r;
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// Saves the posted description of a phase or part of the project; every
// field is read first, and the row must exist.
void saveDescription() {
    Notes& n = notes();
    FormCheck check;
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    std::optional<int> phase = check.integer("PhaseID", 1, INT_MAX);
    int part = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    std::optional<std::string> description = check.text("Description", std::string::npos, Need::Optional, true);
    if (description) description = folded("Description");
    if (description && description->size() > kDescriptionWidth) check.fault("Description", FieldState::OutOfRange);
    RowStamp posted = readRowStamp(check);
    if (!check.ok()) {
        n.error = formFaultText(check, kRefusalWord,
                                {{"ProjectID", 40008}, {"PhaseID", 40009}, {"PartID", 40010}, {"Description", 1}});
        std::string sent;
        getFormString("Description", sent, static_cast<int>(kDescriptionWidth) * 2);
        n.posted = sent;
        return;
    }
    // An update that names no row stores nothing: a description left out
    // keeps the stored one.
    if (!description) return;
    Sql update = part != 0 ? sqlf("UPDATE KX_Project_Phase_Part SET PartDescription = ? WHERE ProjectID = ? AND "
                                  "PhaseID = ? AND PartID = ?",
                                  *description, *project, *phase, part)
                           : sqlf("UPDATE KX_Project_Phase SET PhaseDescription = ? WHERE ProjectID = ? AND PhaseID = ?",
                                  *description, *project, *phase);
    update.append("?", rowStampCondition(posted, descriptionStamp(part)));
    DbResult r = dbExec(update);
    if (r.noRow() && (posted || saveConflicts())) {
        RowClaim claim = unclaimedRow(descriptionTable(part), descriptionWhere(*project, *phase, part));
        if (claim == RowClaim::Changed) {
            // Answered on the form with what was typed, beside what is
            // stored now, with the current stamp and base.
            n.posted = *description;
            if (!loadNotesForm(n.form).done()) {
                n.form = StampedForm{};
                n.error = failureText(kRefusalWord);
                return;
            }
            loadName();
            StaleRow row;
            row.current = n.form.stamp;
            row.fields.push_back({n.name, n.form.base.front().second, browserLines(*description), {"Description"}});
            n.staleHtml = staleNotice(row);
            return;
        }
        if (claim == RowClaim::Missing) {
            // The phase or part left the project since the page was loaded.
            n.posted = *description;
            n.staleHtml = staleNotice(StaleRow{});
            return;
        }
        if (claim == RowClaim::Failed) {
            n.error = failureText(kRefusalWord);
            return;
        }
    }
    if (r.noRow()) n.error = failureText(kWordNotFound);
    else if (!r.done()) n.error = failureText(kRefusalWord);
}

void loadName() {
    SqlIdent column = languageColumn();
    auto onRow = [](const DbRow& row) {
        notes().name = row.text(1, 255);
        if (row.columns() > 1) notes().endDate = row.timestamp(2).substr(0, 10);
    };
    DbResult result = DbOutcome::Done;
    if (notes().projectId != 0) {
        if (notes().partId != 0)
            result = dbQuery(sqlf("SELECT a.?, b.EndDate FROM KX_Part a, KX_Project_Phase_Part b WHERE a.PartID = ? "
                                  "AND a.PhaseID = ? AND a.PhaseID = b.PhaseID AND a.PartID = b.PartID AND "
                                  "b.ProjectID = ?",
                                  column, notes().partId, notes().phaseId, notes().projectId),
                             onRow);
        else
            result = dbQuery(sqlf("SELECT a.?, b.EndDate FROM KX_Phase a, KX_Project_Phase b WHERE a.PhaseID = ? AND "
                                  "b.ProjectID = ? AND a.PhaseID = b.PhaseID",
                                  column, notes().phaseId, notes().projectId),
                             onRow);
        if (!result.done()) printFailure();
    } else {
        if (notes().partId != 0)
            result = dbQuery(sqlf("SELECT ? FROM KX_Part WHERE PhaseID = ? AND PartID = ?", column, notes().phaseId,
                                  notes().partId),
                             onRow);
        else
            result = dbQuery(sqlf("SELECT ? FROM KX_Phase WHERE PhaseID = ?", column, notes().phaseId), onRow);
        if (!result.done()) printFailure();
    }
}

void printDescription() {
    // A refused save shows what was typed.
    if (notes().posted) return printHtml(*notes().posted);
    std::string description;
    DbResult result = DbOutcome::Done;
    if (notes().partId != 0) {
        result = dbQuery(sqlf("SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = ? AND PhaseID = ? "
                              "AND PartID = ?",
                              notes().projectId, notes().phaseId, notes().partId),
                         [&](const DbRow& row) { description = row.text(1, 5000); });
        if (!result.done()) printFailure();
    } else {
        result = dbQuery(sqlf("SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID = ?",
                              notes().projectId, notes().phaseId),
                         [&](const DbRow& row) { description = row.text(1, 5000); });
        if (!result.done()) printFailure();
    }
    // Users' text: it shows as written but never starts markup.
    printHtml(description);
}

// The fields of every page of the program; the check says which did not
// read (those take their defaults).
FormCheck readRequest() {
    Notes& n = notes();
    FormCheck check;
    n.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    n.phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    n.partId = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    n.doClose = check.integer("DoClose", 0, 1, Need::Optional).value_or(0);
    getFormString("Namn", n.namn, 25);
    return check;
}

int printNotesPage() {
    std::string view;
    bool viewGiven = getFormString("View", view, 11) != FORM_MISSING;
    Notes& n = notes();
    if (n.name.empty()) loadName();
    // The form carries the stamp and base of the description it shows
    // (after a stale save, already loaded with them; after a fault of a
    // field, as the save was posted).
    if (n.staleHtml.empty() && n.projectId > 0 && n.phaseId > 0) {
        if (n.posted) n.form = postedForm();
        else if (loadNotesForm(n.form).failed()) {
            n.form = StampedForm{};
            n.error = failureText(kRefusalWord);
        }
    }

    MarkerTable markers = {
        {"Get_Description", [](std::string_view) { printDescription(); }},
        {"ProjectID", [](std::string_view) { outPrintf("%d", notes().projectId); }},
        {"PhaseID", [](std::string_view) { outPrintf("%d", notes().phaseId); }},
        {"PartID", [](std::string_view) { outPrintf("%d", notes().partId); }},
        {"DoClose", [](std::string_view) { outPrintf("%d", notes().doClose); }},
        {"Namn", [](std::string_view) { printHtml(notes().namn); }},
        {"PName", [](std::string_view) { printHtml(notes().name); }},
        {"EndDate", [](std::string_view) { outHtml(htmlf("?", notes().endDate)); }},
        {"RowStamp", stampedFormMarker(n.form)},
        {"ErrorMsg",
         [](std::string_view) {
             if (!notes().staleHtml.empty()) outHtml(notes().staleHtml);
             if (notes().error.empty()) return;
             outWrite("<p class=\"error\">");
             printHtml(notes().error);
             outWrite("</p>\n");
         }},
    };
    const char* page = notes().saving           ? "updatedescription.htm"
                       : notes().projectId <= 0 ? "update_defaultdescription.htm"
                       : viewGiven              ? "viewdescription.htm"
                                                : "updatedescription.htm";
    fillTemplate(page, markers);
    return 0;
}

int showNotes() {
    if (!readRequest().ok()) return answerBadRequest();
    return printNotesPage();
}

int saveNotes() {
    // The save shows a key that does not read as its own fault; DoClose is
    // no field of the save.
    FormCheck page = readRequest();
    for (const FieldFault& f : page.faults())
        if (f.field == "DoClose") return answerBadRequest();
    notes().saving = true;
    saveDescription();
    return printNotesPage();
}

// A request refused or not served: the page with the refusal (the
// catalogue entry's page has no place for it: a page of its own).
int printRefusedPage() {
    if (!readRequest().ok() || notes().projectId <= 0) {
        printRefusalDocument();
        return 0;
    }
    notes().error = failureText(kRefusalWord);
    return printNotesPage();
}

// A DoUpdate of 1 saves the posted description: only the project's leader
// or an administrator changes its descriptions.
const ActionTable kActions("DoUpdate", {
    {"", Access::Read, Who::AnyUser, showNotes},
    {"0", Access::Read, Who::AnyUser, showNotes},
    {"1", Writes::stamped(loadNotesForm), Who::ProjectLeader, saveNotes},
}, Refusal{printRefusedPage});
}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_ProjectNotes", kActions, kOptions); });
}
