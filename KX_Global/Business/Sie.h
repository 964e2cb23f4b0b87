// Writer of SIE type 4 files: the Swedish text format in which bookkeeping
// programs import vouchers. Used by every export that hands vouchers to
// accounting (invoices, salaries).
//
// The file is written whole or not at all (FileWriter): under a temporary
// name in the target folder, renamed into place by commit(), so a reader
// never sees a half-written file and two exports never mix. Lines end in
// CR LF; texts are converted from Windows-1252 to code page 437, as the
// head's "#FORMAT PC8" declares.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileWriter.h"

// Dimensions of the object lists.
inline constexpr int kSieDimResultUnit = 1;
inline constexpr int kSieDimProject = 6;

struct SieHead {
    std::string program;      // "#PROGRAM <program> <version>"
    std::string version;
    std::string genDate;      // YYYYMMDD
    std::string genUser;
    std::string orgNumber;    // "#ORGNR"; left out when empty
    std::string companyName;  // "#FNAMN"
    struct Dimension {
        int number = 0;
        std::string name;
    };
    std::vector<Dimension> dimensions;  // "#DIM" lines in this order
};

struct SieObject {
    int dimension = 0;
    std::string id;
};

// Windows-1252 to code page 437; a character 437 lacks as its readable
// stand-in (asciiStandIn: Ø as O, € as EUR).
std::string sieCodePage(std::string_view text);
// A quoted text field: '"' and '\' escaped, control characters written as
// blanks (the writer converts whole lines to code page 437).
std::string sieQuoted(std::string_view text);
// A voucher series: "" when empty or one blank, quoted when it holds a blank
// or a quote, else as it is.
std::string sieSeries(std::string_view series);
// "{}" or "{ "1" "100" "6" "12" }": each object ' "<dim>" "<id>"'; a project
// object is followed by a blank, as the importing programs read it.
std::string sieObjectList(const std::vector<SieObject>& objects);
// Cents as "-12.50".
std::string sieAmount(std::int64_t cents);

// Writes content, already in its final bytes, under a temporary name in
// folder and renames it to fileName when complete; false (the temporary file
// removed, an earlier file of that name untouched) when that fails. For
// exports whose lines the writer class does not make.
bool sieCommitFile(const std::string& folder, const std::string& fileName, std::string_view content);

class SieWriter {
public:
    SieWriter() = default;  // an uncommitted file is removed
    SieWriter(const SieWriter&) = delete;
    SieWriter& operator=(const SieWriter&) = delete;

    // Creates the temporary file beside folder/fileName and writes the head.
    // false when the file cannot be made.
    bool open(const std::string& folder, const std::string& fileName, const SieHead& head);
    bool isOpen() const { return file_.isOpen(); }
    // "#VER <series> <number> <date> "<text>" """ and "{".
    void beginVoucher(std::string_view series, int number, std::string_view date, std::string_view text);
    // "#TRANS <account> <objects> <amount> "" "<text>"": nothing for 0.00.
    void transaction(std::string_view account, const std::vector<SieObject>& objects, std::int64_t cents,
                     std::string_view text);
    // "}" when a voucher is open.
    void endVoucher();
    bool voucherOpen() const { return inVoucher_; }
    // Ends an open voucher and puts the file in place; false when writing
    // failed (the temporary file is removed then, an earlier file stays).
    bool commit();
    // Why the file failed (an errno), for the log.
    const FileWriter& file() const { return file_; }

private:
    void line(std::string_view text);
    FileWriter file_;
    std::string line_;
    bool inVoucher_ = false;
};
