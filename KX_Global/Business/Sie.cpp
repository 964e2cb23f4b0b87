// SIE type 4 writer (see Sie.h).
#include "Sie.h"

#include "CodePage.h"

namespace {

// Windows-1252 bytes 0x80 to 0xFF in code page 437; 0x3F ('?') where 437
// has no such sign (no byte from 0x80 up is a question mark itself).
constexpr unsigned char kTo437[128] = {
    0x3F, 0x3F, 0x3F, 0x9F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFF, 0xAD, 0x9B, 0x9C, 0x3F, 0x9D, 0x3F, 0x3F, 0x3F, 0x3F, 0xA6, 0xAE, 0xAA, 0x3F, 0x3F, 0x3F,
    0xF8, 0xF1, 0xFD, 0x3F, 0x3F, 0xE6, 0x3F, 0xFA, 0x3F, 0x3F, 0xA7, 0xAF, 0xAC, 0xAB, 0x3F, 0xA8,
    0x3F, 0x3F, 0x3F, 0x3F, 0x8E, 0x8F, 0x92, 0x80, 0x3F, 0x90, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0xA5, 0x3F, 0x3F, 0x3F, 0x3F, 0x99, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x9A, 0x3F, 0x3F, 0xE1,
    0x85, 0xA0, 0x83, 0x3F, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0x3F, 0xA4, 0x95, 0xA2, 0x93, 0x3F, 0x94, 0xF6, 0x3F, 0x97, 0xA3, 0x96, 0x81, 0x3F, 0x3F, 0x98,
};

// A byte fits code page 437 when it is ASCII or its table entry is not 0x3F; because no byte from
// 0x80 up is a real question mark, 0x3F in the table can mark "no such sign" without ambiguity.
bool in437(unsigned char b) { return b < 0x80 || kTo437[b - 0x80] != 0x3F; }

// The text with every character that 437 lacks as its readable stand-in
// (Ø as O, the en dash as -), still in Windows-1252.
std::string with437StandIns(std::string_view text) {
    std::string out;
    // The input size is only a lower bound, because a replacement from asciiStandIn can be longer
    // than the byte it replaces (€ becomes EUR).
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        // ASCII and bytes that 437 can show are kept as they are; everything else becomes
        // asciiStandIn text, and the result is still in Windows-1252.
        if (in437(b)) out.push_back(c);
        else out += asciiStandIn(b);
    }
    return out;
}

}  // namespace

std::string sieCodePage(std::string_view text) {
    // Replacement comes first, so every byte from 0x80 up that is left has a 437 entry, and the
    // loop below only maps it through the table.
    std::string out = with437StandIns(text);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) c = static_cast<char>(kTo437[b - 0x80]);
    }
    return out;
}

std::string sieQuoted(std::string_view text) {
    // Stand-ins first: a curly quote becomes '"' and must be escaped too.
    std::string out = "\"";
    for (char c : with437StandIns(text)) {
        auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out += '\\';
        // Control characters and DEL become blanks, so a text can never break a line or a field; a
        // tab in a voucher text is written as ' '.
        out += b < 0x20 || b == 0x7F ? ' ' : c;
    }
    return out + "\"";
}

std::string sieSeries(std::string_view series) {
    // An empty series is written as "" so the field stays in its place on the #VER line.
    if (series.empty() || series == " ") return "\"\"";
    // The scan runs on the replaced text because a replacement can bring in a quote; any blank,
    // control character, quote or backslash sends the whole series through sieQuoted.
    for (char c : with437StandIns(series)) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '"' || c == '\\') return sieQuoted(series);
    }
    return std::string(series);
}

std::string sieObjectList(const std::vector<SieObject>& objects) {
    std::string out = "{";
    for (const SieObject& o : objects) {
        // The dimension number is quoted as well, so one SieObject yields a pair such as "1"
        // "100".
        out += " " + sieQuoted(std::to_string(o.dimension)) + " " + sieQuoted(o.id);
        if (o.dimension == kSieDimProject) out += " ";
    }
    return out + "}";
}

std::string sieAmount(std::int64_t cents) {
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN is negated without overflow.
    std::uint64_t a = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string frac = std::to_string(a % 100);
    // The fraction is padded to two digits: 5 cents gives "0.05", and -1250 gives a = 1250, frac
    // "50", "-12.50".
    if (frac.size() < 2) frac.insert(0, "0");
    return (cents < 0 ? "-" : "") + std::to_string(a / 100) + "." + frac;
}

bool SieWriter::open(const std::string& folder, const std::string& fileName, const SieHead& head) {
    std::string dir = folder;
    // A '/' is added only when it is missing; an empty folder leaves the file name as given.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    // When the file cannot be made, no head line is written and line() later writes nothing.
    if (!file_.open(dir + fileName)) return false;
    line("#FLAGGA 0");
    line("#PROGRAM " + head.program + " " + head.version);
    line("#FORMAT PC8");
    line("#GEN " + head.genDate + " " + sieQuoted(head.genUser));
    line("#SIETYP 4");
    // #ORGNR is the only head line that can be left out.
    if (!head.orgNumber.empty()) line("#ORGNR " + sieQuoted(head.orgNumber));
    line("#FNAMN " + sieQuoted(head.companyName));
    for (const SieHead::Dimension& d : head.dimensions)
        line("#DIM " + std::to_string(d.number) + " " + sieQuoted(d.name));
    return true;
}

void SieWriter::beginVoucher(std::string_view series, int number, std::string_view date, std::string_view text) {
    // Any voucher still open is closed first, so vouchers never nest.
    endVoucher();
    line("#VER " + sieSeries(series) + " " + std::to_string(number) + " " + std::string(date) + " " +
         sieQuoted(text) + " \"\"");
    line("{");
    inVoucher_ = true;
}

void SieWriter::transaction(std::string_view account, const std::vector<SieObject>& objects, std::int64_t cents,
                            std::string_view text) {
    // Zero amounts write no #TRANS line at all.
    if (cents == 0) return;
    line("#TRANS " + std::string(account) + " " + sieObjectList(objects) + " " + sieAmount(cents) + " \"\" " +
         sieQuoted(text));
}

void SieWriter::endVoucher() {
    if (!inVoucher_) return;
    line("}");
    inVoucher_ = false;
}

void SieWriter::line(std::string_view text) {
    // Lines sent while no file is open are dropped, so writer calls after a failed open do
    // nothing.
    if (!file_.isOpen()) return;
    line_ = sieCodePage(text);
    // CR LF is appended after the conversion and is the same bytes in both code pages.
    line_ += "\r\n";
    file_.write(line_);
}

bool SieWriter::commit() {
    if (!file_.isOpen()) return false;
    // The closing "}" of a voucher still open is written before the file is put in place.
    endVoucher();
    return file_.commit();
}

bool sieCommitFile(const std::string& folder, const std::string& fileName, std::string_view content) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    FileWriter file;
    if (file.open(dir + fileName)) {
        file.write(content);
        if (file.commit()) return true;
    }
    // Reached both when open fails and when commit fails; the FileWriter carries the error that is
    // logged.
    logFileFailure(__FILE__, __LINE__, file);
    return false;
}
