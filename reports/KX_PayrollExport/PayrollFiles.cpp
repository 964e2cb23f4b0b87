// The salary export files: a fixed-width file for the salary program that
// setting SalaryProgram names "hogia", else the SIE file lon.si. Each file is
// composed whole, checked, and then put in place under its name in EXCELPATH.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "KX_Global.h"
#include "Payroll.h"

bool fixedNumber(long long value, int width, std::string& out) {
    if (value < 0) return false;
    std::string digits = std::to_string(value);
    if (digits.size() > static_cast<size_t>(width)) return false;
    out += std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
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
    std::string digits;
    for (const char* p = buf; *p; ++p)
        if (*p != '.') digits += *p;
    if (digits.size() > 9) return false;
    out += " " + std::string(9 - digits.size(), '0') + digits;
    return true;
}

std::string fixedText(std::string text, int width) {
    text.resize(static_cast<size_t>(width), ' ');
    return text;
}

std::string fixedDates(const std::string& day) {
    std::string d = day.size() >= 10 ? day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2) : "000000";
    return d + d;
}

long long resultUnitNumber(const std::string& resultUnit) {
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
    std::string user, day, field, value;
    int project = 0;
};

class FixedWidthFile {
public:
    explicit FixedWidthFile(std::string code) : code_(std::move(code)), wide_(code_ == "214004") {}
    std::string text = "000000\n";
    Misfit misfit;
    bool failed = false;

    void timeRecord(const PayrollUser& u, const SalaryRow& s) {
        start(u, s.day, s.ProjectID);
        std::string line = code_;
        number(line, u.EmployeNumber, 10, "EmployeNumber");
        number(line, s.TypeNumber, 3, "TypeNumber");
        double hours = s.minutes / 60.0;
        if (wide_) {
            amount(line, hours, "RegTime");
            line += "0000000000" + std::string(17, '0') + fixedDates(s.day);
            tail(line, s.ResultUnit, s.ProjectID);
        } else {
            number(line, resultUnitNumber(s.ResultUnit), 6, "ResultUnit");
            number(line, s.ProjectID, 6, "ProjectID");
            line += "      ";
            amount(line, hours, "RegTime");
            line += "0000000000" + std::string(17, '0') + fixedDates(s.day);
        }
        text += line + "\n";
    }

    void articleRecord(const PayrollUser& u, const ArticleRow& a) {
        start(u, a.day, a.ProjectID);
        std::string line = code_;
        number(line, u.EmployeNumber, 10, "EmployeNumber");
        number(line, a.ArtID, 3, "ArtID");
        std::string name = a.name;
        if (wide_) {
            amount(line, a.Quantity, "Quantity");
            amount(line, a.Price, "Price");
            line += std::string(17, '0') + fixedDates(a.day);
            tail(line, a.ResultUnit, a.ProjectID);
            line += fixedText(truncateText(name, 66), 66);
        } else {
            number(line, resultUnitNumber(a.ResultUnit), 6, "ResultUnit");
            number(line, a.ProjectID, 6, "ProjectID");
            line += fixedText(truncateText(name, 6), 6);
            amount(line, a.Quantity, "Quantity");
            amount(line, a.Price, "Price");
            line += std::string(17, '0') + fixedDates(a.day);
        }
        text += line + "\n";
    }

private:
    void start(const PayrollUser& u, const std::string& day, int project) {
        user_ = u.UserName;
        day_ = day;
        project_ = project;
    }
    void refuse(const char* field, const std::string& value) {
        if (failed) return;
        failed = true;
        misfit = {user_, day_, field, value, project_};
    }
    void number(std::string& line, long long value, int width, const char* field) {
        if (!fixedNumber(value, width, line)) {
            refuse(field, std::to_string(value));
            line += std::string(static_cast<size_t>(width), '0');
        }
    }
    void amount(std::string& line, double value, const char* field) {
        if (!fixedAmount(value, line)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", value);
            refuse(field, buf);
            line += "0000000000";
        }
    }
    void tail(std::string& line, const std::string& resultUnit, int project) {
        line += fixedText(resultUnit, 20) + fixedText(std::to_string(project), 20) + std::string(27, ' ');
    }
    std::string code_;
    bool wide_;
    std::string user_, day_;
    int project_ = 0;
};

std::string twoDecimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

// lon.si: the SIE head of a salary file and one #ANST block a user.
// false when the company statement failed.
bool composeSie(const PayrollRequest& r, const std::vector<PayrollUser>& users, std::string& text) {
    std::string company, taxNumber;
    if (dbQuery(sqlf("SELECT CompanyName, TaxNumber FROM KX_CompanyInfo"), [&](const DbRow& row) {
            if (!company.empty() || !taxNumber.empty()) return;
            company = row.text(1, 75);
            taxNumber = row.text(2, 25);
        }) != 0)
        return false;
    std::string version, today;
    getProductConfig("APPVERSION", version);
    DateRecord now;
    getCurrentDate(now);
    today = compactDate(now.date);
    const std::string user = sieQuoted(sessionUser().UserName);
    std::string out;
    auto line = [&out](const std::string& l) { out += l + "\n"; };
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
        line("#ANST " + std::to_string(u.EmployeNumber));
        line("{ ");
        for (const SalaryRow& s : u.salary) {
            line("#LART " + std::to_string(s.TypeNumber) + " " + twoDecimals(s.minutes / 60.0) + " 0.00");
            line("[");
            line("]");
        }
        for (const ArticleRow& a : u.articles) {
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
        line("} ");
    }
    text = sieCodePage(out);
    return true;
}

void printResultHead() {
    outWrite("<html>\n<head>\n<title>SIE4</title>\n"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../StyleSheets/KX_Normal_Sheet.css\">\n"
             "<script language=\"JavaScript\" src=\"../Utilities.js\"></script>\n"
             "</head>\n<body onLoad=\"self.focus()\">\n");
}

void printResultPage(const std::string& fileName, const std::string& notice) {
    printResultHead();
    if (!notice.empty()) outWrite("<p class=\"error\">" + notice + "</p>\n");
    outWrite("<table>\n<tr><td>");
    printWord(28);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    outPrintf("</td></tr>\n<tr><td><a href=\"../excelfiles/%s?rnd=%d\">", htmlQuote(fileName).c_str(), std::rand());
    printWord(27);
    outWrite("</a></td></tr>\n<tr><td><input type=\"button\" value=\"");
    printWord(29);
    outWrite("\" onClick=\"self.close()\"></td></tr>\n</table>\n</body>\n</html>\n");
}

void printMisfit(const Misfit& m) {
    printResultHead();
    outWrite("<p class=\"error\">");
    printWord(30);
    outWrite(" ");
    printHtml(m.user);
    outPrintf(", %s, %d, %s, %s", htmlQuote(m.day).c_str(), m.project, m.field.c_str(), m.value.c_str());
    outWrite("</p>\n</body>\n</html>\n");
}

void printOpenFailure() {
    outWrite("ERROR Could not open file.");
    logSqlError(__FILE__, __LINE__, "ERROR Could not open file.");
}

}  // namespace

void writePayrollExport(const PayrollRequest& r, const std::vector<PayrollUser>& users) {
    std::string program, folder, fileName, text, notice;
    getSetting("SalaryProgram", program);
    getProductConfig("EXCELPATH", folder);
    bool fixed = program == "hogia";
    if (fixed) {
        getSetting("SalaryExportFileName", fileName);
        std::string code;
        getSetting("SalaryExportFileType", code);
        FixedWidthFile file(code);
        for (const PayrollUser& u : users) {
            for (const SalaryRow& s : u.salary) file.timeRecord(u, s);
            for (const ArticleRow& a : u.articles) file.articleRecord(u, a);
        }
        if (file.failed) {
            printMisfit(file.misfit);
            return;
        }
        text = file.text + "999999\n";
    } else {
        fileName = "lon.si";
        if (!composeSie(r, users, text)) {
            printRefusal();
            return;
        }
    }
    if (folder.empty() || !isPlainFileName(fileName) || !sieCommitFile(folder, fileName, text)) {
        printOpenFailure();
        return;
    }
    printResultPage(fileName, notice);
}
