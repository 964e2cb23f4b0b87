// Shared steps of the register tests: one demo database per test suite.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace registerstest {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline const std::string kRefused = "The operation failed. Nothing was changed";
inline const std::string kNotFound = "The item was not found. Nothing was changed.";
// Windows-1252 names, as the pages send them.
inline const std::string kAgren = "\xC5gren & S\xF6ner Bygg AB", kGoteborg = "G\xF6teborg";

// Two texts with a NUL byte between them.
inline std::string withNul(const std::string& a, const std::string& b) { return a + std::string(1, '\0') + b; }

// The first row of a query, whole (columns joined by '|'), or "".
inline std::string row(const kxtest::TestEnv& env, const std::string& query) {
    std::vector<std::string> rows = env.rows(query);
    return rows.empty() ? std::string() : rows[0];
}

// One digest of every row of the tables: equal digests, nothing changed.
inline std::string digest(const kxtest::TestEnv& env, const std::vector<std::string>& tables) {
    std::string out;
    for (const std::string& t : tables)
        out += env.value("SELECT md5(COALESCE(string_agg(t::text, '|' ORDER BY t::text), '')) FROM " + t + " t") + ";";
    return out;
}

inline Fields with(Fields f, const std::string& name, const std::string& v) {
    for (auto& [k, val] : f)
        if (k == name) {
            val = v;
            return f;
        }
    f.emplace_back(name, v);
    return f;
}

inline Fields without(Fields f, const std::string& name) {
    std::erase_if(f, [&](const auto& field) { return field.first == name; });
    return f;
}

// The fields a browser posts from the form named name of body: its inputs
// (not buttons nor disabled ones) and each select's chosen option.
inline Fields formFields(const std::string& body, const std::string& name) {
    size_t start = body.find("<form name=\"" + name + "\"");
    size_t end = body.find("</form>", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string form = body.substr(start, end - start);
    auto unquote = [](std::string v) {
        static const std::pair<const char*, const char*> entities[] = {
            {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
        for (const auto& [e, c] : entities)
            for (size_t at = v.find(e); at != std::string::npos; at = v.find(e, at + 1)) v.replace(at, strlen(e), c);
        return v;
    };
    auto attr = [](const std::string& tag, const std::string& a) {
        std::smatch m;
        if (std::regex_search(tag, m, std::regex("\\s" + a + "=\"([^\"]*)\""))) return m[1].str();
        return std::string();
    };
    Fields out;
    static const std::regex tags("<input[^>]*>|<select[^>]*>[\\s\\S]*?</select>");
    for (std::sregex_iterator i(form.begin(), form.end(), tags), e; i != e; ++i) {
        const std::string tag = i->str();
        const std::string head = tag.substr(0, tag.find('>'));
        if (head.find(" disabled") != std::string::npos || attr(head, "name").empty()) continue;
        const std::string type = attr(head, "type");
        if (type == "button" || type == "submit") continue;
        if (tag.rfind("<select", 0) == 0) {
            std::smatch m;
            if (std::regex_search(tag, m, std::regex("<option value=\"([^\"]*)\"[^>]*selected")))
                out.emplace_back(attr(head, "name"), unquote(m[1].str()));
        } else {
            out.emplace_back(attr(head, "name"), unquote(attr(head, "value")));
        }
    }
    return out;
}

inline const std::string kRowChanged = "This item was changed by someone else after you opened it.";

}  // namespace registerstest
