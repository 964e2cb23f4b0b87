// The rows of the salary report and export: a fixed number of statements
// whatever the number of users (their salary time, with the types and the
// projects' result units for the export, their salary articles, the users).
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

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

// The export's salary time: per user, day, time type and project (whose
// project exists), in user, day, type number, type and project order. The
// period's rows are read as they are, with the salary types and the
// projects' result units beside them, and summed here: a year of a firm is
// as many groups as rows, which the database would sort on disk.
int loadExportSalary(const PayrollRequest& r, std::map<std::string, PayrollUser>& usersByName) {
    struct Type {
        int number = 0;
        std::string name;
    };
    std::unordered_map<int, Type> types;
    int rc = dbQuery(sqlf("SELECT t.TimeTypeID, t.TypeNumber, t.? FROM KX_TimeTypes t WHERE t.OnSalary = 1",
                          languageColumn()),
                     [&](const DbRow& row) { types[row.integer(1)] = Type{row.integer(2), row.text(3, 255)}; });
    if (rc != 0) return rc;
    std::unordered_map<int, std::string> units;
    rc = dbQuery(sqlf("SELECT p.ProjectID, p.ResultUnit FROM KX_Project p"),
                 [&](const DbRow& row) { units[row.integer(1)] = row.text(2, 8); });
    if (rc != 0) return rc;

    // Users by name rank and days as day numbers, so that the rows sort on
    // whole numbers.
    struct Time {
        int user = 0, day = 0, typeNumber = 0, typeId = 0, project = 0, minutes = 0;
        const Type* type = nullptr;
        const std::string* unit = nullptr;
    };
    std::unordered_map<std::string, int> userIds;
    std::vector<std::string> userNames;
    std::vector<Time> rows;
    rc = dbQuery(sqlf("SELECT r.UserName, r.RegDate, r.TimeTypeID, r.ProjectID, r.RegTime FROM NURV_TimeTable r "
                      "WHERE r.TimeTypeID IN (SELECT t.TimeTypeID FROM KX_TimeTypes t WHERE t.OnSalary = 1) AND??",
                      period(r, "r"), userFilter(r, "r")),
                 [&](const DbRow& row) {
                     if (rows.empty()) rows.reserve(row.resultRows());
                     auto type = types.find(row.integer(3));
                     auto unit = units.find(row.integer(4));
                     if (type == types.end() || unit == units.end() || row.isNull(4)) return;
                     auto [user, added] = userIds.try_emplace(row.text(1, 15), static_cast<int>(userNames.size()));
                     if (added) userNames.push_back(user->first);
                     Time& t = rows.emplace_back();
                     t.user = user->second;
                     t.day = static_cast<int>(row.dayValue(2) / 86400);
                     t.type = &type->second;
                     t.typeNumber = type->second.number;
                     t.typeId = type->first;
                     t.project = unit->first;
                     t.minutes = row.integer(5);
                     t.unit = &unit->second;
                 });
    if (rc != 0) return rc;
    std::vector<int> order(userNames.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return userNames[a] < userNames[b]; });
    std::vector<int> rank(userNames.size());
    for (size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<int>(i);
    for (Time& t : rows) t.user = rank[t.user];
    auto key = [](const Time& t) { return std::tie(t.user, t.day, t.typeNumber, t.typeId, t.project); };
    std::sort(rows.begin(), rows.end(), [&](const Time& a, const Time& b) { return key(a) < key(b); });
    PayrollUser* current = nullptr;
    int currentUser = -1;
    for (size_t i = 0; i < rows.size();) {
        const Time& t = rows[i];
        SalaryRow s;
        s.TimeTypeID = t.typeId;
        s.TypeNumber = t.typeNumber;
        s.TypeName = t.type->name;
        s.ProjectID = t.project;
        s.day = timeToDateText(static_cast<std::int64_t>(t.day) * 86400);
        s.ResultUnit = *t.unit;
        for (; i < rows.size() && key(rows[i]) == key(t); ++i) s.minutes += rows[i].minutes;
        if (t.user != currentUser) {
            const std::string& name = userNames[order[t.user]];
            current = &usersByName[name];
            current->UserName = name;
            currentUser = t.user;
        }
        current->salary.push_back(std::move(s));
    }
    return 0;
}

}  // namespace

PayrollLoad loadPayroll(const PayrollRequest& r, bool exportRows, std::vector<PayrollUser>& users) {
    users.clear();
    // The period is read once: the salary rows and the articles name the
    // users, whose details follow by name.
    std::map<std::string, PayrollUser> byName;
    SqlIdent lang = languageColumn();
    PayrollUser* current = nullptr;
    int rc = 0;
    if (exportRows) {
        rc = loadExportSalary(r, byName);
    } else {
        Sql salary = sqlf(
            "SELECT r.UserName, t.TimeTypeID, t.TypeNumber, t.?, SUM(r.RegTime) "
            "FROM NURV_TimeTable r JOIN KX_TimeTypes t ON t.TimeTypeID = r.TimeTypeID WHERE t.OnSalary = 1 AND?? "
            "GROUP BY r.UserName, t.TimeTypeID, t.TypeNumber, t.? ORDER BY r.UserName, t.TypeNumber, t.TimeTypeID",
            lang, period(r, "r"), userFilter(r, "r"), lang);
        rc = dbQuery(salary, [&](const DbRow& row) {
            std::string name = row.text(1, 15);
            if (!current || current->UserName != name) {
                current = &byName[name];
                current->UserName = std::move(name);
            }
            SalaryRow s;
            s.TimeTypeID = row.integer(2);
            s.TypeNumber = row.integer(3);
            s.TypeName = row.text(4, 255);
            s.minutes = row.integer(5);
            current->salary.push_back(std::move(s));
        });
    }
    if (rc != 0) return PayrollLoad::SalaryFailed;

    Sql articles = sqlf(
        "SELECT x.UserName, x.ArtID, x.Article, x.Quantity, x.Unit, x.Price, x.RegDate, a.?, x.ProjectID, "
        "p.ResultUnit FROM NURV_Extra x JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID "
        "LEFT JOIN KX_Project p ON p.ProjectID = x.ProjectID WHERE a.OnSalary = 1 AND?? "
        "ORDER BY x.UserName, x.RegDate, x.MKey",
        lang, period(r, "x"), userFilter(r, "x"));
    current = nullptr;
    const int articlesRc = dbQuery(articles, [&](const DbRow& row) {
        std::string name = row.text(1, 15);
        if (!current || current->UserName != name) {
            current = &byName[name];
            current->UserName = std::move(name);
        }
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
        current->articles.push_back(std::move(a));
    });
    if (byName.empty()) return articlesRc != 0 ? PayrollLoad::ArticlesFailed : PayrollLoad::Done;

    // The users with rows, in user name order; a name without a user row is
    // left out.
    Sql names;
    for (const auto& [name, u] : byName) {
        if (!names.empty()) names.appendTrusted(",");
        names.append("?", name);
    }
    rc = dbQuery(sqlf("SELECT u.UserName, u.User_FName, u.User_LName, u.Address, u.Zipcode, u.City, u.EmployeNumber "
                      "FROM vw_ELQ_KX_Users u WHERE u.UserName IN (?) ORDER BY u.UserName, u.User_FName, u.User_LName",
                      names),
                 [&](const DbRow& row) {
                     auto it = byName.find(row.text(1, 15));
                     if (it == byName.end()) return;
                     PayrollUser u = std::move(it->second);
                     byName.erase(it);
                     u.FName = row.text(2, 50);
                     u.LName = row.text(3, 50);
                     u.Address = row.text(4, 50);
                     u.ZipCode = row.text(5, 20);
                     u.City = row.text(6, 50);
                     u.EmployeNumber = row.integer(7);
                     users.push_back(std::move(u));
                 });
    if (rc != 0) return PayrollLoad::SalaryFailed;
    return articlesRc != 0 ? PayrollLoad::ArticlesFailed : PayrollLoad::Done;
}
