// The faults of a catalogue save as its redirect carries them back to the
// page the form was on: one "Fault" value per fault, "<field>.<what>"
// ("name.missing", "order.range", "name.taken") or "notfound". The page
// prints its own words for the values it knows and ignores any other. What
// the user typed comes back as "Kept.<field>" values, which the page puts
// back into its form (script-quoted, never as markup).
#pragma once
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FormFaults.h"
#include "Html.h"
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
// The row was changed by someone else since the form was loaded: nothing
// was stored.
inline constexpr std::string_view kChanged = "changed";
// The field of a save's redirect saying that the save was merged with
// others' changes made since its form was loaded (the page says so).
inline constexpr const char* kMergedField = "Merged";
// The prefix of the values a refused save carries back as typed: "Kept.PhaseName".
inline constexpr std::string_view kKeptPrefix = "Kept.";

// The script that puts the typed values of a refused save back into the
// page's form fields of the same names once the page has loaded (hidden
// fields stay as the page made them), so the user finds the form as he
// sent it.
inline std::string keptFormScript() {
    std::string fields;
    for (const FormEntry& e : formEntries()) {
        if (!std::string_view(e.name).starts_with(kKeptPrefix)) continue;
        if (!fields.empty()) fields += ",";
        fields += "[\"" + scriptQuote(e.name.substr(kKeptPrefix.size())) + "\",\"" + scriptQuote(e.value) + "\"]";
    }
    if (fields.empty()) return "";
    return "<script type=\"text/javascript\">\nvar keptForm = [" + fields +
           "];\nwindow.addEventListener('load', function () {\n"
           "  var seen = {};\n"
           "  for (var i = 0; i < keptForm.length; i++) {\n"
           "    var name = keptForm[i][0], value = keptForm[i][1], n = seen[name] || 0;\n"
           "    seen[name] = n + 1;\n"
           "    for (var f = 0; f < document.forms.length; f++) {\n"
           "      var all = document.forms[f].querySelectorAll('[name]'), same = [];\n"
           "      for (var k = 0; k < all.length; k++) if (all[k].name == name && all[k].type != 'hidden') same.push(all[k]);\n"
           "      for (var k = 0; k < same.length; k++) {\n"
           "        var el = same[k];\n"
           "        if (el.type == 'checkbox' || el.type == 'radio') { if (n == 0) el.checked = false; if (el.value == value) el.checked = true; }\n"
           "        else if (el.type == 'select-multiple') { for (var o = 0; o < el.options.length; o++) if (n == 0 || el.options[o].value == value) el.options[o].selected = el.options[o].value == value || (n > 0 && el.options[o].selected); }\n"
           "        else if (k == n) el.value = value;\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "});\n</script>\n";
}

// The stamp and base a save refused for a fault of a field was posted with
// (Kept.RowStamp, Kept.RowStampBase) when they are of the form now shows
// (its fields): its page carries them again, so that the save sent again
// merges as the first would have. Else now.
inline StampedForm keptForm(const StampedForm& now) {
    if (!now.stamp) return now;
    const std::string prefix(kKeptPrefix);
    const FormEntry* stamp = findFormEntry(prefix + kRowStampField);
    const FormEntry* base = findFormEntry(prefix + baseFieldOf(kRowStampField));
    if (!stamp || !base || !isRowStampText(stamp->value)) return now;
    std::optional<FormValues> values = decodeFormValues(base->value);
    if (!values || values->empty()) return now;
    for (const auto& [name, value] : *values)
        if (std::none_of(now.base.begin(), now.base.end(), [&](const auto& f) { return f.first == name; }))
            return now;
    return StampedForm{stamp->value, std::move(*values), now.boxes};
}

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
    bool notFound = false, failed = false, changed = false;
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
        if (value == kChanged) {
            changed = true;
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
    if (changed) text = rowChangedText();
    if (failed) text += (text.empty() ? "" : " ") + failureText(kRefusalWord);
    if (notFound) text += (text.empty() ? "" : " ") + failureText(kWordNotFound);
    if (!shown.ok() || !taken.empty()) {
        std::string fields = formFaultText(shown, words.error, words.labels);
        for (unsigned word : taken) fields += " " + getWord(word) + ": " + getWord(words.taken) + ".";
        text += (text.empty() ? "" : " ") + fields;
    }
    if (text.empty()) {
        std::string merged;
        if (getFormString(kMergedField, merged, 2) == FORM_OK && merged == "1")
            setPageNotice(htmlf("<p class=\"stale\">?</p>", getWord(kWordMergedSave)));
        return false;
    }
    setPageNotice(htmlf("<p class=\"error\">?</p>\n?", text, trustedHtml(keptFormScript())));
    return true;
}

}  // namespace catalog
