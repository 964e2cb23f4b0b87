// The fault texts of writes and the typed values a refused page shows again
// (see FormFaults.h).
#include "FormFaults.h"

#include "Cgi.h"
#include "Html.h"
#include "Output.h"
#include "Template.h"
#include "Words.h"

namespace {
// Any state other than Absent and OutOfRange, including ones added later, is reported with the
// malformed word.
unsigned wordOf(FieldState state) {
    switch (state) {
    case FieldState::Absent: return kWordFieldMissing;
    case FieldState::OutOfRange: return kWordFieldOutOfRange;
    default: return kWordFieldMalformed;
    }
}
}  // namespace

// Starts with the program's error word and adds " label: what." for each fault in order. The label
// falls back to the form field's name when none is mapped or its word is empty, and the state
// falls back to "?" when its word is empty.
std::string formFaultText(const FormCheck& check, unsigned errorWord, const FieldLabels& labels) {
    std::string text = failureText(errorWord);
    for (const FieldFault& f : check.faults()) {
        auto label = labels.find(f.field);
        std::string name = label != labels.end() ? getWord(label->second) : f.field;
        if (name.empty()) name = f.field;
        std::string what = getWord(wordOf(f.state));
        text += " " + name + ": " + (what.empty() ? std::string("?") : what) + ".";
    }
    return text;
}

void printFormFaults(const FormCheck& check, unsigned errorWord, const FieldLabels& labels) {
    outHtml(htmlf("<p class=\"error\">?</p>\n", formFaultText(check, errorWord, labels)));
}

bool isFormFieldSent(std::string_view field) { return findFirstEntry(field) != nullptr; }

// Reads only the first entry of the field. Control characters are dropped before the width check,
// so width counts the kept bytes only.
std::string typedFormText(std::string_view field, size_t width, bool multiLine) {
    const FormEntry* e = findFirstEntry(field);
    std::string out;
    if (!e) return out;
    for (char ch : e->value) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool lineBreak = multiLine && (c == '\n' || c == '\r');
        if ((c < 0x20 && !lineBreak) || c == 0x7f) continue;
        if (out.size() >= width) break;
        out.push_back(ch);
    }
    return out;
}
