// A program's action table: the one place that names its requests. Each row
// gives the value of the request's field, whether it reads or writes, who
// may run it, and its handler. The common flow serves the program from it:
// a value in no row is answered 400 with the program's error, a write that
// does not come by POST from this site 403, a request the user's rights do
// not allow 403, and only then does the row's handler run.
//
//   const ActionTable kActions{"Action", {
//       {"", Access::Read, Who::AnyUser, printList},
//       {"saveItem", Writes::stamped(), Who::ProjectLeader, saveItem},
//   }};
//   int main(int argc, char** argv) {
//       return runCgi(argc, argv, [] { return runActions("KX_Info", kActions); });
//   }
#pragma once
#include <array>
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

struct Stamp {
    StampKind kind;
    // Row: the posted field holding the stamp (for forms of several rows,
    // the prefix of their fields); NoEdit: why no stamp is needed.
    std::string_view text;
};

// The stamp as the table's listing names it: "stamp:<field>", "insert" or
// "noedit:<why>".
std::string stampText(const Stamp& stamp);

// The second column of a write row:
//   {"saveItem", Writes::stamped(), Who::Leaders, saveItem},
//   {"addItem", Writes::insertsOnly(), Who::Leaders, addItem},
//   {"runRepair", Writes::noEdit("repairs what the check found"), Who::Administrator, repair},
struct Writes {
    Stamp stamp;
    static constexpr Writes stamped(std::string_view field = "RowStamp") { return {{StampKind::Row, field}}; }
    static constexpr Writes insertsOnly() { return {{StampKind::InsertOnly, {}}}; }
    static constexpr Writes noEdit(std::string_view why) { return {{StampKind::NoEdit, why}}; }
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

struct Action {
    // Every row names its rights, and every write row its stamp.
    Action(std::string_view value, Access::ReadTag, Who who, RequestBody handler)
        : value(value), access(AccessKind::Read), stamp{StampKind::NoEdit, {}}, who(who), handler(handler) {}
    Action(std::string_view value, Writes writes, Who who, RequestBody handler)
        : value(value), access(AccessKind::Write), stamp(writes.stamp), who(who), handler(handler) {}
    std::string_view value;
    AccessKind access;
    Stamp stamp;
    Who who;
    RequestBody handler;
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
// The table also says how large a body the program takes: forms of at most
// 256 KB and 10,000 fields by default; a program that takes uploads names
// BodyLimit::uploads() (the configured request size):
//   const ActionTable kActions{"Action", {...}, BodyLimit::uploads()};
struct ActionTable {
    ActionTable(std::string_view field, std::vector<Action> actions, std::string_view projectField = "ProjectID")
        : field(field), actions(std::move(actions)), projectField(projectField) {}
    ActionTable(std::string_view field, std::vector<Action> actions, BodyLimit bodyLimit,
                std::string_view projectField = "ProjectID")
        : field(field), actions(std::move(actions)), projectField(projectField), bodyLimit(bodyLimit) {}
    std::string_view field;
    std::vector<Action> actions;
    std::string_view projectField;
    BodyLimit bodyLimit = BodyLimit::forms();
};

// The table as the flow's declaration of reads and writes.
RequestKinds requestKindsOf(const ActionTable& table);

// The row of the current request (the field's first value, "" when absent),
// or null.
const Action* currentAction(const ActionTable& table);

// Whether the logged-in user may run the row now.
bool mayRun(const ActionTable& table, const Action& action);

// True when the request names a row and came the way the row allows (a read
// any way, a write by POST from this site), so that only the user's rights
// refused it: a program's refusal may then show its own page.
bool refusedByRights(const ActionTable& table);

// Serves the request from the table (see above). With KX_LIST_REQUESTS set
// the program prints its table ("read|Field|value|who|projectField" or
// "write|Field|value|who|projectField|stamp", stamp being "stamp:<field>",
// "insert" or "noedit:<why>") instead and serves nothing.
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
