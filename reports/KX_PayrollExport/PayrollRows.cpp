// The rows of the salary report and export: three statements whatever the
// number of users (the users, their salary time, their salary articles).
#include <map>

#include "KX_Global.h"
#include "Payroll.h"

namespace {

// "AND <column> IN (...)" for the posted users when FirstSelection is 2.
Sql userFilter(const PayrollRequest& r, const char* alias) {
    Sql s;
    if (r.FirstSelection != 2) return s;
    s.append(" AND ?.UserName IN (", sqlIdent(alias));
    if (r.UserNames.empty()) s.appendTrusted("NULL");
    for (size_t i = 0; i < r.UserNames.size(); ++i) {
        if (i) s.appendTrusted(",");
        s.append("?", r.UserNames[i]);
    }
    s.appendTrusted(")");
    return s;
}

Sql period(const PayrollRequest& r, const char* alias) {
    return sqlf(" ?.RegDate >= ? AND ?.RegDate <= ?", sqlIdent(alias), sqlDate(r.FromDate), sqlIdent(alias),
                sqlDate(r.ToDate));
}

}  // namespace

PayrollLoad loadPayroll(const PayrollRequest& r, bool exportRows, std::vector<PayrollUser>& users) {
    users.clear();
    std::map<std::string, size_t> index;
    SqlIdent lang = languageColumn();
    Sql who = sqlf(
        "SELECT u.UserName, u.User_FName, u.User_LName, u.Address, u.Zipcode, u.City, u.EmployeNumber "
        "FROM vw_ELQ_KX_Users u WHERE u.UserName IN (SELECT r.UserName FROM NURV_TimeTable r JOIN KX_TimeTypes t "
        "ON t.TimeTypeID = r.TimeTypeID WHERE t.OnSalary = 1 AND? UNION SELECT x.UserName FROM NURV_Extra x "
        "JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID WHERE a.OnSalary = 1 AND?)? "
        "ORDER BY u.UserName, u.User_FName, u.User_LName",
        period(r, "r"), period(r, "x"), userFilter(r, "u"));
    int rc = dbQuery(who, [&](const DbRow& row) {
        PayrollUser u;
        u.UserName = row.text(1, 15);
        u.FName = row.text(2, 50);
        u.LName = row.text(3, 50);
        u.Address = row.text(4, 50);
        u.ZipCode = row.text(5, 20);
        u.City = row.text(6, 50);
        u.EmployeNumber = row.integer(7);
        index[u.UserName] = users.size();
        users.push_back(std::move(u));
    });
    if (rc != 0) return PayrollLoad::SalaryFailed;
    if (users.empty()) return PayrollLoad::Done;

    Sql salary;
    if (exportRows)
        salary = sqlf(
            "SELECT r.UserName, t.TimeTypeID, t.TypeNumber, t.?, SUM(r.RegTime), r.ProjectID, r.RegDate, p.ResultUnit "
            "FROM NURV_TimeTable r JOIN KX_TimeTypes t ON t.TimeTypeID = r.TimeTypeID "
            "JOIN KX_Project p ON p.ProjectID = r.ProjectID WHERE t.OnSalary = 1 AND?? "
            "GROUP BY r.UserName, r.ProjectID, r.RegDate, t.TimeTypeID, t.TypeNumber, t.?, p.ResultUnit "
            "ORDER BY r.UserName, r.RegDate, t.TypeNumber, t.TimeTypeID, r.ProjectID",
            lang, period(r, "r"), userFilter(r, "r"), lang);
    else
        salary = sqlf(
            "SELECT r.UserName, t.TimeTypeID, t.TypeNumber, t.?, SUM(r.RegTime) "
            "FROM NURV_TimeTable r JOIN KX_TimeTypes t ON t.TimeTypeID = r.TimeTypeID WHERE t.OnSalary = 1 AND?? "
            "GROUP BY r.UserName, t.TimeTypeID, t.TypeNumber, t.? ORDER BY r.UserName, t.TypeNumber, t.TimeTypeID",
            lang, period(r, "r"), userFilter(r, "r"), lang);
    rc = dbQuery(salary, [&](const DbRow& row) {
        auto it = index.find(row.text(1, 15));
        if (it == index.end()) return;
        SalaryRow s;
        s.TimeTypeID = row.integer(2);
        s.TypeNumber = row.integer(3);
        s.TypeName = row.text(4, 255);
        s.minutes = row.integer(5);
        if (exportRows) {
            s.ProjectID = row.integer(6);
            s.day = row.timestamp(7).substr(0, 10);
            s.ResultUnit = row.text(8, 8);
        }
        users[it->second].salary.push_back(std::move(s));
    });
    if (rc != 0) return PayrollLoad::SalaryFailed;

    Sql articles = sqlf(
        "SELECT x.UserName, x.ArtID, x.Article, x.Quantity, x.Unit, x.Price, x.RegDate, a.?, x.ProjectID, "
        "p.ResultUnit FROM NURV_Extra x JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID "
        "LEFT JOIN KX_Project p ON p.ProjectID = x.ProjectID WHERE a.OnSalary = 1 AND?? "
        "ORDER BY x.UserName, x.RegDate, x.MKey",
        lang, period(r, "x"), userFilter(r, "x"));
    rc = dbQuery(articles, [&](const DbRow& row) {
        auto it = index.find(row.text(1, 15));
        if (it == index.end()) return;
        ArticleRow a;
        a.ArtID = row.integer(2);
        a.Article = row.text(3, 100);
        a.Quantity = row.real(4);
        a.Unit = row.text(5, 10);
        a.Price = row.real(6);
        a.day = row.timestamp(7).substr(0, 10);
        a.name = row.text(8, 150);
        a.ProjectID = row.integer(9);
        a.ResultUnit = row.text(10, 8);
        users[it->second].articles.push_back(std::move(a));
    });
    return rc != 0 ? PayrollLoad::ArticlesFailed : PayrollLoad::Done;
}
