// Strict form readers for writes. Each field is absent, malformed, out of
// its range, or good, and the reader says which: a bad value never turns
// into a default. A write reads every field through one FormCheck, which
// collects the faults, and stores nothing unless the check is ok():
//
//   FormCheck check;
//   auto vat = check.decimal("VATPercent", 0, 100);            // required
//   auto name = check.text("Name", 50);                       // required, not only blanks
//   auto terms = check.whole("PaymentTerms", 0, 365, Need::Optional);
//   auto unit = check.keyText("ResultUnit", sqlIdent("KX_ResultUnits"), sqlIdent("ResultUnit"), 9, Need::Optional);
//   if (!check.ok()) return answerFault(check.first());
//   // an absent optional field (nullopt) keeps its stored value
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sql.h"

enum class FieldState { Good, Absent, Malformed, OutOfRange };

// Whether a field must be sent. An absent optional field is no fault; its
// reader answers nullopt and the write keeps what is stored.
enum class Need { Required, Optional };

// The pure parsers under the readers. Leading and trailing blanks are
// ignored; an empty (or all blank) text is Absent.

// A whole number: an optional sign and decimal digits, nothing else (no hex,
// no exponent, no decimals).
FieldState parseWhole(std::string_view text, long long low, long long high, long long& out);
// A decimal number: an optional sign, digits, and at most one decimal point
// or comma followed by digits (at most maxDecimals of them when that is not
// negative). No exponent, inf, nan or hex.
FieldState parseDecimal(std::string_view text, double low, double high, int maxDecimals, double& out);
// A real calendar date "YYYY-MM-DD".
FieldState parseDate(std::string_view text, std::string& out);
// A duration as minutes: "H:MM" (MM below 60), whole hours "H", or decimal
// hours "H.d" / "H,d" (rounded to the minute); from lowMinutes to highMinutes.
FieldState parseDuration(std::string_view text, int lowMinutes, int highMinutes, int& out);
// A text of at most maxLength characters without NUL or other control
// characters and without the bytes Windows-1252 leaves undefined (tab
// allowed; line ends too when multiLine, each run folded to as many line
// feeds as it holds lines). Absent when it holds only blanks.
FieldState parseText(std::string_view text, size_t maxLength, bool multiLine, std::string& out);

struct FieldFault {
    std::string field;
    FieldState state = FieldState::Good;
};

class FormCheck {
public:
    std::optional<long long> whole(std::string_view field, long long low, long long high, Need need = Need::Required);
    std::optional<int> integer(std::string_view field, int low, int high, Need need = Need::Required);
    std::optional<double> decimal(std::string_view field, double low, double high, Need need = Need::Required,
                                  int maxDecimals = -1);
    std::optional<std::string> date(std::string_view field, Need need = Need::Required);
    // A period of two date fields, read once for every page that asks for
    // one. Each end is the date when it reads as one, else the text as sent
    // (at most 30 characters) so that the page can show it back beside its
    // fault; a period that ends before it starts is a fault of toField.
    struct Period {
        std::string from, to;
    };
    Period period(std::string_view fromField, std::string_view toField, Need need = Need::Optional);
    std::optional<int> duration(std::string_view field, int lowMinutes, int highMinutes, Need need = Need::Required);
    // A required text must hold more than blanks; the text is kept as sent
    // but for the line ends of a multi-line text (see parseText).
    std::optional<std::string> text(std::string_view field, size_t maxLength, Need need = Need::Required,
                                     bool multiLine = false);
    // A value out of a fixed set of texts.
    std::optional<std::string> choice(std::string_view field, const std::vector<std::string_view>& values,
                                      Need need = Need::Required);
    // Keys that must exist: one statement "SELECT 1 FROM table WHERE column =
    // value [AND condition]". A key that does not exist is OutOfRange; a
    // failed statement counts as a fault too, so nothing is stored on it.
    std::optional<long long> keyNumber(std::string_view field, const SqlIdent& table, const SqlIdent& column,
                                       Need need = Need::Required, const Sql& condition = Sql());
    std::optional<std::string> keyText(std::string_view field, const SqlIdent& table, const SqlIdent& column,
                                       size_t maxLength, Need need = Need::Required, const Sql& condition = Sql());

    // A fault the write found itself (a range across fields, say).
    void fault(std::string_view field, FieldState state);
    bool ok() const { return faults_.empty(); }
    const std::vector<FieldFault>& faults() const { return faults_; }
    // The first fault, or nullptr.
    const FieldFault* first() const { return faults_.empty() ? nullptr : &faults_.front(); }

private:
    // The field's one value: nullopt (and an Absent fault when required) when
    // it is not sent or empty; a field sent twice with different values is
    // Malformed.
    std::optional<std::string> raw(std::string_view field, Need need);
    template <class T>
    std::optional<T> keep(std::string_view field, FieldState state, T value, Need need);
    bool exists(const SqlIdent& table, const SqlIdent& column, const Sql& value, const Sql& condition);

    std::vector<FieldFault> faults_;
};
