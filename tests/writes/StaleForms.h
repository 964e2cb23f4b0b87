// The stale-save suite's cases: for every write row that a program's table
// declares stamped, the page that shows its form and the saves of several
// loads of it (tabs), posted as the page sends them with some fields set:
// - two loads change different fields (first, second): both are stored
//   (check answering bothKept); skipped for a form of one field;
// - two loads change one field differently (third, then clash): the clash
//   is refused with the row-changed reason, listing only the fields both
//   changed, and stores nothing (check answering kept); its refusal page's
//   form posted as it stands stores the clash and keeps third's other
//   changes (check answering secondKept);
// - a load saved with third's fields and its stamp left out, empty or
//   malformed is refused and stores nothing.
// A stamped row without a case fails the suite, so a new edit form is
// covered by its row.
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
    Fields first;   // fields set (or added) by the first load's save
    Fields second;  // by the second load's, other fields (empty: one field)
    // SQL answering one value: bothKept (below) after the first two saves,
    // kept after the third save and the refused clash, secondKept once the
    // clash's refusal page's form has been posted as it stands.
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
    Fields third;          // set by the third load's save: the clash's field and another
    Fields clash;          // by the fourth load's: third's field, differently
    std::string bothKept;  // check after the saves of first and second
};

// The cases, one file an area of programs.
std::vector<StaleForm> registerForms();   // StaleRegisters.cpp: customers, suppliers
std::vector<StaleForm> adminForms();      // StaleAdmin.cpp: the other administration programs
std::vector<StaleForm> planningForms();   // StalePlanning.cpp
std::vector<StaleForm> timeForms();       // StaleTime.cpp: time rows and extras
std::vector<StaleForm> otherForms();      // StaleOther.cpp: invoicing, reports, catalogue, database check

}  // namespace stale
