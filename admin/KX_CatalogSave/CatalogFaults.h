// The faults of a catalogue save as its redirect carries them back to the
// page the form was on: one "Fault" value per fault, "<field>.<what>"
// ("name.missing", "order.range", "name.taken") or "notfound". The page
// prints its own words for the values it knows and ignores any other, so
// nothing of a request is ever printed back.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FormFaults.h"
#include "KX_Global.h"

namespace catalog {

// The fields a fault names; a page labels them with its words.
inline constexpr std::string_view kFaultFields[] = {"name", "description", "type",     "phase",
                                                    "part", "order",       "language", "takeover"};

// What is wrong with a field, as the readers say it.
inline constexpr std::pair<std::string_view, FieldState> kFaultStates[] = {
    {"missing", FieldState::Absent}, {"malformed", FieldState::Malformed}, {"range", FieldState::OutOfRange}};

// A name another row of the catalogue has already.
inline constexpr std::string_view kNameTaken = "name.taken";
// The row the save or delete names does not exist.
inline constexpr std::string_view kNotFound = "notfound";
// A statement of the save failed: nothing was stored.
inline constexpr std::string_view kFailed = "failed";

inline std::string faultCode(std::string_view field, FieldState state) {
    for (const auto& [what, s] : kFaultStates)
        if (s == state) return std::string(field) + "." + std::string(what);
    return std::string(field) + ".malformed";
}

// The words a page shows the faults with.
struct FaultWords {
    unsigned error = 0;   // the page's error word
    unsigned taken = 0;   // "is already in use"
    FieldLabels labels;   // fault field -> word
};

// Sets the page notice from the request's Fault values; true when there was
// one the page knows.
inline bool noticeSaveFaults(const FaultWords& words) {
    std::vector<std::string> values;
    getFormStringMultiple("Fault", values);
    bool notFound = false, failed = false;
    FormCheck shown;
    std::vector<unsigned> taken;
    for (const std::string& value : values) {
        if (value == kNotFound) {
            notFound = true;
            continue;
        }
        if (value == kFailed) {
            failed = true;
            continue;
        }
        size_t dot = value.find('.');
        if (dot == std::string::npos) continue;
        auto label = words.labels.find(std::string_view(value).substr(0, dot));
        if (label == words.labels.end()) continue;
        std::string_view what = std::string_view(value).substr(dot + 1);
        if (value == kNameTaken) {
            taken.push_back(label->second);
            continue;
        }
        for (const auto& [name, state] : kFaultStates)
            if (what == name) shown.fault(label->first, state);
    }
    std::string text;
    if (failed) text = failureText(kRefusalWord);
    if (notFound) text += (text.empty() ? "" : " ") + failureText(kWordNotFound);
    if (!shown.ok() || !taken.empty()) {
        std::string fields = formFaultText(shown, words.error, words.labels);
        for (unsigned word : taken) fields += " " + getWord(word) + ": " + getWord(words.taken) + ".";
        text += (text.empty() ? "" : " ") + fields;
    }
    if (text.empty()) return false;
    setPageNotice("<p class=\"error\">" + htmlQuote(text) + "</p>\n");
    return true;
}

}  // namespace catalog
