// The small project the structure tests work on, and the requests they send.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlannerClient.h"
#include "TestSupport.h"

namespace kxtest {

// The start of a refusal.
inline const std::string kRefused = "The operation failed";

// Project 900 "Office move" (lead; mia, ola), March 2026, descriptions in SE:
//   phase 101 Design (lead):  part 201 (mia; mia, lead), part 202 (lead; mia)
//   phase 102 Build (ola):    part 203 (ola; ola, mia)
//   phase 105 Test, removed:  part 206 removed (ola)
// Project 901 (pl2) uses lead's own part 205. Catalogue: 103 is lead's own
// phase, 104 a removed phase; 204 and 205 are lead's own parts of phase 101.
// The fields a page's form posts as it stands (hidden and text inputs,
// checked radios and boxes, text areas, chosen options): the first form
// whose action names action, or the page's first form when action is empty.
Fields formFields(const std::string& page, const std::string& action = "");
// fields with the given ones set (added when absent; a name starting with
// "+" adds one more value of a field sent many times).
Fields withFields(Fields fields, const Fields& set);

class StructureTest : public ::testing::Test {
protected:
    StructureTest();

    std::string value(const std::string& query) const { return env.value(query); }
    // The first row of a query, its columns joined with '|'.
    std::string line(const std::string& query) const;
    // Rows of a query joined with line feeds.
    std::string rows(const std::string& query) const;
    // The plan, assignments, members, phases and parts of project 900.
    std::string projectState() const;

    CgiResult post(const std::string& program, const Fields& fields, const std::string& user);
    CgiResult get(const std::string& program, const std::string& query, const std::string& user);
    // fields with the stamp and base of the page program shows for query, as
    // user loads it now: a save made from that page.
    Fields fromPage(const std::string& program, const std::string& query, Fields fields, const std::string& user);
    std::string cookie(const std::string& user);
    PlannerClient planner(const std::string& user);

    TestEnv env;
};

}  // namespace kxtest
