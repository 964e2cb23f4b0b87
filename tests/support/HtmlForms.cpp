// A small reader of a page's forms: enough of HTML for our templates (tags in
// any case, attributes quoted or not), not a general parser.
#include "HtmlForms.h"

#include <cctype>
#include <map>

#include "TestSupport.h"

namespace kxtest {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Tag {
    std::string name;  // lower case, "/form" for an end tag
    std::map<std::string, std::string> attrs;  // names lower case, values decoded
    bool has(const char* a) const { return attrs.count(a) > 0; }
    std::string attr(const char* a) const {
        auto it = attrs.find(a);
        return it == attrs.end() ? std::string() : it->second;
    }
};

// Reads the tag that starts at html[pos] == '<'; pos moves past its '>'.
Tag readTag(const std::string& html, size_t& pos) {
    Tag t;
    size_t i = pos + 1;
    size_t n = html.size();
    size_t start = i;
    if (i < n && html[i] == '/') ++i;
    while (i < n && (std::isalnum(static_cast<unsigned char>(html[i])))) ++i;
    t.name = lower(html.substr(start, i - start));
    while (i < n && html[i] != '>') {
        unsigned char c = static_cast<unsigned char>(html[i]);
        if (std::isspace(c) || c == '/') {
            ++i;
            continue;
        }
        size_t a = i;
        while (i < n && html[i] != '=' && html[i] != '>' && !std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string name = lower(html.substr(a, i - a));
        while (i < n && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string value;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            if (i < n && (html[i] == '"' || html[i] == '\'')) {
                char q = html[i++];
                size_t e = html.find(q, i);
                if (e == std::string::npos) e = n;
                value = html.substr(i, e - i);
                i = e < n ? e + 1 : n;
            } else {
                size_t v = i;
                while (i < n && html[i] != '>' && !std::isspace(static_cast<unsigned char>(html[i]))) ++i;
                value = html.substr(v, i - v);
            }
        }
        if (!name.empty() && !t.attrs.count(name)) t.attrs[name] = htmlUnescape(value);
    }
    pos = i < n ? i + 1 : n;
    return t;
}

// The text up to the end tag of name (case-insensitive), pos moved past it.
std::string textUntil(const std::string& html, const std::string& lowerHtml, size_t& pos, const std::string& name) {
    size_t e = lowerHtml.find("</" + name, pos);
    if (e == std::string::npos) e = html.size();
    std::string text = html.substr(pos, e - pos);
    size_t close = html.find('>', e);
    pos = close == std::string::npos ? html.size() : close + 1;
    return text;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::string htmlUnescape(const std::string& text) {
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xA0"}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t semi = text.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        std::string ent = text.substr(i + 1, semi - i - 1);
        if (!ent.empty() && ent[0] == '#') {
            long code = -1;
            try {
                code = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X') ? std::stol(ent.substr(2), nullptr, 16)
                                                                           : std::stol(ent.substr(1));
            } catch (...) {
            }
            if (code >= 0 && code < 256) {
                out += static_cast<char>(code);
                i = semi;
                continue;
            }
        } else if (auto it = named.find(ent); it != named.end()) {
            out += it->second;
            i = semi;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<HtmlForm> parseForms(const std::string& html) {
    std::vector<HtmlForm> forms;
    const std::string lowerHtml = lower(html);
    HtmlForm* form = nullptr;
    size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string::npos) {
        if (html.compare(pos, 4, "<!--") == 0) {
            size_t e = html.find("-->", pos);
            pos = e == std::string::npos ? html.size() : e + 3;
            continue;
        }
        Tag t = readTag(html, pos);
        if (t.name == "script" || t.name == "style") {
            textUntil(html, lowerHtml, pos, t.name);
        } else if (t.name == "form") {
            form = &forms.emplace_back();
            form->name = t.attr("name");
            form->action = t.attr("action");
            form->method = lower(t.attr("method"));
        } else if (t.name == "/form") {
            form = nullptr;
        } else if (t.name == "textarea") {
            std::string text = textUntil(html, lowerHtml, pos, "textarea");
            if (text.starts_with("\r\n")) text.erase(0, 2);
            else if (text.starts_with("\n")) text.erase(0, 1);
            if (form && t.has("name") && !t.has("disabled")) form->fields.emplace_back(t.attr("name"), htmlUnescape(text));
        } else if (t.name == "select") {
            std::string inner = textUntil(html, lowerHtml, pos, "select");
            const std::string lowerInner = lower(inner);
            std::vector<std::pair<std::string, bool>> options;  // value, selected
            size_t p = 0;
            while ((p = lowerInner.find("<option", p)) != std::string::npos) {
                Tag o = readTag(inner, p);
                size_t end = lowerInner.find('<', p);
                if (end == std::string::npos) end = inner.size();
                std::string value = o.has("value") ? o.attr("value") : trim(htmlUnescape(inner.substr(p, end - p)));
                if (!o.has("disabled")) options.emplace_back(value, o.has("selected"));
            }
            if (!form || !t.has("name") || t.has("disabled")) continue;
            bool any = false;
            for (const auto& [value, selected] : options)
                if (selected && (t.has("multiple") || !any)) {
                    form->fields.emplace_back(t.attr("name"), value);
                    any = true;
                }
            if (!any && !t.has("multiple") && !options.empty()) form->fields.emplace_back(t.attr("name"), options[0].first);
        } else if ((t.name == "input" || t.name == "button") && form && t.has("name") && !t.has("disabled")) {
            std::string type = lower(t.attr("type"));
            if (t.name == "button" && type.empty()) type = "submit";
            if (type == "submit" || type == "image") form->buttons.emplace_back(t.attr("name"), t.attr("value"));
            else if (type == "button" || type == "reset") continue;
            else if (type == "checkbox" || type == "radio") {
                if (t.has("checked")) form->fields.emplace_back(t.attr("name"), t.has("value") ? t.attr("value") : "on");
            } else if (type == "file") form->fields.emplace_back(t.attr("name"), "");
            else form->fields.emplace_back(t.attr("name"), t.attr("value"));
        }
    }
    return forms;
}

bool HtmlForm::has(const std::string& name) const {
    for (const auto& f : fields)
        if (f.first == name) return true;
    return false;
}

bool HtmlForm::hasPrefix(const std::string& prefix) const {
    for (const auto& f : fields)
        if (f.first.starts_with(prefix)) return true;
    return false;
}

void HtmlForm::set(const std::string& name, const std::string& value) {
    for (auto& f : fields)
        if (f.first == name) {
            f.second = value;
            return;
        }
    fields.emplace_back(name, value);
}

std::string HtmlForm::body() const { return formBody(fields); }

std::vector<std::pair<std::string, std::string>> stampFields(const std::string& html) {
    for (const HtmlForm& f : parseForms(html)) {
        if (!f.has("RowStamp")) continue;
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [name, value] : f.fields)
            if (name == "RowStamp" || name == "RowStampBase") out.push_back({name, value});
        return out;
    }
    return {};
}

std::string tagAttribute(const std::string& html, const std::string& marker, const std::string& name) {
    size_t at = html.find(marker);
    if (at == std::string::npos) return "";
    size_t start = html.rfind('<', at);
    if (start == std::string::npos) return "";
    return readTag(html, start).attr(lower(name).c_str());
}

}  // namespace kxtest
