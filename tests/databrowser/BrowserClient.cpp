// The report builder protocol client of the tests (see BrowserClient.h).
#include "BrowserClient.h"

namespace kxtest {

std::vector<std::string> ListBlock::ids() const {
    std::vector<std::string> out;
    // Starts at 1 to leave out the leading "-1" entry for all.
    for (size_t i = 1; i < entries.size(); ++i) out.push_back(entries[i].first);
    return out;
}

std::vector<ListBlock> BrowserAnswer::blocks() const {
    std::vector<ListBlock> out;
    size_t i = 0;
    while (i < lines.size()) {
        // A "$new$" needs two more lines after it, the number and the chosen value; one that comes
        // too close to the end is skipped like any other line.
        if (lines[i] != "$new$" || i + 2 >= lines.size()) {
            ++i;
            continue;
        }
        ListBlock b;
        b.number = lines[i + 1];
        b.chosen = lines[i + 2];
        i += 3;
        // Entries are read as id/text pairs until the next marker; a lone line before the end is
        // not taken as an entry.
        while (i + 1 < lines.size() && lines[i] != "$new$" && lines[i] != "$end$" && lines[i] != "$error$") {
            b.entries.emplace_back(lines[i], lines[i + 1]);
            i += 2;
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Returns nothing when no "$new$" comes, and everything after it when no "$end$" follows;
// "$error$" lines inside the frame count as rows.
std::vector<std::string> BrowserAnswer::rows() const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
        if (!in) {
            in = l == "$new$";
            continue;
        }
        if (l == "$end$") break;
        out.push_back(l);
    }
    return out;
}

std::string BrowserAnswer::error() const {
    // Also returns "" when "$error$" is the last line.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "$error$") return lines[i + 1];
    return "";
}

// N TABs always give N + 1 fields, so an empty line is one empty field and a trailing TAB adds an
// empty last field.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> f;
    size_t pos = 0;
    while (true) {
        size_t tab = line.find('\t', pos);
        f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
        if (tab == std::string::npos) break;
        pos = tab + 1;
    }
    return f;
}

BrowserAnswer BrowserClient::request(browser::BrowseCode code, const Fields& fields) const {
    // Code goes first, ahead of the caller's fields.
    Fields all = {{"Code", std::to_string(code)}};
    all.insert(all.end(), fields.begin(), fields.end());
    return send(all);
}

BrowserAnswer BrowserClient::send(const Fields& fields) const {
    Fields all = fields;
    // With an empty cookie no Cookie field is sent, which is how the tests post without a session.
    if (!cookie_.empty()) all.push_back({"Cookie", cookie_});
    CgiRequest req;
    req.method = "POST";
    req.contentType = "application/x-www-form-urlencoded";
    req.body = formBody(all);
    BrowserAnswer a;
    a.result = env_.run("KX_DataBrowser", req);
    a.lines = splitLines(a.result.body());
    return a;
}

BrowserAnswer BrowserClient::columns(browser::BrowseCode code, const std::vector<int>& cols,
                                     const Fields& fields) const {
    Fields all = fields;
    // One repeated Col field is added per column, in order, and that order sets the order of the
    // answer's columns.
    for (int c : cols) all.push_back({"Col", std::to_string(c)});
    return request(code, all);
}

}  // namespace kxtest
