// KX_WeekSheet: the time-plan report of running projects. For a period the
// chosen unfinished projects, their unfinished phases and their parts with
// state, dates, days left and remaining time, on the page and in an export
// file. A member (User_Role 3 or higher) is shown and offered only his
// projects.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "Actions.h"
#include "ExportDecimals.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "LoadersSql.h"
#include "ReportFile.h"

namespace {
// ProjectSelection; 2 reads as kSelectEvery.
enum ProjectSelection : int { kSelectEvery = 0, kSelectPosted = 1, kSelectLed = 3 };

struct WeekRequest {
    std::string DateFrom, DateTo;
    std::int64_t now = 0;  // the local wall clock read as a day value
    std::vector<int> projectIds;
    int ProjectType = 0, ProjectSelection = kSelectEvery;
    bool member = false;
    int shown = 0;  // projects shown so far
    bool failed = false;  // a statement of the report failed: its error instead
};

// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 25;
const FieldLabels kLabels = {{"DateFrom", 26}, {"DateTo", 27}, {"ProjectSelection", 6}, {"ProjectID", 6},
                             {"ProjectType", 7}};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default. The dates as sent are kept for the page.
void readFields(WeekRequest& r, FormCheck& check) {
    r.ProjectType = check.integer("ProjectType", 0, INT_MAX, Need::Optional).value_or(0);
    r.ProjectSelection =
        check.integer("ProjectSelection", kSelectEvery, kSelectLed, Need::Optional).value_or(kSelectEvery);
    for (const FormEntry* e = findFirstEntry("ProjectID"); e; e = findNextEntry()) {
        long long id = 0;
        FieldState state = parseWhole(e->value, 1, INT_MAX, id);
        if (state == FieldState::Good) r.projectIds.push_back(static_cast<int>(id));
        else if (state != FieldState::Absent) check.fault("ProjectID", state);
    }
    // A date that does not read is shown back as sent, cut to the field's width.
    FormCheck::Period period = check.period("DateFrom", "DateTo");
    r.DateFrom = period.from.substr(0, 14);
    r.DateTo = period.to.substr(0, 14);
}

// --- what the page prints -----------------------------------------------------

// A text of the report's store: its texts are read into one string, and the
// rows name them by place, so that a row costs no allocation of its own.
struct TextRef {
    std::uint32_t at = 0, size = 0;
};

struct WeekProject {
    int id = 0;
    TextRef title;
};

// An order as the database sorts it: a NULL after every number.
using SortOrder = std::int64_t;
constexpr SortOrder kNoOrder = SortOrder{INT_MAX} + 1;

struct WeekPhase {
    int projectId = 0, phaseId = 0;
    SortOrder order = 0;  // Phase_Order
    TextRef name;
};

struct WeekPart {
    int projectId = 0, phaseId = 0, state = 0;
    SortOrder order = 0;      // Part_Order
    int remaining = 0;        // planned minus registered minutes
    bool overPlan = false;    // more registered than planned
    bool hasStart = false, hasEnd = false;
    int startDay = 0, endDay = 0;  // days since 1970-01-01
    long long daysLeft = 0;
    TextRef name;
};

// The chosen projects (in the order shown), their unfinished phases (by
// ProjectID and Phase_Order) and their parts (by ProjectID, PhaseID and
// Part_Order), each within the period.
struct WeekData {
    std::string texts;
    std::vector<WeekProject> projects;
    std::vector<WeekPhase> phases;
    std::vector<WeekPart> parts;

    TextRef keep(std::string_view text) {
        TextRef t{static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text.size())};
        texts.append(text);
        return t;
    }
    std::string_view text(TextRef t) const { return std::string_view(texts).substr(t.at, t.size); }
};

// Up to this many projects the period's sums are read by the projects'
// keys; above it by the same condition that chooses the projects, so that
// only the rows of the projects shown are summed.
constexpr size_t kKeyedProjects = 100;

// Start on or before DateTo and end on or after DateFrom; an empty side is
// open. A date that is not set counts as 1899-12-31, the day an all-zero
// broken-down date stands for.
Sql overlapping(std::string_view start, std::string_view end, const WeekRequest& r) {
    Sql s;
    if (!r.DateTo.empty()) s.append(" AND COALESCE(?, TIMESTAMP '1899-12-31') <= ?", sqlIdent(start), sqlDate(r.DateTo));
    if (!r.DateFrom.empty()) s.append(" AND COALESCE(?, TIMESTAMP '1899-12-31') >= ?", sqlIdent(end), sqlDate(r.DateFrom));
    return s;
}

// The running projects chosen (the posted ones, those the user leads, else
// all) of the type chosen that overlap the period, as a condition on
// KX_Project a. A member sees his projects only.
Sql chosenProjects(const WeekRequest& r) {
    const std::string& user = sessionUser().UserName;
    Sql filter = stateFilter(kStateOpen);
    if (r.ProjectSelection == kSelectPosted) filter.append(" AND a.ProjectID IN (?)", sqlJoinNumbers(r.projectIds));
    if (r.ProjectType > 0 && !standAloneMode()) filter.append(" AND a.ProjectType = ?", r.ProjectType);
    if (r.ProjectSelection == kSelectLed) filter.append(" AND a.ProjectLeader_UserName = ?", user);
    else if (r.member)
        filter.append(" AND a.ProjectID IN (SELECT ProjectID FROM KX_Project_Members WHERE UserName = ?)", user);
    filter += overlapping("a.ProjectStart", "a.ProjectEnd", r);
    return filter;
}

// The chosen projects with their titles: the posted ones in the order
// posted, else by ProjectID.
bool loadProjects(const WeekRequest& r, const Sql& chosen, WeekData& d) {
    std::vector<WeekProject> byId;
    DbResult rc = dbQuery(sqlf("SELECT a.ProjectID, a.Project_Title FROM KX_Project a WHERE ? ORDER BY a.ProjectID", chosen),
            [&](const DbRow& row) {
                if (byId.empty()) byId.reserve(row.resultRows());
                byId.push_back({row.integer(1), d.keep(row.view(2, 150))});
            });
    if (rc.failed()) return false;
    if (r.ProjectSelection != kSelectPosted) {
        d.projects = std::move(byId);
        return true;
    }
    for (int id : r.projectIds) {
        auto it = std::lower_bound(byId.begin(), byId.end(), id,
                                   [](const WeekProject& p, int key) { return p.id < key; });
        if (it != byId.end() && it->id == id) d.projects.push_back(*it);
    }
    return true;
}

// The unfinished phases of the chosen projects and the parts of these
// projects that overlap the period, the parts with their registered and
// planned minutes: without a period the minutes kept per part, else the
// sums of the period's rows of the chosen projects alone (ids: the
// projects, for a few of them the rows are read by their keys). One row
// per project carries its phases and parts as arrays, and they are put in
// order here: thousands of rows, or a sort in the database, cost more than
// the reading itself. False when the statement failed.
bool loadPhasesAndParts(const WeekRequest& r, const Sql& chosen, const std::vector<int>& ids, WeekData& d) {
    Sql sums;
    if (r.DateFrom.empty() && r.DateTo.empty()) {
        sums.append("KX_PartMinutes");
    } else {
        Sql projects;
        if (ids.size() <= kKeyedProjects) projects.append(" AND b.ProjectID IN (?)", sqlJoinNumbers(ids));
        else projects.append(" AND b.ProjectID IN (SELECT a.ProjectID FROM KX_Project a WHERE ?)", chosen);
        Sql period = loaders::dateRange("b.RegDate", r.DateFrom, r.DateTo);
        sums = sqlf("(SELECT u.ProjectID, u.PhaseID, u.PartID, SUM(u.reg) AS RegTime, SUM(u.planned) AS PlannedTime"
                    " FROM (SELECT b.ProjectID, b.PhaseID, b.PartID, b.RegTime AS reg, 0 AS planned"
                    " FROM NURV_TimeTable b WHERE 1 = 1??"
                    " UNION ALL SELECT b.ProjectID, b.PhaseID, b.PartID, 0, b.PlannedTime FROM KX_PlannedTime b"
                    " WHERE 1 = 1?" "?) u GROUP BY u.ProjectID, u.PhaseID, u.PartID)",
                    projects, period, projects, period);
    }
    // The start comes as a day number, the end as a day value (seconds).
    const Sql q = sqlf(
        "SELECT h.ProjectID, h.ids, h.orders, h.names, t.phases, t.orders, t.states, t.names, t.starts, t.ends,"
        " t.reg, t.planned"
        " FROM (SELECT h.ProjectID, array_agg(h.PhaseID) AS ids, array_agg(h.Phase_Order) AS orders,"
        " array_agg(?) AS names FROM KX_Project_Phase h LEFT JOIN KX_Phase k ON k.PhaseID = h.PhaseID"
        " WHERE h.ProjectID IN (SELECT a.ProjectID FROM KX_Project a WHERE ?) AND h.State IN (1, 2)?"
        " GROUP BY h.ProjectID) h"
        " LEFT JOIN (SELECT t.ProjectID, array_agg(t.PhaseID) AS phases, array_agg(t.Part_Order) AS orders,"
        " array_agg(t.State) AS states, array_agg(?) AS names,"
        " array_agg(CAST(t.StartDate AS DATE) - DATE '1970-01-01') AS starts,"
        " array_agg(CAST(FLOOR(date_part('epoch', t.EndDate)) AS bigint)) AS ends,"
        " array_agg(s.RegTime) AS reg, array_agg(s.PlannedTime) AS planned"
        " FROM KX_Project_Phase_Part t LEFT JOIN KX_Part k ON k.PartID = t.PartID"
        " LEFT JOIN ? s ON s.ProjectID = t.ProjectID AND s.PhaseID = t.PhaseID AND s.PartID = t.PartID"
        " WHERE t.ProjectID IN (SELECT a.ProjectID FROM KX_Project a WHERE ?)? GROUP BY t.ProjectID) t"
        " ON t.ProjectID = h.ProjectID",
        loaders::nameColumn("k"), chosen, overlapping("h.StartDate", "h.EndDate", r), loaders::nameColumn("k"), sums,
        chosen, overlapping("t.StartDate", "t.EndDate", r));
    auto order = [](ArrayText& a) {
        long long v = 0;
        a.nextInteger(v, kNoOrder);
        return static_cast<SortOrder>(v);
    };
    // The day number of a day value.
    auto floorDays = [](long long seconds) { return seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0); };
    // A number, 0 for NULL; a date, kNoDate for NULL.
    constexpr long long kNoDate = LLONG_MIN;
    auto number = [](ArrayText& a, long long null = 0) {
        long long v = 0;
        a.nextInteger(v, null);
        return v;
    };
    // A date that is not set prints empty and leaves the days from the
    // all-zero broken-down date.
    const std::int64_t unset = tmToSeconds(std::tm{});
    DbResult rc = dbQuery(q, [&](const DbRow& row) {
        const int projectId = row.integer(1);
        ArrayText phaseIds(row.view(2, std::string::npos)), phaseOrders(row.view(3, std::string::npos)),
            phaseNames(row.view(4, std::string::npos));
        long long phaseId = 0;
        std::string_view name;
        bool null = false;
        while (phaseIds.nextInteger(phaseId)) {
            WeekPhase& p = d.phases.emplace_back();
            p.projectId = projectId;
            p.phaseId = static_cast<int>(phaseId);
            p.order = order(phaseOrders);
            phaseNames.next(name, null);
            p.name = d.keep(name.substr(0, 100));
        }
        ArrayText phases(row.view(5, std::string::npos)), orders(row.view(6, std::string::npos)),
            states(row.view(7, std::string::npos)), names(row.view(8, std::string::npos)),
            starts(row.view(9, std::string::npos)), ends(row.view(10, std::string::npos)),
            registered(row.view(11, std::string::npos)), planned(row.view(12, std::string::npos));
        while (phases.nextInteger(phaseId)) {
            WeekPart& p = d.parts.emplace_back();
            p.projectId = projectId;
            p.phaseId = static_cast<int>(phaseId);
            p.order = order(orders);
            p.state = static_cast<int>(number(states));
            names.next(name, null);
            p.name = d.keep(name.substr(0, 259));
            const long long startDay = number(starts, kNoDate), endSeconds = number(ends, kNoDate);
            p.hasStart = startDay != kNoDate;
            p.startDay = p.hasStart ? static_cast<int>(startDay) : 0;
            p.hasEnd = endSeconds != kNoDate;
            p.endDay = p.hasEnd ? static_cast<int>(floorDays(endSeconds)) : 0;
            const std::int64_t end = p.hasEnd ? endSeconds : unset;
            p.daysLeft = (end - r.now) / 86400;
            const int reg = static_cast<int>(number(registered)), plan = static_cast<int>(number(planned));
            p.remaining = plan - reg;
            p.overPlan = plan < reg;
        }
    });
    if (rc.failed()) return false;
    auto phaseOrder = [](const WeekPhase& a, const WeekPhase& b) {
        return std::tie(a.projectId, a.order, a.phaseId) < std::tie(b.projectId, b.order, b.phaseId);
    };
    auto partOrder = [](const WeekPart& a, const WeekPart& b) {
        return std::tie(a.projectId, a.phaseId, a.order) < std::tie(b.projectId, b.phaseId, b.order);
    };
    if (!std::is_sorted(d.phases.begin(), d.phases.end(), phaseOrder))
        std::stable_sort(d.phases.begin(), d.phases.end(), phaseOrder);
    if (!std::is_sorted(d.parts.begin(), d.parts.end(), partOrder))
        std::stable_sort(d.parts.begin(), d.parts.end(), partOrder);
    return true;
}

// --- printing -------------------------------------------------------------------

// What a marker of the row templates prints.
enum class Mark {
    Text, Nothing, Shared, Word, ProjectTitle, Phases, PhaseName, Parts,
    LineNo, PartName, PartState, PartStartDate, PartEndDate, NumberOfDays, RemainingTime, RemainingFont
};

struct Piece {
    Mark mark = Mark::Text;
    std::string_view text;         // Text: the run; Shared: the marker's name
    std::string_view arg;          // Shared: the marker's argument
    const std::string* word = nullptr;  // Word
    Html markup;                   // Text, Word: what the page gets
};

// A row template split once, each marker mapped to what it prints: a name
// that marks maps to Nothing prints nothing, one not in marks is the
// filler's own (a word, a frame name) or nothing.
std::vector<Piece> compile(std::string_view text, std::initializer_list<std::pair<std::string_view, Mark>> marks) {
    std::vector<Piece> pieces;
    for (const TemplatePiece& t : splitTemplateText(text)) {
        if (!t.marker) {
            // The row template's own markup.
            pieces.push_back({Mark::Text, t.text, {}, nullptr, trustedHtml(t.text)});
            continue;
        }
        Piece p{Mark::Shared, t.name, t.arg, nullptr, {}};
        for (const auto& [name, mark] : marks) {
            if (name != t.name) continue;
            p.mark = mark;
            if (mark == Mark::Word) {
                p.word = &getWord(wordNumber(t.arg));
                p.markup = trustedHtml(*p.word);  // a word prints as it is
            }
            break;
        }
        pieces.push_back(p);
    }
    return pieces;
}

// Fills the row templates of the chosen projects into the page and the
// export file, each through a buffer written in large pieces.
class WeekPrinter {
public:
    WeekPrinter(const WeekData& d, const std::string& project, const std::string& phase, const std::string& part)
        : d_(d), file_(exportFile() != nullptr), timeFormat_(sessionUser().TimeFormat),
          decimalComma_(sessionDecimalComma()) {
        project_ = compile(project, {{"Tagg", Mark::Word}, {"ProjectTitle", Mark::ProjectTitle}, {"Phases", Mark::Phases}});
        phase_ = compile(phase, {{"Tagg", Mark::Nothing}, {"PhaseName", Mark::PhaseName}, {"Parts", Mark::Parts}});
        part_ = compile(part, {{"Tagg", Mark::Nothing},
                               {"LineNo", Mark::LineNo},
                               {"PartName", Mark::PartName},
                               {"PartState", Mark::PartState},
                               {"PartStartDate", Mark::PartStartDate},
                               {"PartEndDate", Mark::PartEndDate},
                               {"NumberOfDays", Mark::NumberOfDays},
                               {"RemainingTime", Mark::RemainingTime},
                               {"RemainingFont", Mark::RemainingFont}});
        // The state images and words, the same on every row.
        static const char* const images[] = {"../images/checkbox_unchecked.gif",
                                             "../images/checkbox_partly_checked.gif",
                                             "../images/checkbox_checked.gif"};
        for (int state = kNotStarted; state <= kFinished; ++state) {
            const std::string& word = getWord(15u + static_cast<unsigned>(state));
            stateHtml_[state - kNotStarted] = htmlf("<img width=\"20\" height=\"20\" src=\"?\" alt=\"?\" title=\"?\">",
                                                    images[state - kNotStarted], word, word);
            stateFile_[state - kNotStarted] = word + "\t";
        }
        if (file_) fileText_.reserve(kFlushAt + 4096);
    }
    ~WeekPrinter() { flush(); }

    void printProject(const WeekProject& p) {
        for (const Piece& piece : project_) {
            switch (piece.mark) {
            case Mark::Text: page_ += piece.markup; break;
            case Mark::Word:
                page_ += piece.markup;
                if (file_) {
                    fileText_.append(*piece.word);
                    fileText_.push_back('\t');
                }
                break;
            case Mark::ProjectTitle:
                page_.append("?", d_.text(p.title));
                if (file_) {
                    fileText_.append("\n\n");
                    appendSheetCell(fileText_, d_.text(p.title));
                    fileText_.push_back('\t');
                }
                break;
            case Mark::Phases: printPhases(p.id); break;
            default: printOther(piece); break;
            }
        }
        if (page_.text().size() >= kFlushAt || fileText_.size() >= kFlushAt) flush();
    }

private:
    static constexpr size_t kFlushAt = 256 * 1024;

    void flush() {
        outHtml(page_);
        page_ = Html();
        if (!fileText_.empty()) exportFile()->write(fileText_);
        fileText_.clear();
    }

    // Nothing, or the filler's own marker, printed in its place.
    void printOther(const Piece& piece) {
        if (piece.mark != Mark::Shared) return;
        outHtml(page_);
        page_ = Html();
        printSharedMarker(piece.text, piece.arg);
    }

    void printPhases(int projectId) {
        auto phase = std::lower_bound(d_.phases.begin(), d_.phases.end(), projectId,
                                      [](const WeekPhase& p, int id) { return p.projectId < id; });
        for (; phase != d_.phases.end() && phase->projectId == projectId; ++phase) {
            for (const Piece& piece : phase_) {
                switch (piece.mark) {
                case Mark::Text: page_ += piece.markup; break;
                case Mark::PhaseName:
                    page_.append("?", d_.text(phase->name));
                    if (file_) {
                        fileText_.push_back('\n');
                        appendSheetCell(fileText_, d_.text(phase->name));
                        fileText_.push_back('\n');
                    }
                    break;
                case Mark::Parts: printParts(*phase); break;
                default: printOther(piece); break;
                }
            }
        }
    }

    void printParts(const WeekPhase& phase) {
        const std::pair<int, int> key{phase.projectId, phase.phaseId};
        auto part = std::lower_bound(d_.parts.begin(), d_.parts.end(), key, [](const WeekPart& p, const auto& k) {
            return std::pair<int, int>{p.projectId, p.phaseId} < k;
        });
        int lineNo = 1;
        for (; part != d_.parts.end() && part->projectId == key.first && part->phaseId == key.second; ++part) {
            for (const Piece& piece : part_) printPartPiece(piece, *part, lineNo);
            lineNo = lineNo == 1 ? 2 : 1;
        }
    }

    static void appendNumber(std::string& out, long long value) {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    }

    void printPartPiece(const Piece& piece, const WeekPart& p, int lineNo) {
        switch (piece.mark) {
        case Mark::Text: page_ += piece.markup; break;
        case Mark::LineNo: page_.append("?", lineNo); break;
        case Mark::PartName:
            page_.append("?", d_.text(p.name));
            if (file_) {
                fileText_.push_back('\t');
                appendSheetCell(fileText_, d_.text(p.name));
                fileText_.push_back('\t');
            }
            break;
        case Mark::PartState:
            if (p.state >= kNotStarted && p.state <= kFinished) {
                page_ += stateHtml_[p.state - kNotStarted];
                if (file_) fileText_.append(stateFile_[p.state - kNotStarted]);
            } else if (file_) {
                fileText_.push_back('\t');  // an empty cell keeps the columns in place
            }
            break;
        case Mark::PartStartDate:
        case Mark::PartEndDate: {
            const bool start = piece.mark == Mark::PartStartDate;
            if (start ? p.hasStart : p.hasEnd) {
                scratch_.clear();
                appendDayDate(scratch_, start ? p.startDay : p.endDay);
                page_.append("?", scratch_);
                if (file_) fileText_.append(scratch_);
            }
            if (file_) fileText_.push_back('\t');
            break;
        }
        case Mark::NumberOfDays:
            page_.append("?", p.daysLeft);
            if (file_) {
                appendNumber(fileText_, p.daysLeft);
                fileText_.push_back('\t');
            }
            break;
        case Mark::RemainingTime:
            page_.append("?", formatTimeValue(p.remaining, timeFormat_));
            if (file_) {
                fileText_.append(decimalHours(p.remaining, decimalComma_));
                fileText_.push_back('\n');
            }
            break;
        case Mark::RemainingFont:
            if (p.overPlan) page_.append(" class=\"red\"");
            break;
        default: printOther(piece); break;
        }
    }

    const WeekData& d_;
    const bool file_;
    const int timeFormat_;
    const bool decimalComma_;
    std::vector<Piece> project_, phase_, part_;
    Html stateHtml_[3];
    std::string stateFile_[3];
    Html page_;
    std::string fileText_, scratch_;
};

// The running projects chosen that overlap the period, with their phases
// and parts: the same statements whatever the number of projects.
void printProjects(WeekRequest& r) {
    std::string project, phase, part;
    if (!loadTemplate("report_week_ex.htm", project) || !loadTemplate("report_week_phase_ex.htm", phase) ||
        !loadTemplate("report_week_part_ex.htm", part))
        return;
    if (r.ProjectSelection == kSelectPosted && r.projectIds.empty()) return;
    WeekData d;
    const Sql chosen = chosenProjects(r);
    // A report without some of its rows would be wrong: the error instead.
    if (!loadProjects(r, chosen, d)) {
        r.failed = true;
        printFailure();
        return;
    }
    if (d.projects.empty()) return;
    std::vector<int> ids;
    for (const WeekProject& p : d.projects) ids.push_back(p.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!loadPhasesAndParts(r, chosen, ids, d)) {
        r.failed = true;
        printFailure();
        return;
    }
    WeekPrinter printer(d, project, phase, part);
    for (const WeekProject& p : d.projects) {
        ++r.shown;
        printer.printProject(p);
    }
}

void printProjectArray(const WeekRequest& r) {
    Sql where;
    if (r.member)
        where.append(" AND EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID = a.ProjectID AND m.UserName = ?)",
                     sessionUser().UserName);
    int i = 0;
    DbResult rc = dbQuery(sqlf("SELECT a.Project_Title, a.ProjectID FROM KX_Project a WHERE a.State IN (1, 2)?"
                          " ORDER BY a.Project_Title, a.ProjectID",
                          where),
                     [&](const DbRow& row) {
                         // Cut before quoting, so no escape is cut in two.
                         std::string title = row.text(1, 150);
                         truncateText(title, 28);
                         outPrintf("projekt[%d] = new Projekt(\"", i++);
                         outHtml(scriptString(title));
                         outPrintf("\",%d)\n", row.integer(2));
                     });
    if (!rc.done()) printFailure();
}

void printProjectTypeArray() {
    int i = 0;
    SqlIdent name = languageColumn();
    DbResult rc = dbQuery(sqlf("SELECT ?, TypeID FROM KX_Project_Type WHERE Active_Status = 1 ORDER BY ?, TypeID", name, name),
                     [&](const DbRow& row) {
                         outPrintf("ptyp[%d] = new PType(\"", i++);
                         outHtml(scriptString(row.text(1)));
                         outPrintf("\",%d)\n", row.integer(2));
                     });
    if (!rc.done()) printFailure();
}

MarkerTable pageMarkers(WeekRequest& r) {
    return {
        {"ExcelPath", [](std::string_view) { outHtml(reportFileLink("_report_timeplan.xls")); }},
        {"ExcelLink", [](std::string_view word) { printReportLink("_report_timeplan.xls", word); }},
        {"ProjectArray", [&r](std::string_view) { printProjectArray(r); }},
        {"ProjectTypeArray", [](std::string_view) { printProjectTypeArray(); }},
        {"MonthOptions", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"TodayDate",
         [](std::string_view) {
             DateRecord today;
             getCurrentDate(today);
             outHtml(htmlf("?", today.date));
             exportPrintf("\t\t\t\t\t%s\n", today.date.c_str());
         }},
        {"Projects", [&r](std::string_view) { printProjects(r); }},
        {"FromDate",
         [&r](std::string_view) {
             printHtml(r.DateFrom);
             exportPrintf("%s - ", r.DateFrom.c_str());
         }},
        {"ToDate",
         [&r](std::string_view) {
             printHtml(r.DateTo);
             exportPrintf("%s\t", r.DateTo.c_str());
         }},
        {"No_Hits", [&r](std::string_view) { if (r.shown == 0 && !r.failed) printWord(8); }},
        // The selection page keeps the user's choices.
        {"ProjectSelection", [&r](std::string_view) { outPrintf("%d", r.ProjectSelection); }},
        {"ProjectType", [&r](std::string_view) { outPrintf("%d", r.ProjectType); }},
        {"ChosenProjects",
         [&r](std::string_view) {
             for (size_t i = 0; i < r.projectIds.size(); ++i) outPrintf(i ? NumberFormat<int>(",%d") : NumberFormat<int>("%d"), r.projectIds[i]);
         }},
    };
}

std::int64_t localDayValue(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return tmToSeconds(local);
}

// The report (Search) or the selection page; with a top row's page
// (topPage) that frame, unless searched.
int serveWeek(const char* topPage) {
    WeekRequest r;
    r.member = !canLeadProjects();
    r.now = localDayValue(std::time(nullptr));
    std::string search;
    bool isSearch = getFormString("Search", search, 20) == 0;
    MarkerTable markers = pageMarkers(r);
    if (!isSearch && topPage) {
        fillTemplate(topPage, markers);
        return 0;
    }
    FormCheck check;
    readFields(r, check);
    if (!check.ok()) {
        // The selection page again, with what was wrong on top; no file is written.
        setPageNotice(htmlf("<p class=\"error\">?</p>\n", formFaultText(check, kSelectionFault, kLabels)));
        fillTemplate("searchpage_report_week.htm", markers);
        return 0;
    }
    if (!isSearch) {
        fillTemplate("searchpage_report_week.htm", markers);
        return 0;
    }
    ReportFile file;
    if (!file.open("_report_timeplan.xls")) {
        printFailure();
        return 0;
    }
    file.holdPage();
    fillTemplate("report_week.htm", markers);
    // A failed report keeps the previous file (and its page has no link).
    if (!r.failed) file.finish();
    return 0;
}

int showWeek() { return serveWeek(nullptr); }
int showTopFrame() { return serveWeek("report_week_top.htm"); }
int showExcelFrame() { return serveWeek("report_week_excel.htm"); }

// Every page only reads; a member sees only his projects.
const ActionTable kActions("Top", {
    {"", Access::Read, Who::AnyUser, showWeek},
    {"Top", Access::Read, Who::AnyUser, showTopFrame},
    {"excel", Access::Read, Who::AnyUser, showExcelFrame},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_WeekSheet", kActions); });
}
