// A client of the report builder's data protocol, posting as the report
// builder does (the session cookie in the form field Cookie, no cookie
// header), that splits answers into lines, list blocks and fields.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "DataBrowser.h"
#include "TestSupport.h"

namespace kxtest {

// A column's number in the browser's requests: its table, then 64 per column.
constexpr int col(int table, int column) { return table + 64 * column; }

using Fields = std::vector<std::pair<std::string, std::string>>;

// One list block: "$new$", the list number, the chosen value, then id/text pairs
// (the first is "-1"/"Alla").
struct ListBlock {
    std::string number, chosen;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> ids() const;  // without the "-1" entry
};

struct BrowserAnswer {
    CgiResult result;
    std::vector<std::string> lines;
    // The list blocks of a Code 1 or 2 answer.
    std::vector<ListBlock> blocks() const;
    // The lines between the first "$new$" and "$end$".
    std::vector<std::string> rows() const;
    // The text of the first "$error$" block ("" when none).
    std::string error() const;
};

// Splits a line at TABs.
std::vector<std::string> splitFields(const std::string& line);

class BrowserClient {
public:
    BrowserClient(const TestEnv& env, std::string cookie) : env_(env), cookie_(std::move(cookie)) {}
    BrowserAnswer request(browser::BrowseCode code, const Fields& fields = {}) const;
    // kReportRows (or kHeader) with these column codes.
    BrowserAnswer columns(browser::BrowseCode code, const std::vector<int>& cols, const Fields& fields = {}) const;
    // Any request as it stands, its Code among the fields.
    BrowserAnswer send(const Fields& fields) const;

private:
    const TestEnv& env_;
    std::string cookie_;
};

}  // namespace kxtest
