// KX_PayrollExport: the salary report and the files for salary programs.
// The rows of a period for the chosen users, grouped per user.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// FirstSelection: every user, or the posted UserNames (any other value
// reads as every user).
enum UserSelection : int { kAllUsers = 1, kChosenUsers = 2 };

struct PayrollRequest {
    int CreateSIE4 = 0;
    int FirstSelection = 0;
    std::string FromDate, ToDate;
    std::vector<std::string> UserNames;  // used when FirstSelection is kChosenUsers
};

// The report's salary time: per time type.
struct SalaryRow {
    int TypeNumber = 0;
    std::string TypeName;
    int minutes = 0;
};

// The export's salary time: per day, time type and project.
struct SalaryTime {
    int day = 0;  // days since 1970-01-01
    int TypeNumber = 0, TimeTypeID = 0, ProjectID = 0;
    int minutes = 0;
    // The project's result unit, up to 8 characters, kept in the row so that
    // a line is written without a look-up.
    char unit[8] = {};
    unsigned char unitSize = 0;
    std::string_view ResultUnit() const { return {unit, unitSize}; }
};

// A registered article or extra whose article counts for salary.
struct ArticleRow {
    int ArtID = 0;
    std::string Article, Unit, name, day, ResultUnit;
    double Quantity = 0, Price = 0;
    int ProjectID = 0;
};

struct PayrollUser {
    std::string UserName, FName, LName, Address, ZipCode, City;
    int EmployeNumber = 0;
    std::vector<SalaryRow> salary;  // the report
    std::vector<SalaryTime> times;  // the export
    std::vector<ArticleRow> articles;
};

// The users of the period that have salary time or salary articles, in user
// name order, with their rows (export: times per day, else salary per time
// type). After a failed read the users and rows are incomplete: no file may
// be made of them.
enum class PayrollLoad { Done, SalaryFailed, ArticlesFailed };
PayrollLoad loadPayroll(const PayrollRequest& r, bool exportRows, std::vector<PayrollUser>& users);

// Writes the export file and prints its page.
void writePayrollExport(const PayrollRequest& r, const std::vector<PayrollUser>& users);

// Fixed-width fields, appended to out. Each returns false when the value
// does not fit the width (or is negative): the file has no sign and digits
// are never cut.
bool fixedNumber(long long value, int width, std::string& out);
bool fixedAmount(double value, std::string& out);  // 10 characters
bool fixedHours(int minutes, std::string& out);    // as fixedAmount(minutes / 60.0)
void fixedText(std::string_view text, size_t width, std::string& out);  // cut or filled with blanks
void fixedDates(std::string_view day, std::string& out);  // YYMMDD twice of "YYYY-MM-DD"
void fixedDates(int day, std::string& out);               // of days since 1970-01-01
// The value of the leading digits of a result unit (0 without), capped so
// that a long run of digits still reads as too wide.
long long resultUnitNumber(std::string_view resultUnit);
