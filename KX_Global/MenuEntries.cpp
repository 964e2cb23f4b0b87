// Menu pages without the entries the user may not use.
#include "MenuEntries.h"

#include <cctype>

namespace {

bool isMarkerQuote(char c) { return c == '%' || c == '"'; }

// Whether text holds a marker ("<%Name%>", "<%Name:arg%>" or the same with
// '"') whose name the user lacks the right of.
bool holdsLackingMarker(std::string_view text, const LacksRight& lacks) {
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size() || !isMarkerQuote(text[at + 1])) continue;
        size_t end = at + 2;
        while (end < text.size() && !isMarkerQuote(text[end])) ++end;
        std::string_view body = text.substr(at + 2, end - at - 2);
        if (lacks(body.substr(0, body.find(':')))) return true;
        at = end;
    }
    return false;
}

// The next "<tag" (any case) at or after from that is followed by a blank or
// '>', or npos.
size_t findTag(std::string_view text, std::string_view tag, size_t from) {
    for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 + tag.size() >= text.size()) return std::string_view::npos;
        bool same = true;
        for (size_t i = 0; i < tag.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[at + 1 + i])) == tag[i];
        char after = text[at + 1 + tag.size()];
        if (same && (after == '>' || std::isspace(static_cast<unsigned char>(after)))) return at;
    }
    return std::string_view::npos;
}

// The text without each element <tag ...>...</tag> that holds a lacking
// marker (elements of this tag do not nest in menus); a line end right
// after a cut element goes with it.
std::string cutElements(std::string_view text, std::string_view tag, const LacksRight& lacks) {
    std::string closing = "</" + std::string(tag) + ">";
    std::string out;
    size_t copied = 0;
    for (size_t at = findTag(text, tag, 0); at != std::string_view::npos; at = findTag(text, tag, copied)) {
        size_t end = std::string_view::npos;
        for (size_t c = text.find("</", at); c != std::string_view::npos; c = text.find("</", c + 2)) {
            bool same = c + closing.size() <= text.size();
            for (size_t i = 2; i < closing.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(text[c + i])) == closing[i];
            if (same) {
                end = c + closing.size();
                break;
            }
        }
        if (end == std::string_view::npos) break;
        out.append(text.substr(copied, at - copied));
        if (holdsLackingMarker(text.substr(at, end - at), lacks)) {
            if (end < text.size() && text[end] == '\r') ++end;
            if (end < text.size() && text[end] == '\n') ++end;
        } else {
            out.append(text.substr(at, end - at));
        }
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string withoutLackingEntries(std::string_view text, const LacksRight& lacks) {
    return cutElements(cutElements(text, "tr", lacks), "a", lacks);
}

bool fillMenuTemplate(const std::string& fileName, const MarkerTable& markers, const LacksRight& lacks) {
    std::string text;
    if (!loadTemplate(fileName, text)) return false;
    fillTemplateText(withoutLackingEntries(text, lacks), markers);
    return true;
}
