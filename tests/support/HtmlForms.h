// The forms of a page as a browser reads them: each form's action and the
// fields it would submit, for tests that post what a page sends.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

struct HtmlForm {
    std::string name, action, method;
    // What a submit without a button sends, in page order: hidden, text,
    // password, number, date… inputs, checked checkboxes and radios, each
    // select's selected options (or its first), textareas.
    std::vector<std::pair<std::string, std::string>> fields;
    // Named submit buttons (sent only when one is clicked).
    std::vector<std::pair<std::string, std::string>> buttons;

    // Whether a field (not a button) of this name, or with this prefix, is sent.
    bool has(const std::string& name) const;
    bool hasPrefix(const std::string& prefix) const;
    // Sets the first field of that name, or a button of that name (as if
    // clicked), or adds the field.
    void set(const std::string& name, const std::string& value);
    // The form's fields url-encoded (the page's bytes as they are).
    std::string body() const;
};

// Every form of the page, in order. Scripts and comments are skipped,
// disabled fields are not sent, entities are decoded (numeric ones up to 255
// as one byte, as the page's single-byte encoding has them).
std::vector<HtmlForm> parseForms(const std::string& html);

// Decodes the entities of an attribute value or text.
std::string htmlUnescape(const std::string& text);

// The stamp and base fields (RowStamp, RowStampBase) of the page's form
// that carries them, none when no form does: put beside a post's fields,
// the post is a save made from that page as it stands now.
std::vector<std::pair<std::string, std::string>> stampFields(const std::string& html);

// The decoded value of attribute name of the tag that holds marker (its
// first occurrence, e.g. id="grid"), empty when there is none. Read without
// regular expressions: a long value (a form's base) is read in one pass.
std::string tagAttribute(const std::string& html, const std::string& marker, const std::string& name);

}  // namespace kxtest
