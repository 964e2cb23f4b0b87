// A program's action table: the one place that names its requests. Each row
// gives the value of the request's field, whether it reads or writes (and
// how a write keeps a stale page from undoing a change), who may run it, its
// handler and, where it differs from the table's, what it answers. The
// common flow serves the program from it: a value in no row is answered 400
// with the program's error, a write that does not come by POST from this
// site 403, a request the user's rights do not allow 403. A refused or
// unknown request never reaches a handler: the refused row's own refusal
// draws its answer, else the table's, else the runtime's, under the header
// of its answer kind.
//
//   const ActionTable kActions{"Action", {
//       {"", Access::Read, Who::AnyUser, printList},
//       {"saveItem", Writes::stamped(), Who::Administrator, saveItem, Refusal{printItemRefused}},
//       {"itemLines", Access::Read, Who::AnyUser, sendItemLines, Answer::Protocol},
//   }, Refusal{printListRefused}};
//   int main(int argc, char** argv) {
//       return runCgi(argc, argv, [] { return runActions("KX_Items", kActions); });
//   }
//
// Here a refused save (by rights, by GET or from another site) shows the
// item's page with the refusal, drawn by printItemRefused from the page's
// read-only printing; an unknown request printListRefused's page. itemLines answers the line
// protocol: refused, it gets the protocol's header and error lines.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cgi.h"
#include "Program.h"

// What a row does: only read, or write.
enum class AccessKind { Read, Write };

// How a write keeps a page loaded before another change from undoing that
// change. Every write row says which: there is no write row without it.
enum class StampKind {
    Row,         // the form carries the stamps of the rows it shows (field)
    InsertOnly,  // the write only adds rows; a second submit adds none
    NoEdit,      // the write sets no typed value of an existing row (why)
};

struct StampedForm;
class DbResult;
// Loads the row that a save names (its keys read from the request, as the
// form sends them) as its edit form shows it now: its stamp and the values
// of what the user may change. Done, NoRow (no such row: a new one, or one
// deleted meanwhile) or Failed.
using FormLoader = DbResult (*)(StampedForm& now);

struct Stamp {
    StampKind kind;
    // Row: the posted field holding the stamp; NoEdit: why no stamp is needed.
    std::string_view text;
    // Row: the form's loader. With it the runtime merges a save made from an
    // older load before the handler runs (mergeStampedSave in RowStamp.h):
    // the handler then saves what its user changed and keeps what others
    // changed, or its claim fails as Changed on a conflict. Without it (a
    // line protocol) the handler compares the stamps itself.
    FormLoader loader = nullptr;
};

// The stamp as the table's listing names it: "stamp:<field>", "insert" or
// "noedit:<why>".
std::string stampText(const Stamp& stamp);

// The second column of a write row:
//   {"saveItem", Writes::stamped("RowStamp", loadItemForm), Who::Leaders, saveItem},
//   {"addItem", Writes::insertsOnly(), Who::Leaders, addItem},
//   {"runRepair", Writes::noEdit("repairs what the check found"), Who::Administrator, repair},
struct Writes {
    Stamp stamp;
    static constexpr Writes stamped(std::string_view field = "RowStamp", FormLoader loader = nullptr) {
        return {{StampKind::Row, field, loader}};
    }
    static constexpr Writes stamped(FormLoader loader) { return {{StampKind::Row, "RowStamp", loader}}; }
    static constexpr Writes insertsOnly() { return {{StampKind::InsertOnly, {}, nullptr}}; }
    static constexpr Writes noEdit(std::string_view why) { return {{StampKind::NoEdit, why, nullptr}}; }
};

// The second column of a read row: {"", Access::Read, Who::AnyUser, printList}.
// (A write row names its stamp through Writes instead.)
struct Access {
    struct ReadTag {};
    static constexpr ReadTag Read{};
};

// Who may run an action. The project roles read the project the request
// names (the table's project field, a whole number); without one, or with a
// malformed one, only the administrator passes.
enum class Who {
    Administrator,  // User_Role 1
    Leaders,        // User_Role 1 or 2
    ProjectLeader,  // the administrator or the leader of the named project
    ProjectMember,  // the above, or a member of the named project
    AnyUser,        // every logged-in user
    LeadersOrMembers,  // User_Role 1 or 2, or a member of the named project
};

std::string_view whoName(Who who);

// What a request answers: a page (text/html) or the line protocol (plain
// text lines between "$new$" and "$end$"). A refusal and the outage answer
// take the header and form of it.
enum class Answer { Page, Protocol };

// The page function that draws a refusal: it prints the refusal's body only
// (the flow has printed the status and the header of the answer kind) and
// reads what it shows, never writes.
struct Refusal {
    RequestBody draw = nullptr;
};

struct Action {
    // Every row names its rights, and every write row its stamp. After the
    // handler a row may name its answer kind (the table's otherwise) and its
    // own refusal, in either order.
    template <class... Extras>
    Action(std::string_view value, Access::ReadTag, Who who, RequestBody handler, Extras... extras)
        : value(value), access(AccessKind::Read), stamp{StampKind::NoEdit, {}, nullptr}, who(who), handler(handler) {
        (take(extras), ...);
    }
    template <class... Extras>
    Action(std::string_view value, Writes writes, Who who, RequestBody handler, Extras... extras)
        : value(value), access(AccessKind::Write), stamp(writes.stamp), who(who), handler(handler) {
        (take(extras), ...);
    }
    std::string_view value;
    AccessKind access;
    Stamp stamp;
    Who who;
    RequestBody handler;
    // Unset: the table's answer kind.
    std::optional<Answer> answer;
    // Drawn when this row is refused (by rights, method or origin); null:
    // the table's.
    RequestBody refusal = nullptr;

private:
    void take(Answer kind) { answer = kind; }
    void take(Refusal r) { refusal = r.draw; }
};

// The field value of a request the program numbers (0 to 99), so that a
// table of numbered requests takes them from the program's enum:
//   {codeText(kPlanSave), Writes::stamped(), Who::ProjectLeader, planSave},
inline constexpr std::array<char, 10 + 90 * 2> kCodeDigits = [] {
    std::array<char, 10 + 90 * 2> d{};
    for (int i = 0; i < 10; ++i) d[static_cast<size_t>(i)] = static_cast<char>('0' + i);
    for (int i = 10; i < 100; ++i) {
        d[static_cast<size_t>(10 + (i - 10) * 2)] = static_cast<char>('0' + i / 10);
        d[static_cast<size_t>(11 + (i - 10) * 2)] = static_cast<char>('0' + i % 10);
    }
    return d;
}();
// Evaluated while compiling: a code outside 0 to 99 does not compile.
consteval std::string_view codeText(int code) {
    if (code < 0 || code > 99) throw "codeText: a request code is a number from 0 to 99";
    if (code < 10) return {kCodeDigits.data() + code, 1};
    return {kCodeDigits.data() + 10 + (code - 10) * 2, 2};
}

// A program that serves one request whatever its fields (a page, a chart)
// has a table with no field ("") and one row.
//
// After its rows a table may name, in any order:
// - its refusal, Refusal{draw}: the answer to every refused or unknown
//   request whose row draws none (by default the runtime's refusal page, or
//   its error lines for a protocol answer);
// - its answer kind, Answer::Protocol (Answer::Page by default), which rows
//   may override;
// - how large a body it takes: forms of at most 256 KB and 10,000 fields by
//   default, BodyLimit::uploads() for a program that takes uploads (the
//   configured request size);
// - the field naming the project its project rights read ("ProjectID" by
//   default):
//   const ActionTable kActions{"Action", {...}, BodyLimit::uploads(), Refusal{printRefused}};
struct ActionTable {
    template <class... Options>
    ActionTable(std::string_view field, std::vector<Action> actions, Options... options)
        : field(field), actions(std::move(actions)) {
        (take(options), ...);
    }
    std::string_view field;
    std::vector<Action> actions;
    std::string_view projectField = "ProjectID";
    BodyLimit bodyLimit = BodyLimit::forms();
    Answer answer = Answer::Page;
    RequestBody refusal = nullptr;

private:
    void take(std::string_view projectField_) { projectField = projectField_; }
    void take(const char* projectField_) { projectField = projectField_; }
    void take(BodyLimit limit) { bodyLimit = limit; }
    void take(Answer kind) { answer = kind; }
    void take(Refusal r) { refusal = r.draw; }
};

// What the row answers: its own kind, else the table's.
Answer answerOf(const ActionTable& table, const Action& action);

// What the current request answers: the kind of the row it names in the
// first table, else (an unknown request) that table's.
Answer currentAnswer();

// The row of the current request (the field's first value, "" when absent),
// or null.
const Action* currentAction(const ActionTable& table);

// Whether the logged-in user may run the row now.
bool mayRun(const ActionTable& table, const Action& action);

// True when the request names a row and came the way the row allows (a read
// any way, a write by POST from this site), so that only the user's rights
// refused it: a refusal may show the row's page then, and a bare refusal
// otherwise.
bool refusedByRights(const ActionTable& table);

// Serves the request from the table (see above). With KX_LIST_REQUESTS set
// the program prints its table ("read|Field|value|who|projectField" or
// "write|Field|value|who|projectField|stamp", stamp being "stamp:<field>",
// "insert" or "noedit:<why>") and the body it takes (the entry's "body|"
// line, see listingRequests in Cgi.h) instead and serves nothing.
int runActions(std::string_view wordKey, const ActionTable& table, const RequestOptions& options = {});

// A program whose requests two fields tell apart (each of its forms posts
// one of them) is served from one table per field. A request runs the row
// that each table's field names, in the order of the tables; it reads only
// when every one of them reads, and runs only when the user may run every
// one. A row without a handler runs nothing; the answer is the last
// handler's result. Once a handler has answered 400 (answerBadRequest) the
// rows after it do not run. The listing holds the rows of every table.
int runActions(std::string_view wordKey, const std::vector<const ActionTable*>& tables,
               const RequestOptions& options = {});
