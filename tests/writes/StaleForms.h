// The stale-save suite's cases: for every write row that a program's table
// declares stamped, the page that shows its form and two saves. The suite
// loads the page twice (two tabs) as user, posts the form of each load as the
// page sends it with first's and then second's fields set, and expects the
// second save refused with the row-changed reason, check still answering
// kept; then it posts the refusal page's form as it stands and expects the
// typed values stored (check answering secondKept). A stamped row without a
// case fails the suite, so a new edit form is covered by its row.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {
class TestEnv;
}

namespace stale {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct StaleForm {
    std::string row;   // the row as the listing names it: "Program|Field|value"
    std::string user;  // the demo user who opens the page and saves
    std::string page;  // the page that shows the form: "Program.exe?query"
    // Which form of the page to post: one whose action names this text, or
    // "" for the form that holds the row's stamp field.
    std::string form;
    Fields first;   // fields set (or added) for the first save
    Fields second;  // fields set (or added) for the second, stale save
    // SQL answering one value: kept after the refused second save,
    // secondKept once the refusal page's form has been posted as it stands.
    std::string check;
    std::string kept;
    std::string secondKept;
    // Set up rows the case needs (run once, before the page is loaded).
    std::string setupSql;
    // For a page whose form is built by its script: makes the post from the
    // loaded page's body and the fields to set, instead of the form parser.
    std::function<std::string(const std::string& pageBody, const Fields& set)> buildPost;
    // The program a built post goes to, when not the page's own.
    std::string postTo;
    // For a protocol whose stale answer is a question, not a page: the text
    // that answer holds instead of the row-changed word, and the post that
    // answers it yes (as the page's script does), made from the answer and
    // the stale post, instead of the refusal page's form.
    std::string refusedWith;
    std::function<std::string(const std::string& answer, const std::string& stalePost)> confirmPost;
};

// The cases, one file an area of programs.
std::vector<StaleForm> registerForms();   // StaleRegisters.cpp: customers, suppliers
std::vector<StaleForm> adminForms();      // StaleAdmin.cpp: the other administration programs
std::vector<StaleForm> planningForms();   // StalePlanning.cpp
std::vector<StaleForm> timeForms();       // StaleTime.cpp: time rows and extras
std::vector<StaleForm> otherForms();      // StaleOther.cpp: invoicing, reports, catalogue, database check

}  // namespace stale
