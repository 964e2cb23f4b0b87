// Serving a program from its action table (see Actions.h).
#include "Actions.h"

#include <climits>
#include <cstdlib>
#include <utility>

#include "Cgi.h"
#include "DbOutage.h"
#include "FormRead.h"
#include "Output.h"
#include "OutputRaw.h"
#include "ProgramFlow.h"
#include "RequestScope.h"
#include "Rights.h"
#include "RowStamp.h"
#include "Session.h"

namespace {

// The tables and rows of the request being served.
struct Serving {
    std::vector<std::pair<const ActionTable*, const Action*>> rows;
};
Serving& serving() { return requestLocal<Serving>(); }

// The project the request names, or 0 when it names none or a malformed one.
int namedProject(const ActionTable& table) {
    FormCheck check;
    std::optional<int> id = check.integer(table.projectField, 1, INT_MAX, Need::Optional);
    return check.ok() && id ? *id : 0;
}

bool servingProtocol() { return currentAnswer() == Answer::Protocol; }

// A refused row draws its own refusal; any other refused or unknown request
// the first table's that has one, else the runtime's of its answer kind.
void drawRefusal(bool unknown) {
    RequestBody draw = nullptr;
    if (!unknown)
        for (const auto& [table, action] : serving().rows)
            if (action && action->refusal) {
                draw = action->refusal;
                break;
            }
    if (!draw)
        for (const auto& [table, action] : serving().rows)
            if (table->refusal) {
                draw = table->refusal;
                break;
            }
    if (draw) draw();
    else if (servingProtocol()) printRefusalLines();
    else printRefusalPage();
}

// The table as the flow's declaration of reads and writes.
RequestKinds requestKindsOf(const ActionTable& table) {
    if (table.field.empty()) {
        const bool reads = !table.actions.empty() && table.actions.front().access == AccessKind::Read;
        return reads ? readOnlyRequests() : RequestKinds{};
    }
    RequestField field{table.field, {}, {}};
    for (const Action& a : table.actions) (a.access == AccessKind::Read ? field.reads : field.writes).push_back(a.value);
    return RequestKinds{{field}};
}

bool permitServing() {
    const Serving& s = serving();
    if (s.rows.empty()) return false;
    for (const auto& [table, action] : s.rows)
        if (!action || !mayRun(*table, *action)) return false;
    return true;
}

// A save from a form with a loader is merged with what is stored now
// before its handler runs. False when the row could not be read (answered).
bool mergeSave(const ActionTable& table, const Action& action) {
    if (action.access != AccessKind::Write || action.stamp.kind != StampKind::Row) return true;
    if (!action.stamp.loader) {
        // A line protocol compares its stamps itself.
        if (answerOf(table, action) == Answer::Page) refuseUnstampedSave(action.stamp.text);
        return true;
    }
    StampedForm now;
    DbResult loaded = action.stamp.loader(now);
    if (loaded.failed()) {
        if (servingProtocol()) printRefusalLines();
        else printRefusalDocument();
        return false;
    }
    if (loaded.done()) (void)mergeStampedSave(now, action.stamp.text);
    return true;
}

int runServing() {
    int result = 0;
    for (const auto& [table, action] : serving().rows) {
        if (answeredBadRequest()) break;
        if (!action) continue;
        if (!mergeSave(*table, *action)) return 0;
        if (action->handler) result = action->handler();
    }
    return result;
}

void listTable(const ActionTable& table) {
    if (table.field.empty() && !table.actions.empty() && table.actions.front().access == AccessKind::Read)
        outWrite("all-read\n");
    for (const Action& a : table.actions) {
        std::string_view who = whoName(a.who);
        std::string line = strPrintf("%s|%.*s|%.*s|%.*s|%.*s", a.access == AccessKind::Read ? "read" : "write",
                                     int(table.field.size()), table.field.data(), int(a.value.size()),
                                     a.value.data(), int(who.size()), who.data(), int(table.projectField.size()),
                                     table.projectField.data());
        if (a.access == AccessKind::Write) line += "|" + stampText(a.stamp);
        outRaw(line + "\n");
    }
}

}  // namespace

std::string stampText(const Stamp& stamp) {
    switch (stamp.kind) {
        case StampKind::Row: return "stamp:" + std::string(stamp.text);
        case StampKind::InsertOnly: return "insert";
        case StampKind::NoEdit: return "noedit:" + std::string(stamp.text);
    }
    return "";
}

std::string_view whoName(Who who) {
    switch (who) {
        case Who::Administrator: return "administrator";
        case Who::Leaders: return "leaders";
        case Who::ProjectLeader: return "project-leader";
        case Who::ProjectMember: return "project-member";
        case Who::AnyUser: return "any-user";
        case Who::LeadersOrMembers: return "leaders-or-members";
    }
    return "";
}

Answer answerOf(const ActionTable& table, const Action& action) { return action.answer.value_or(table.answer); }

Answer currentAnswer() {
    const Serving& s = serving();
    if (s.rows.empty()) return Answer::Page;
    const auto& [table, action] = s.rows.front();
    return action ? answerOf(*table, *action) : table->answer;
}

const Action* currentAction(const ActionTable& table) {
    if (table.field.empty()) return table.actions.size() == 1 ? &table.actions.front() : nullptr;
    std::string value;
    for (const FormEntry& e : formEntries())
        if (e.name == table.field) {
            value = e.value;
            break;
        }
    for (const Action& a : table.actions)
        if (a.value == value) return &a;
    return nullptr;
}

bool mayRun(const ActionTable& table, const Action& action) {
    switch (action.who) {
        case Who::AnyUser: return true;
        case Who::Administrator: return isAdministrator();
        case Who::Leaders: return canLeadProjects();
        case Who::ProjectLeader: {
            if (isAdministrator()) return true;
            int project = namedProject(table);
            return project > 0 && isProjectLeaderOrAdmin(project);
        }
        case Who::LeadersOrMembers:
            if (canLeadProjects()) return true;
            [[fallthrough]];
        case Who::ProjectMember: {
            if (isAdministrator()) return true;
            int project = namedProject(table);
            return project > 0 && maySeeProject(project);
        }
    }
    return false;
}

bool refusedByRights(const ActionTable& table) {
    const Action* action = currentAction(table);
    return action && !mayRun(table, *action) &&
           (action->access == AccessKind::Read || (isPostRequest() && !isForeignOrigin()));
}

int runActions(std::string_view wordKey, const ActionTable& table, const RequestOptions& options) {
    return runActions(wordKey, std::vector<const ActionTable*>{&table}, options);
}

int runActions(std::string_view wordKey, const std::vector<const ActionTable*>& tables,
               const RequestOptions& options) {
    // The listing (the entry prints its header, the body line ends it).
    if (listingRequests())
        for (const ActionTable* table : tables) listTable(*table);
    // The body is read under the tables' limit, before any field is looked at.
    BodyLimit limit = tables.front()->bodyLimit;
    for (const ActionTable* table : tables) {
        const BodyLimit& l = table->bodyLimit;
        if (l.bytes < 0 || (limit.bytes >= 0 && l.bytes > limit.bytes)) limit.bytes = l.bytes;
        if (l.fields == 0 || (limit.fields > 0 && l.fields > limit.fields)) limit.fields = l.fields;
    }
    setRequestBodyLimit(limit);
    // A program that takes uploads reads no byte of a body before the
    // session holds: the web server streams such bodies to it, and a request
    // without a session is answered (a redirect) with its body unread.
    if (options.takesUploads && !options.cookieFromForm) {
        setBodyAfterSession();
        if (!listingRequests() && !checkSessionKey(sessionUser())) {
            answerDatabaseLoss();
            return 0;
        }
    }
    if (!readRequestBody()) return 0;
    RequestKinds kinds;
    if (tables.size() == 1) kinds = requestKindsOf(*tables.front());
    else
        for (const ActionTable* table : tables)
            for (RequestField& field : requestKindsOf(*table).fields) kinds.fields.push_back(std::move(field));
    Serving& s = serving();
    s.rows.clear();
    for (const ActionTable* table : tables) s.rows.push_back({table, currentAction(*table)});
    FlowHooks hooks;
    hooks.permit = permitServing;
    hooks.lineProtocol = servingProtocol;
    hooks.refuse = drawRefusal;
    return runRequestFlow(wordKey, kinds, runServing, options, hooks);
}
