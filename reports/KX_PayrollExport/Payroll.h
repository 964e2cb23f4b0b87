// KX_PayrollExport: the salary report and the files for salary programs.
// The rows of a period for the chosen users, grouped per user.
#pragma once
#include <string>
#include <vector>

struct PayrollRequest {
    int CreateSIE4 = 0;
    int FirstSelection = 0;
    std::string FromDate, ToDate;
    std::vector<std::string> UserNames;  // used when FirstSelection is 2
};

// Salary time: per time type in the report; per project, day and time type
// in the export.
struct SalaryRow {
    int TimeTypeID = 0, TypeNumber = 0;
    std::string TypeName;
    int minutes = 0;
    int ProjectID = 0;
    std::string day;  // "YYYY-MM-DD" (export rows)
    std::string ResultUnit;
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
    std::vector<SalaryRow> salary;
    std::vector<ArticleRow> articles;
};

// The users of the period that have salary time or salary articles, in user
// name order, with their rows (export: per day, else per time type). After a
// failed read the users and rows are incomplete: no file may be made of them.
enum class PayrollLoad { Done, SalaryFailed, ArticlesFailed };
PayrollLoad loadPayroll(const PayrollRequest& r, bool exportRows, std::vector<PayrollUser>& users);

// Writes the export file and prints its page.
void writePayrollExport(const PayrollRequest& r, const std::vector<PayrollUser>& users);

// Fixed-width fields. Each returns false when the value does not fit the
// width (or is negative): the file has no sign and digits are never cut.
bool fixedNumber(long long value, int width, std::string& out);
bool fixedAmount(double value, std::string& out);  // 10 characters
std::string fixedText(std::string text, int width);
std::string fixedDates(const std::string& day);    // YYMMDD twice
// The value of the leading digits of a result unit (0 without), capped so
// that a long run of digits still reads as too wide.
long long resultUnitNumber(const std::string& resultUnit);
