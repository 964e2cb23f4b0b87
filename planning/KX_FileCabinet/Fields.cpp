// The fields of the cabinet's writes, read strictly: keys as whole numbers,
// access levels and attributes within their sets, names as one plain
// component that is refused, never rewritten. On a fault a write stores
// nothing and its page says which field was wrong.
#include <climits>

#include "Cgi.h"
#include "FileCabinet.h"
#include "FormFaults.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

namespace {

// What a name may not hold, after the fault of a name field.
constexpr unsigned kNameRuleWord = 32;
constexpr unsigned kTooLargeWord = 35;

// The labels of the forms' fields.
const FieldLabels kLabels = {
    {"ProjectID", 40008},    {"FolderID", 31},   {"FolderStatus", 31}, {"NewFolderName", 4},
    {"FolderAttribute", 5},  {"ContentID", 22},  {"SelectedID", 22},   {"NewContentName", 22},
    {"ReadAccess", 17},      {"WriteAccess", 18}, {"OverWrite", 25},
    {"ContentFile", 22},
};

bool isNameField(const std::string& field) {
    return field == "NewFolderName" || field == "NewContentName" || field == "ContentFile";
}

}  // namespace

bool readTarget(FormCheck& check, const CabinetRequest& req) {
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    std::optional<int> folder = check.integer("FolderID", 1, INT_MAX);
    if (project && *project != req.ProjectID) check.fault("ProjectID", FieldState::Malformed);
    if (folder && *folder != req.FolderID) check.fault("FolderID", FieldState::Malformed);
    return project && folder && *project == req.ProjectID && *folder == req.FolderID;
}

std::optional<std::string> readName(FormCheck& check, std::string_view field, size_t maxLength, Need need) {
    std::optional<std::string> name = check.text(field, maxLength, need);
    if (name && name->empty()) {
        check.fault(field, FieldState::Absent);
        return std::nullopt;
    }
    if (name && !isPlainFileName(*name)) {
        check.fault(field, FieldState::Malformed);
        return std::nullopt;
    }
    return name;
}

void setFaults(CabinetRequest& req, const FormCheck& check, unsigned errorWord) {
    std::string text = formFaultText(check, errorWord, kLabels);
    for (const FieldFault& f : check.faults())
        if (isNameField(f.field) && f.state == FieldState::Malformed) {
            text += " " + getWord(kNameRuleWord);
            break;
        }
    req.errorMsg = htmlf("?", text);
}

std::string tooLargeText() {
    // The rule counts the whole request; shown in whole units, rounded down.
    long long most = uploadRules().maxSize;
    std::string size = most >= 1000000 ? std::to_string(most / 1000000) + " MB"
                       : most >= 1000  ? std::to_string(most / 1000) + " kB"
                                       : std::to_string(most < 0 ? 0 : most) + " B";
    return getWord(kTooLargeWord) + " " + size + ".";
}
