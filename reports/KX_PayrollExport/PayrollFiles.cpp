// The salary export files: a fixed-width file for the salary program that
// setting SalaryProgram names "hogia", else the SIE file lon.si. Each file is
// composed whole, checked, and then put in place under its name in EXCELPATH.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Html.h"
#include "KX_Global.h"
#include "Payroll.h"
#include "ReportFile.h"

namespace {

// Appends the plain decimal digits with no padding, as the #ANST line needs. 24 bytes hold any
// long long, sign included.
void appendNumber(std::string& out, long long value) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// A positive amount printed with "%.2f", as a blank and nine digits without
// the point.
bool fixedDecimal(std::string_view printed, std::string& out) {
    // Example: "1234.50" has six digits, so three zeros pad it to " 000123450". Ten or more
    // digits, from 10000000.00 up, return false and leave out as it was.
    size_t digits = 0;
    for (char c : printed) digits += c != '.';
    if (digits > 9) return false;
    out += ' ';
    out.append(9 - digits, '0');
    for (char c : printed)
        if (c != '.') out += c;
    return true;
}

// Only the last decimal digit is kept, so digit(year) of 2024 gives '4' and digit(year / 10) gives
// '2'.
char digit(int value) { return static_cast<char>('0' + value % 10); }

}  // namespace

// Example: 42 at width 6 gives "000042". 1234567 at width 6 returns false without appending, so
// callers write their own filler.
bool fixedNumber(long long value, int width, std::string& out) {
    if (value < 0) return false;
    char buf[24];
    const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    const auto digits = static_cast<size_t>(end - buf);
    if (digits > static_cast<size_t>(width)) return false;
    out.append(static_cast<size_t>(width) - digits, '0');
    out.append(buf, digits);
    return true;
}

bool fixedAmount(double value, std::string& out) {
    if (value == 0) {
        out += "0000000000";
        return true;
    }
    if (value < 0) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return fixedDecimal(buf, out);
}

// Example: 90 minutes gives (900 + 3) / 6 = 150, so " 000000150" (1.50 hours). 1 minute gives 13 /
// 6 = 2, so 0.02. Zero is ten zeros, like fixedAmount.
bool fixedHours(int minutes, std::string& out) {
    if (minutes == 0) {
        out += "0000000000";
        return true;
    }
    if (minutes < 0) return false;
    // "%.2f" of the hours without its point is the hundredths (5m / 3
    // rounded, as formatTimeValue has them), at least three digits.
    const long long hundredths = (10LL * minutes + 3) / 6;
    // Nine digits hold at most 999999999 hundredths. A large int of minutes can exceed that, and
    // then the value is refused.
    if (hundredths >= 1000000000) return false;
    out += ' ';
    return fixedNumber(hundredths, 9, out);
}

// Width counts bytes. Longer text is cut, shorter text is padded with blanks, so exactly width
// bytes are always added.
void fixedText(std::string_view text, size_t width, std::string& out) {
    if (text.size() >= width) {
        out.append(text.substr(0, width));
    } else {
        out.append(text);
        out.append(width - text.size(), ' ');
    }
}

// Takes characters 2-3, 5-6 and 8-9, so "2024-03-07" gives "240307240307". A string shorter than
// 10 gives "000000" each time. The separators are not checked.
void fixedDates(std::string_view day, std::string& out) {
    for (int twice = 0; twice < 2; ++twice) {
        if (day.size() < 10) {
            out += "000000";
            continue;
        }
        out.append(day.substr(2, 2));
        out.append(day.substr(5, 2));
        out.append(day.substr(8, 2));
    }
}

// Example: day 0 gives z = 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, m 10,
// month 1, day 1, year 1970. The output is "700101700101".
void fixedDates(int day, std::string& out) {
    // The civil date of a day number (the proleptic Gregorian calendar in
    // eras of 400 years, each year counted from March).
    const long long z = day + 719468LL;
    // Floor division, so days before the shifted epoch fall into the era before rather than
    // rounding toward zero.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long m = (5 * dayOfYear + 2) / 153;
    const int monthDay = static_cast<int>(dayOfYear - (153 * m + 2) / 5 + 1);
    const int month = static_cast<int>(m < 10 ? m + 3 : m - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    // Each part is written as two digits, and only the last two digits of the year are kept. The
    // same six characters are appended twice, as in the string overload.
    const char dates[] = {digit(year / 10), digit(year), digit(month / 10), digit(month), digit(monthDay / 10),
                          digit(monthDay)};
    out.append(dates, sizeof dates);
    out.append(dates, sizeof dates);
}

// Examples: "123AB" gives 123, and "AB12" gives 0. Once n reaches 10^11, further digits are
// ignored. It can never overflow and still exceeds any six-digit width, so the field is refused.
long long resultUnitNumber(std::string_view resultUnit) {
    long long n = 0;
    for (char c : resultUnit) {
        if (c < '0' || c > '9') break;
        if (n < 100000000000LL) n = n * 10 + (c - '0');
    }
    return n;
}

namespace {

// The first value that does not fit, for the refusal.
struct Misfit {
    // The user name, the day as date text, the field's name and its printed value, plus the
    // project of the line.
    std::string user, day, field, value;
    int project = 0;
};

// The lines are written straight into the file's text; the user, day and
// project of the line being written name a value that does not fit.
class FixedWidthFile {
public:
    // Code "214004" selects the wide layout. The narrow lines are the code plus 80 characters and
    // a line feed (81). The longest wide line, an article, is the code plus 195 and a line feed
    // (196). The 16 covers the "000000" head and the "999999" end line.
    FixedWidthFile(std::string code, size_t lines) : code_(std::move(code)), wide_(code_ == "214004") {
        // The longest line of the layout with its line feed.
        text.reserve(16 + lines * (code_.size() + (wide_ ? 196 : 81)));
        text = "000000\n";
    }
    std::string text;
    Misfit misfit;
    bool failed = false;

    // The user, day and project are set first so that refuse can name them. articleDay_ is cleared
    // so the day comes from s.day. In the narrow layout the result unit and project are numbers
    // before the hours; in the wide layout they are text after the dates.
    void timeRecord(const PayrollUser& u, const SalaryTime& s) {
        user_ = &u;
        timeDay_ = s.day;
        articleDay_ = nullptr;
        project_ = s.ProjectID;
        text += code_;
        number(u.EmployeNumber, 10, "EmployeNumber");
        number(s.TypeNumber, 3, "TypeNumber");
        if (wide_) {
            hours(s.minutes);
            text.append(27, '0');
            dates(s.day);
            tail(s.ResultUnit(), s.ProjectID);
        } else {
            number(resultUnitNumber(s.ResultUnit()), 6, "ResultUnit");
            number(s.ProjectID, 6, "ProjectID");
            text += "      ";
            hours(s.minutes);
            text.append(27, '0');
            dates(s.day);
        }
        text += '\n';
    }

    // articleDay_ points into the user's row, which outlives the call because writePayrollExport
    // keeps users alive. The name is cut to 66 bytes (wide) or 6 bytes (narrow) and padded to that
    // width.
    void articleRecord(const PayrollUser& u, const ArticleRow& a) {
        user_ = &u;
        articleDay_ = &a.day;
        project_ = a.ProjectID;
        text += code_;
        number(u.EmployeNumber, 10, "EmployeNumber");
        number(a.ArtID, 3, "ArtID");
        std::string name = a.name;
        if (wide_) {
            amount(a.Quantity, "Quantity");
            amount(a.Price, "Price");
            text.append(17, '0');
            fixedDates(a.day, text);
            tail(a.ResultUnit, a.ProjectID);
            fixedText(truncateText(name, 66), 66, text);
        } else {
            number(resultUnitNumber(a.ResultUnit), 6, "ResultUnit");
            number(a.ProjectID, 6, "ProjectID");
            fixedText(truncateText(name, 6), 6, text);
            amount(a.Quantity, "Quantity");
            amount(a.Price, "Price");
            text.append(17, '0');
            fixedDates(a.day, text);
        }
        text += '\n';
    }

private:
    // Only the first misfit is kept, since later failures return at once. A time line's day number
    // is turned into date text through seconds (day × 86400).
    void refuse(const char* field, const std::string& value) {
        if (failed) return;
        failed = true;
        misfit = {user_->UserName, articleDay_ ? *articleDay_ : timeToDateText(std::int64_t{timeDay_} * 86400), field,
                  value, project_};
    }
    // A refused value is still replaced by zeros of its full width, so the following fields stay
    // in their columns while the refusal is recorded.
    void number(long long value, int width, const char* field) {
        if (!fixedNumber(value, width, text)) {
            refuse(field, std::to_string(value));
            text.append(static_cast<size_t>(width), '0');
        }
    }
    void amount(double value, const char* field) {
        if (!fixedAmount(value, text)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", value);
            refuse(field, buf);
            text += "0000000000";
        }
    }
    // The refusal shows the minutes through formatTimeValue, as the report shows them.
    void hours(int minutes) {
        if (!fixedHours(minutes, text)) {
            refuse("RegTime", formatTimeValue(minutes, 0));
            text += "0000000000";
        }
    }
    // A user's lines come day by day: the dates of the last day are kept.
    void dates(int day) {
        // The empty check covers the first call, where day 0 would otherwise match the initial
        // datesDay_ of 0 and write nothing.
        if (day != datesDay_ || dates_.empty()) {
            dates_.clear();
            fixedDates(day, dates_);
            datesDay_ = day;
        }
        text += dates_;
    }
    // The result unit and the project number as decimal text each take 20 bytes, followed by 27
    // blanks. 16 bytes hold any int.
    void tail(std::string_view resultUnit, int project) {
        fixedText(resultUnit, 20, text);
        char buf[16];
        fixedText(std::string_view(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, project).ptr - buf)),
                  20, text);
        text.append(27, ' ');
    }
    std::string code_;
    bool wide_;
    const PayrollUser* user_ = nullptr;
    int timeDay_ = 0;
    const std::string* articleDay_ = nullptr;
    int project_ = 0;
    int datesDay_ = 0;
    std::string dates_;
};

// The longest "#LART" line of salary time with its brackets.
constexpr size_t kTimeLineSize = 6 + 11 + 1 + 15 + 10;

// Minutes as hours with two decimals, as formatTimeValue writes them:
// hundredths are 5m / 3, whose fraction is never a half, rounded.
char* writeHours(char* p, int minutes) {
    // Widened to long long before negating, so that the smallest int negates without overflow.
    // Example: -45 gives a = 45 and (450 + 3) / 6 = 75, so "-0.75".
    const long long m = minutes;
    const unsigned long long a = static_cast<unsigned long long>(m < 0 ? -m : m);
    const unsigned long long hundredths = (10 * a + 3) / 6;
    if (m < 0) *p++ = '-';
    p = std::to_chars(p, p + 20, hundredths / 100).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + hundredths % 100 / 10);
    *p++ = static_cast<char>('0' + hundredths % 10);
    return p;
}

std::string twoDecimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

// lon.si: the SIE head of a salary file and one #ANST block a user.
// false when the company statement failed.
bool composeSie(const PayrollRequest& r, const std::vector<PayrollUser>& users, std::string& text) {
    // Only the first row is kept: later rows return early once company or tax number is set. A
    // query that does not finish makes the whole file fail.
    std::string company, taxNumber;
    if (!dbQuery(sqlf("SELECT CompanyName, TaxNumber FROM KX_CompanyInfo"), [&](const DbRow& row) {
            if (!company.empty() || !taxNumber.empty()) return;
            company = row.text(1, 75);
            taxNumber = row.text(2, 25);
        }).done())
        return false;
    std::string version, today;
    getProductConfig("APPVERSION", version);
    DateRecord now;
    getCurrentDate(now);
    today = compactDate(now.date);
    const std::string user = sieQuoted(sessionUser().UserName);
    size_t times = 0, articles = 0;
    for (const PayrollUser& u : users) {
        times += u.times.size();
        articles += u.articles.size();
    }
    std::string out;
    // The buffer is sized for the head, one block per user, the longest time lines, and about 128
    // bytes per article line.
    out.reserve(1024 + users.size() * 32 + times * kTimeLineSize + articles * 128);
    // Only texts can hold letters beyond ASCII: those lines are written in
    // code page 437, the lines of numbers as they are.
    auto line = [&out](const std::string& l) {
        out += sieCodePage(l);
        out += '\n';
    };
    line("#FLAGGA 0");
    line("#PROGRAM KALVENDOR " + version);
    line("#FORMAT PC8");
    line("#GEN " + today + " " + user);
    line("#SKAPAD " + today + " " + user);
    line("#SIETYP 4");
    line("#ORGNR " + taxNumber);
    line("#FNAMN " + sieQuoted(company));
    line("#PERIODFROM " + compactDate(r.FromDate));
    line("#PERIODTOM " + compactDate(r.ToDate));
    for (const PayrollUser& u : users) {
        out += "#ANST ";
        appendNumber(out, u.EmployeNumber);
        out += "\n{ \n";
        // "#LART <type number> <hours> 0.00", written in place.
        const size_t at = out.size();
        // Grown to the longest size of every time line, written through p, then shrunk at the end
        // to what was actually written. No reallocation happens in between, so p stays valid.
        // These lines bypass sieCodePage because they hold only ASCII.
        out.resize(at + u.times.size() * kTimeLineSize);
        char* p = out.data() + at;
        for (const SalaryTime& s : u.times) {
            p = std::copy_n("#LART ", 6, p);
            p = std::to_chars(p, p + 11, s.TypeNumber).ptr;
            *p++ = ' ';
            p = writeHours(p, s.minutes);
            p = std::copy_n(" 0.00\n[\n]\n", 10, p);
        }
        out.resize(static_cast<size_t>(p - out.data()));
        for (const ArticleRow& a : u.articles) {
            // Article lines go through line() and so through the code page. Quote marks are
            // dropped from the info before sieQuoted quotes it.
            line("#LART " + std::to_string(a.ArtID) + " " + twoDecimals(a.Quantity) + " " + twoDecimals(a.Price));
            line("[");
            line("");
            std::string info = a.Article + " " + a.name;
            truncateText(info, 20);
            std::string bare;
            for (char c : info)
                if (c != '"' && c != '\'') bare += c;
            line("#INFO " + sieQuoted(bare));
            line("]");
        }
        out += "} \n";
    }
    text = std::move(out);
    return true;
}

void printResultHead() {
    outWrite("<html>\n<head>\n<title>SIE4</title>\n"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../StyleSheets/KX_Normal_Sheet.css\">\n"
             "<script language=\"JavaScript\" src=\"../Utilities.js\"></script>\n"
             "</head>\n<body onLoad=\"self.focus()\">\n");
}

// The link's query carries a random number seeded from the clock, so each link differs from the
// last one given.
void printResultPage(const std::string& fileName, const std::string& notice) {
    printResultHead();
    if (!notice.empty()) outHtml(htmlf("<p class=\"error\">?</p>\n", notice));
    outWrite("<table>\n<tr><td>");
    printWord(28);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Html link = htmlf("</td></tr>\n<tr><td><a href=\"../excelfiles/?", fileName);
    outHtml(link.append("??rnd=?\">", std::rand()));
    printWord(27);
    outWrite("</a></td></tr>\n<tr><td><input type=\"button\" value=\"");
    printWord(29);
    outWrite("\" onClick=\"self.close()\"></td></tr>\n</table>\n</body>\n</html>\n");
}

// Prints word 30, then the user, day, project, field and value of the first value that did not
// fit.
void printMisfit(const Misfit& m) {
    printResultHead();
    outWrite("<p class=\"error\">");
    printWord(30);
    outWrite(" ");
    printHtml(m.user);
    outHtml(htmlf(", ?, ?, ?, ?", m.day, m.project, m.field, m.value));
    outWrite("</p>\n</body>\n</html>\n");
}

void printOpenFailure() {
    printFailure();
    logLine("logfile.log", __FILE__, __LINE__, "Could not open the payroll file.");
}

}  // namespace

// The whole text is composed and checked before anything is written. A misfit or a failed company
// read returns before the folder is touched, so the existing file is kept.
void writePayrollExport(const PayrollRequest& r, const std::vector<PayrollUser>& users) {
    std::string program, folder, fileName, text, notice;
    getSetting("SalaryProgram", program);
    getProductConfig("EXCELPATH", folder);
    bool fixed = program == "hogia";
    if (fixed) {
        getSetting("SalaryExportFileName", fileName);
        std::string code;
        getSetting("SalaryExportFileType", code);
        size_t lines = 0;
        for (const PayrollUser& u : users) lines += u.times.size() + u.articles.size();
        FixedWidthFile file(code, lines);
        for (const PayrollUser& u : users) {
            for (const SalaryTime& s : u.times) file.timeRecord(u, s);
            for (const ArticleRow& a : u.articles) file.articleRecord(u, a);
        }
        if (file.failed) {
            printMisfit(file.misfit);
            return;
        }
        // The "999999" end line is added only once every line has fit.
        file.text += "999999\n";
        text = std::move(file.text);
    } else {
        fileName = "lon.si";
        if (!composeSie(r, users, text)) {
            printRefusal();
            return;
        }
    }
    // An empty EXCELPATH or a file name that is not plain stops the export before any write.
    if (folder.empty() || !isPlainFileName(fileName)) {
        printOpenFailure();
        return;
    }
    if (!sieCommitFile(folder, fileName, text)) {
        // The previous file stays, and no link leads to it.
        printResultHead();
        outHtml(htmlf("<p class=\"error\">?</p>\n</body>\n</html>\n", getWord(kWordFileNotWritten)));
        return;
    }
    printResultPage(fileName, notice);
}
