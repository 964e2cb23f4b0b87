// KX_ProjectDigest: the project, phase and part loops of the report page.
//
// The page runs the same statements whatever the number of projects: the
// chosen projects' heads, the catalogue's phase and part names, their phases,
// their parts, the minutes per part (and with a user or a period the chosen
// time per part), the extras per project and, with ActivityTime, the users'
// names and their time rows, one statement per batch of projects.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>
#include <unordered_map>

#include "Digest.h"
#include "LoadersSql.h"
#include "ReportFile.h"
#include "KX_GlobalPrint.h"

namespace {
using PartKey = std::tuple<int, int, int>;

long long phaseKey(int project, int phase) {
    return (static_cast<long long>(project) << 32) | static_cast<unsigned>(phase);
}

// Up to this many keys the page reads only the rows of the projects they
// name, by their keys; above it, it reads every project of the chosen state
// (and the member's rights) in whole-table passes, which cost no more than
// the page of all projects, and keeps those the keys name.
constexpr size_t kKeyedProjects = 100;

bool manyKeys(const DigestRequest& r) { return r.posted.size() > kKeyedProjects; }

// With ActivityTime the time rows are read and printed this many projects at
// a time, in printing order, so that only one batch's rows are held at once.
// KX_DIGEST_ROW_BATCH (a positive number) overrides it.
constexpr size_t kRowBatch = 1000;

size_t rowBatch() {
    const char* v = std::getenv("KX_DIGEST_ROW_BATCH");
    if (!v || !*v) return kRowBatch;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    return *end || n == 0 ? kRowBatch : static_cast<size_t>(n);
}

// The key of a project as the posted keys spell it ("" names none).
std::string keyOf(const DigestRequest& r, const ProjectInfo& p) {
    if (r.UsersChoice == 3) return p.ResultUnit;
    int key = r.UsersChoice == 2 ? p.CustomerID : p.ProjectID;
    return key > 0 ? std::to_string(key) : std::string();
}

// The projects any posted key names, by ProjectID. A key of 0 or below (or
// an empty unit) names none.
DbResult loadProjects(const DigestRequest& r, std::vector<ProjectInfo>& all) {
    const StateCode state = stateCodeOfStatus(r.ProjStatus);
    const ProjectRights rights = r.member ? kMemberProjects : kAllProjects;
    const std::string& user = sessionUser().UserName;
    if (manyKeys(r)) {
        if (getProjectHeads(nullptr, state, rights, user, all).failed()) return DbOutcome::Failed;
        std::set<std::string> keys(r.posted.begin(), r.posted.end());
        std::erase_if(all, [&](const ProjectInfo& p) {
            std::string key = keyOf(r, p);
            return key.empty() || !keys.count(key);
        });
        return DbOutcome::Done;
    }
    ProjectKeys keys;
    for (const std::string& key : r.posted) {
        if (r.UsersChoice == 3) keys.resultUnits.push_back(key);
        else if (r.UsersChoice == 2) keys.customerIds.push_back(std::atoi(key.c_str()));
        else keys.projectIds.push_back(std::atoi(key.c_str()));
    }
    return getProjectHeads(&keys, state, rights, user, all);
}

// The rows of the chosen projects in table t; the whole table when the page
// reads whole tables.
Sql rowsOf(const DigestRequest& r, const char* table, const std::vector<int>& ids) {
    if (manyKeys(r)) return sqlf("?", SqlIdent{table});
    return sqlf("(SELECT * FROM ? WHERE ProjectID IN (?))", SqlIdent{table}, sqlJoinNumbers(ids));
}

// The catalogue's names (of phases or parts) by key, read once: the
// projects' rows name them by key.
void loadNames(DigestRequest& r, std::unordered_map<int, std::string>& names, const Sql& q, size_t width) {
    if (dbQuery(q, [&](const DbRow& row) { names[row.integer(1)] = row.text(2, width); }).failed()) r.failed = true;
}

std::string_view nameOf(const std::unordered_map<int, std::string>& names, int key) {
    auto it = names.find(key);
    return it == names.end() ? std::string_view() : std::string_view(it->second);
}

// The phases of the chosen projects, by ProjectID and Phase_Order.
void loadPhases(DigestRequest& r, const std::vector<int>& ids) {
    loadNames(r, r.phaseNames, sqlf("SELECT k.PhaseID, ? FROM KX_Phase k", loaders::nameColumn("k")), 100);
    Sql q = sqlf("SELECT a.ProjectID, a.PhaseID FROM ? a ORDER BY a.ProjectID, a.Phase_Order, a.PhaseID",
                 rowsOf(r, "KX_Project_Phase", ids));
    if (dbQuery(q, [&](const DbRow& row) {
            if (r.phases.empty()) r.phases.reserve(row.resultRows());
            DigestPhase& p = r.phases.emplace_back();
            p.ProjectID = row.integer(1);
            p.PhaseID = row.integer(2);
            p.name = nameOf(r.phaseNames, p.PhaseID);
        }).failed())
        r.failed = true;
}

// The parts of the chosen projects, by ProjectID, PhaseID and Part_Order,
// and the registered and planned minutes of every phase and project from
// the minutes per part (KX_PartMinutes), also those of parts no longer in
// the structure. A part's own figure is the time of the chosen user and
// period: without either all its minutes, else the sum of the time rows
// they select (with ActivityTime summed from the rows as each batch of them
// is read). The parts and their minutes are read apart and matched here,
// which costs the database two plain reads instead of a join.
void loadParts(DigestRequest& r, const std::vector<int>& ids) {
    loadNames(r, r.partNames, sqlf("SELECT k.PartID, ? FROM KX_Part k", loaders::nameColumn("k")), 259);
    std::vector<int> order;  // Part_Order per part; a missing order sorts last
    if (dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, a.PartID, a.Part_Order FROM ? a",
                     rowsOf(r, "KX_Project_Phase_Part", ids)),
                [&](const DbRow& row) {
                    if (r.parts.empty()) {
                        r.parts.reserve(row.resultRows());
                        order.reserve(row.resultRows());
                    }
                    DigestPart& p = r.parts.emplace_back();
                    p.ProjectID = row.integer(1);
                    p.PhaseID = row.integer(2);
                    p.PartID = row.integer(3);
                    p.name = nameOf(r.partNames, p.PartID);
                    order.push_back(row.isNull(4) ? INT_MAX : row.integer(4));
                })
            .failed())
        r.failed = true;
    std::vector<size_t> index(r.parts.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = i;
    auto sortKey = [&](size_t i) {
        const DigestPart& p = r.parts[i];
        return std::tuple{p.ProjectID, p.PhaseID, order[i], p.PartID};
    };
    std::sort(index.begin(), index.end(), [&](size_t x, size_t y) { return sortKey(x) < sortKey(y); });
    std::vector<DigestPart> sorted;
    sorted.reserve(index.size());
    for (size_t i : index) sorted.push_back(r.parts[i]);
    r.parts = std::move(sorted);

    // The parts by key, to be walked beside the minutes, which come in key
    // order.
    std::vector<DigestPart*> byKey(r.parts.size());
    for (size_t i = 0; i < byKey.size(); ++i) byKey[i] = &r.parts[i];
    auto keyOfPart = [](const DigestPart* p) { return PartKey{p->ProjectID, p->PhaseID, p->PartID}; };
    std::sort(byKey.begin(), byKey.end(),
              [&](const DigestPart* x, const DigestPart* y) { return keyOfPart(x) < keyOfPart(y); });
    auto next = byKey.begin();
    auto partOf = [&](const PartKey& key) -> DigestPart* {
        if (next != byKey.begin() && key < keyOfPart(*(next - 1)))  // out of order (a NULL key read as 0)
            next = std::lower_bound(byKey.begin(), byKey.end(), key,
                                    [&](const DigestPart* p, const PartKey& k) { return keyOfPart(p) < k; });
        while (next != byKey.end() && keyOfPart(*next) < key) ++next;
        return next != byKey.end() && keyOfPart(*next) == key ? *next : nullptr;
    };
    Sql chosen;
    if (!r.UserName.empty()) chosen.append(" AND b.UserName = ?", r.UserName);
    if (!r.DateFrom.empty()) chosen.append(" AND b.RegDate >= ?", sqlDate(r.DateFrom));
    if (!r.DateTo.empty()) chosen.append(" AND b.RegDate <= ?", sqlDate(r.DateTo));
    std::unordered_map<long long, Totals> byPhase;
    Totals* phase = nullptr;
    std::pair<int, int> phaseNow{0, 0};
    if (dbQuery(sqlf("SELECT m.ProjectID, m.PhaseID, m.PartID, m.RegTime, m.PlannedTime FROM ? m"
                     " WHERE m.ProjectID IS NOT NULL ORDER BY m.ProjectID, m.PhaseID, m.PartID",
                     rowsOf(r, "KX_PartMinutes", ids)),
                [&](const DbRow& row) {
                    const PartKey key{row.integer(1), row.integer(2), row.integer(3)};
                    if (!phase || phaseNow != std::pair{std::get<0>(key), std::get<1>(key)}) {
                        phaseNow = {std::get<0>(key), std::get<1>(key)};
                        phase = &byPhase[phaseKey(phaseNow.first, phaseNow.second)];
                    }
                    phase->RegTime += row.integer(4);
                    phase->PlannedTime += row.integer(5);
                    if (chosen.empty())
                        if (DigestPart* p = partOf(key)) p->chosenTime = row.integer(4);
                })
            .failed())
        r.failed = true;
    // With ActivityTime the chosen time of a part is the sum of its rows,
    // which are read anyway (see chosenFromRows).
    r.chosenFromRows = !chosen.empty() && r.ActivityTime;
    if (r.chosenFromRows) r.partsByKey = byKey;
    if (!chosen.empty() && !r.chosenFromRows) {
        next = byKey.begin();
        if (dbQuery(sqlf("SELECT b.ProjectID, b.PhaseID, b.PartID, SUM(b.RegTime) FROM ? b WHERE 1 = 1?"
                         " GROUP BY b.ProjectID, b.PhaseID, b.PartID ORDER BY b.ProjectID, b.PhaseID, b.PartID",
                         rowsOf(r, "NURV_TimeTable", ids), chosen),
                    [&](const DbRow& row) {
                        if (DigestPart* p = partOf({row.integer(1), row.integer(2), row.integer(3)}))
                            p->chosenTime = row.integer(4);
                    })
                .failed())
            r.failed = true;
    }
    for (DigestPhase& p : r.phases) {
        auto it = byPhase.find(phaseKey(p.ProjectID, p.PhaseID));
        if (it == byPhase.end()) continue;
        p.RegTime = it->second.RegTime;
        p.PlannedTime = it->second.PlannedTime;
    }
    r.projectTotals.clear();
    for (const auto& [key, t] : byPhase) {
        Totals& p = r.projectTotals[static_cast<int>(key >> 32)];
        p.RegTime += t.RegTime;
        p.PlannedTime += t.PlannedTime;
    }
}

// The projects' figures: their minutes (see loadParts) and extras.
void loadFigures(DigestRequest& r, std::vector<ProjectInfo>& projects, const std::vector<int>& ids) {
    std::unordered_map<int, double> extras;
    if (dbQuery(sqlf("SELECT b.ProjectID, SUM(b.Quantity * b.Price) FROM ? b GROUP BY b.ProjectID",
                     rowsOf(r, "NURV_Extra", ids)),
                [&](const DbRow& row) { extras[row.integer(1)] += row.real(2); })
            .failed())
        r.failed = true;
    for (ProjectInfo& p : projects) {
        auto t = r.projectTotals.find(p.ProjectID);
        p.RegTime = t == r.projectTotals.end() ? 0 : t->second.RegTime;
        p.PlannedTime = t == r.projectTotals.end() ? 0 : t->second.PlannedTime;
        auto e = extras.find(p.ProjectID);
        p.ExtraPrice = e == extras.end() ? 0 : e->second;
    }
}

// The users' names, once: a row prints its user's "First Last".
void loadUsers(DigestRequest& r) {
    if (!r.users.empty()) return;
    r.usersRanked = false;
    if (dbQuery(sqlf("SELECT UserName, User_FName, User_LName FROM ELQ_Users"), [&](const DbRow& row) {
            std::string name = row.text(2, 50) + " " + row.text(3, 50);
            DigestUser& u = r.users[row.text(1, 15)];
            u.html = htmlf("?", name);
            u.cell = sheetCell(name);
        }).failed())
        r.failed = true;
}

// The users by UserName in byte order, as the rows sort them.
void rankUsers(DigestRequest& r) {
    std::vector<std::pair<const std::string*, DigestUser*>> byName;
    byName.reserve(r.users.size());
    for (auto& [name, user] : r.users) byName.emplace_back(&name, &user);
    std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    for (size_t i = 0; i < byName.size(); ++i) byName[i].second->rank = static_cast<uint32_t>(i);
    r.usersRanked = true;
}

// A row's place in printing order: part, date, user and position, packed
// so that comparing the words compares the values (the date's bytes as
// text, signed numbers with their sign bit flipped).
struct RowOrder {
    uint64_t part, partDate, date, userPos;
    uint32_t row;
    bool operator<(const RowOrder& o) const {
        return std::tie(part, partDate, date, userPos) < std::tie(o.part, o.partDate, o.date, o.userPos);
    }
};

uint64_t flipped(int v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }

RowOrder rowOrder(const DigestRow& t, std::string_view date, int dayPos, uint32_t index) {
    unsigned char bytes[10] = {};
    for (size_t i = 0; i < date.size() && i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(date[i]);
    uint64_t head = 0, tail = 0;
    for (size_t i = 0; i < 4; ++i) head = head << 8 | bytes[i];
    for (size_t i = 4; i < 10; ++i) tail = tail << 8 | bytes[i];
    return {flipped(t.ProjectID) << 32 | flipped(t.PhaseID), flipped(t.PartID) << 32 | head, tail << 16 | date.size(),
            static_cast<uint64_t>(t.user->rank) << 32 | flipped(dayPos), index};
}

// The time rows of a batch of projects, in printing order within each part
// (date, user, position); only the columns the page prints (the date as its
// text) and the position.
void loadRows(DigestRequest& r, const std::vector<int>& ids) {
    loadUsers(r);
    r.rows.clear();
    r.rowTexts.clear();
    if (ids.empty()) return;
    Sql filter = loaders::dateRange("a.RegDate", r.DateFrom, r.DateTo);
    if (!r.UserName.empty()) filter.append(" AND a.UserName = ?", r.UserName);
    std::vector<int> dayPos;
    DbResult rc = dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, a.PartID, CAST(TO_CHAR(a.RegDate, 'YYYY-MM-DD') AS varchar(10)),"
                 " a.UserName, a.DayPos, a.RegTime, a.Comments FROM NURV_TimeTable a WHERE a.ProjectID IN (?)?",
                 sqlJoinNumbers(ids), filter),
            [&](const DbRow& row) {
                if (r.rows.empty()) {
                    r.rows.reserve(row.resultRows());
                    dayPos.reserve(row.resultRows());
                }
                DigestRow& t = r.rows.emplace_back();
                t.ProjectID = row.integer(1);
                t.PhaseID = row.integer(2);
                t.PartID = row.integer(3);
                const std::string_view date = row.view(4, 10), user = row.view(5, 15), comments = row.view(8, 255);
                t.dateAt = static_cast<uint32_t>(r.rowTexts.size());
                t.dateSize = static_cast<uint16_t>(date.size());
                r.rowTexts += date;
                t.commentsAt = static_cast<uint32_t>(r.rowTexts.size());
                t.commentsSize = static_cast<uint16_t>(comments.size());
                r.rowTexts += comments;
                dayPos.push_back(row.integer(6));
                t.RegTime = row.integer(7);
                auto u = r.users.find(user);
                if (u == r.users.end()) {
                    u = r.users.emplace(std::string(user), DigestUser{htmlf(" "), " "}).first;
                    r.usersRanked = false;
                }
                t.user = &u->second;
            });
    if (rc.failed()) r.failed = true;
    if (!r.usersRanked) rankUsers(r);
    std::vector<RowOrder> order(r.rows.size());
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const DigestRow& t = r.rows[i];
        order[i] = rowOrder(t, std::string_view(r.rowTexts).substr(t.dateAt, t.dateSize), dayPos[i],
                            static_cast<uint32_t>(i));
    }
    std::sort(order.begin(), order.end());
    std::vector<DigestRow> sorted;
    sorted.reserve(order.size());
    for (const RowOrder& o : order) sorted.push_back(r.rows[o.row]);
    r.rows = std::move(sorted);
}

// The chosen time of the parts of a batch: the sums of its rows, which the
// chosen user and period select as they select the chosen time.
void chosenFromRows(DigestRequest& r) {
    auto keyOf = [](const DigestPart* p) { return PartKey{p->ProjectID, p->PhaseID, p->PartID}; };
    for (size_t i = 0; i < r.rows.size();) {
        const PartKey key{r.rows[i].ProjectID, r.rows[i].PhaseID, r.rows[i].PartID};
        int minutes = 0;
        for (; i < r.rows.size() && PartKey{r.rows[i].ProjectID, r.rows[i].PhaseID, r.rows[i].PartID} == key; ++i)
            minutes += r.rows[i].RegTime;
        auto it = std::lower_bound(r.partsByKey.begin(), r.partsByKey.end(), key,
                                   [&](const DigestPart* p, const PartKey& k) { return keyOf(p) < k; });
        if (it != r.partsByKey.end() && keyOf(*it) == key) (*it)->chosenTime = minutes;
    }
}

// Writes text to the export file as it is.
void exportRaw(std::string_view text) {
    if (FileWriter* f = exportFile()) f->write(text);
}

// A time as the page prints it and as the file's cell after a TAB, made
// once per value.
const std::pair<Html, std::string>& timeTexts(DigestRequest& r, int minutes) {
    auto [it, added] = r.times.try_emplace(minutes);
    if (added) it->second = {htmlf("?", pageTime(minutes)), "\t" + hours(minutes)};
    return it->second;
}

void printProject(DigestRequest& r, const ProjectInfo& p) {
    r.project = &p;
    r.projectSum = 0;
    fillSubTemplate(r, "report_project_ex.htm", r.pageTable);
    r.project = nullptr;
}

// A sub-template's pieces: the markers the template's own printers print,
// and any other marker one the filler itself knows (or nothing).
std::vector<RowPiece> templatePieces(std::string_view text,
                                     std::initializer_list<std::pair<std::string_view, RowPiece::Kind>> own) {
    std::vector<RowPiece> pieces;
    for (const TemplatePiece& piece : splitTemplateText(text)) {
        RowPiece::Kind kind = piece.marker ? RowPiece::Shared : RowPiece::Text;
        for (const auto& [name, printed] : own)
            if (piece.marker && piece.name == name) {
                kind = printed;
                break;
            }
        // A plain run is the template's own markup.
        pieces.push_back({kind, piece, kind == RowPiece::Text ? trustedHtml(piece.text) : Html()});
    }
    return pieces;
}

// The page's and the file's lines built so far, written at once.
void flushLines(DigestRequest& r) {
    if (!r.pageLines.empty()) outHtml(r.pageLines);
    if (!r.fileLines.empty()) exportRaw(r.fileLines);
    r.pageLines = Html();
    r.fileLines.clear();
}

// Builds the pieces for a part and its time rows (t null: the part's line).
void buildPieces(DigestRequest& r, const std::vector<RowPiece>& pieces, const DigestRow* t) {
    Html& page = r.pageLines;
    std::string& file = r.fileLines;
    for (const RowPiece& piece : pieces) {
        switch (piece.kind) {
            case RowPiece::Text: page += piece.markup; break;
            case RowPiece::Shared:
                flushLines(r);
                printSharedMarker(piece.piece.name, piece.piece.arg);
                break;
            case RowPiece::PartName:
                page.append("?", r.part->name);
                file += '\n';
                appendSheetCell(file, r.part->name);
                break;
            case RowPiece::PartTime:
                if (r.UsedTime == 1) page += timeTexts(r, r.partSum).first;
                break;
            case RowPiece::Date: {
                const std::string_view date = std::string_view(r.rowTexts).substr(t->dateAt, t->dateSize);
                page.append("?", date);
                file += '\n';
                file += date;
                break;
            }
            case RowPiece::User:
                page += t->user->html;
                file += '\t';
                file += t->user->cell;
                break;
            case RowPiece::Comment: {
                const std::string_view comments = std::string_view(r.rowTexts).substr(t->commentsAt, t->commentsSize);
                page.append("?", comments);
                file += '\t';
                appendSheetCell(file, comments);
                break;
            }
            case RowPiece::Time: {
                const auto& [pageTime, cell] = timeTexts(r, t->RegTime);
                page += pageTime;
                file += cell;
                break;
            }
        }
    }
}
}  // namespace

// The projects are loaded once and printed in the order of the posted keys;
// each key prints the projects it names by ProjectID. With ActivityTime the
// time rows are read per batch of printed projects (see kRowBatch).
// A selection that names no project the user may see prints the no-project
// line.
void printProjects(DigestRequest& r) {
    if (r.UsersChoice < 0 || r.UsersChoice > 3) return;
    if (r.UsersChoice == 2 || r.UsersChoice == 3) r.ProjectID = 0;
    std::vector<ProjectInfo> all;
    if (loadProjects(r, all).failed()) return printReadFailure();
    if (all.empty()) {
        printNoProject(3);
        return;
    }
    std::vector<int> ids;
    ids.reserve(all.size());
    for (const ProjectInfo& p : all) ids.push_back(p.ProjectID);
    loadPhases(r, ids);
    loadParts(r, ids);
    loadFigures(r, all, ids);
    // A report without some of its figures or rows would be wrong: its error instead.
    if (r.failed) printRefusal();
    std::multimap<std::string, const ProjectInfo*> byKey;  // each key's projects by ProjectID
    for (const ProjectInfo& p : all) byKey.emplace(keyOf(r, p), &p);
    std::vector<const ProjectInfo*> order;  // the projects as printed
    for (const std::string& key : r.posted) {
        if (key.empty()) continue;
        auto [first, last] = byKey.equal_range(key);
        for (auto it = first; it != last; ++it) order.push_back(it->second);
    }
    if (order.empty() && !r.failed) printNoProject(3);
    const size_t batch = r.ActivityTime ? rowBatch() : order.size();
    for (size_t from = 0; !r.failed && from < order.size(); from += batch) {
        const size_t to = std::min(order.size(), from + batch);
        if (r.ActivityTime) {
            std::vector<int> batchIds;
            for (size_t i = from; i < to; ++i) batchIds.push_back(order[i]->ProjectID);
            std::sort(batchIds.begin(), batchIds.end());
            batchIds.erase(std::unique(batchIds.begin(), batchIds.end()), batchIds.end());
            loadRows(r, batchIds);
            if (r.failed) {
                printRefusal();
                break;
            }
            if (r.chosenFromRows) chosenFromRows(r);
        }
        for (size_t i = from; i < to; ++i) printProject(r, *order[i]);
        std::vector<DigestRow>().swap(r.rows);  // released before the next batch is read
        std::string().swap(r.rowTexts);
    }
    r.phases.clear();
    r.parts.clear();
    r.projectTotals.clear();
    r.phaseNames.clear();
    r.partNames.clear();
    r.users.clear();
    r.times.clear();
    r.partsByKey.clear();
}

void printPhases(DigestRequest& r) {
    if (!r.project) return;
    const int projectId = r.project->ProjectID;
    const std::string* text = subTemplate(r, "report_project_phase.htm");
    if (!text) return;
    if (r.phaseTable.empty()) r.phaseTable = phaseMarkers(r);
    const MarkerTable& t = r.phaseTable;
    auto first = std::lower_bound(r.phases.begin(), r.phases.end(), projectId,
                                  [](const DigestPhase& p, int id) { return p.ProjectID < id; });
    for (auto it = first; it != r.phases.end() && it->ProjectID == projectId; ++it) {
        r.phase = &*it;
        r.phaseSum = 0;
        fillTemplateText(*text, t);
    }
    r.phase = nullptr;
}

void printParts(DigestRequest& r) {
    if (!r.phase) return;
    const std::pair<int, int> phaseKey{r.phase->ProjectID, r.phase->PhaseID};
    const std::string* partText = subTemplate(r, "report_project_parts.htm");
    if (!partText) return;
    if (!r.partPiecesRead) {
        r.partPieces = templatePieces(*partText, {{"PartName", RowPiece::PartName}, {"PartTime", RowPiece::PartTime}});
        r.partPiecesRead = true;
    }
    auto partFirst = std::lower_bound(r.parts.begin(), r.parts.end(), phaseKey, [](const DigestPart& p, const auto& k) {
        return std::pair<int, int>{p.ProjectID, p.PhaseID} < k;
    });
    for (auto part = partFirst; part != r.parts.end() && part->ProjectID == phaseKey.first &&
                                part->PhaseID == phaseKey.second;
         ++part) {
        r.part = &*part;
        const PartKey key{part->ProjectID, part->PhaseID, part->PartID};
        r.partSum = part->chosenTime;
        r.phaseSum += r.partSum;
        r.projectSum += r.partSum;
        buildPieces(r, r.partPieces, nullptr);
        if (r.ActivityTime) {
            flushLines(r);  // a missing template's line follows the part's
            const std::string* rowText = subTemplate(r, "report_project_parts_ex.htm");
            if (!rowText) continue;
            if (!r.rowPiecesRead) {
                r.rowPieces = templatePieces(*rowText, {{"Datum", RowPiece::Date},
                                                        {"User", RowPiece::User},
                                                        {"Comment", RowPiece::Comment},
                                                        {"Time", RowPiece::Time}});
                r.rowPiecesRead = true;
            }
            auto rowKey = [](const DigestRow& t) { return PartKey{t.ProjectID, t.PhaseID, t.PartID}; };
            auto first = std::lower_bound(r.rows.begin(), r.rows.end(), key,
                                          [&](const DigestRow& t, const PartKey& k) { return rowKey(t) < k; });
            for (auto it = first; it != r.rows.end() && rowKey(*it) == key; ++it) buildPieces(r, r.rowPieces, &*it);
        }
        flushLines(r);
    }
    r.part = nullptr;
}
