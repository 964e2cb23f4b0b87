// The rows of the salary report and export: a fixed number of statements
// whatever the number of users (their salary time, with the types and the
// projects' result units for the export, their salary articles, the users).
#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "KX_Global.h"
#include "Payroll.h"

namespace {

// "AND <column> IN (...)" for the posted users when FirstSelection is kChosenUsers.
Sql userFilter(const PayrollRequest& r, const char* alias) {
    Sql s;
    if (r.FirstSelection != kChosenUsers) return s;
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

// User names found by a view of the row's text, without a copy.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Values by a whole-number key, found without hashing where the keys lie
// close together (as keys taken as the highest plus one do): a table over the
// keys' range, else a hash map. A key added twice keeps its last value.
template <class T>
class KeyedValues {
public:
    void add(int key, const T& value) { values_.emplace_back(key, value); }
    // After the last add.
    void index() {
        if (values_.empty()) return;
        auto [lo, hi] = std::minmax_element(values_.begin(), values_.end(),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        const long long span = static_cast<long long>(hi->first) - lo->first + 1;
        if (span <= 4 * static_cast<long long>(values_.size()) + 1024) {
            first_ = lo->first;
            slots_.assign(static_cast<size_t>(span), -1);
            for (size_t i = 0; i < values_.size(); ++i)
                slots_[static_cast<size_t>(values_[i].first - first_)] = static_cast<int>(i);
        } else {
            for (size_t i = 0; i < values_.size(); ++i) hashed_[values_[i].first] = static_cast<int>(i);
        }
    }
    const T* find(int key) const {
        int at = -1;
        if (!slots_.empty()) {
            const long long slot = key - first_;
            if (slot >= 0 && slot < static_cast<long long>(slots_.size())) at = slots_[static_cast<size_t>(slot)];
        } else if (auto it = hashed_.find(key); it != hashed_.end()) {
            at = it->second;
        }
        return at < 0 ? nullptr : &values_[static_cast<size_t>(at)].second;
    }

private:
    std::vector<std::pair<int, T>> values_;
    long long first_ = 0;
    std::vector<int> slots_;
    std::unordered_map<int, int> hashed_;
};

// Puts one user's times in day, type number, type and project order and
// makes the rows of one group one. The rows are placed by a count per day
// (in scratch, kept from user to user) and each day's few rows then sorted;
// days spread much wider than the rows are sorted whole instead.
void orderTimes(std::vector<SalaryTime>& times, std::vector<SalaryTime>& scratch) {
    if (times.empty()) return;
    auto inDay = [](const SalaryTime& a, const SalaryTime& b) {
        return std::tie(a.TypeNumber, a.TimeTypeID, a.ProjectID) < std::tie(b.TypeNumber, b.TimeTypeID, b.ProjectID);
    };
    auto [lo, hi] = std::minmax_element(times.begin(), times.end(),
                                        [](const SalaryTime& a, const SalaryTime& b) { return a.day < b.day; });
    const int first = lo->day;
    const size_t days = static_cast<size_t>(static_cast<long long>(hi->day) - first + 1);
    if (days > 4 * times.size() + 64) {
        std::sort(times.begin(), times.end(), [&](const SalaryTime& a, const SalaryTime& b) {
            return a.day != b.day ? a.day < b.day : inDay(a, b);
        });
        scratch.assign(times.begin(), times.end());
    } else {
        std::vector<size_t> start(days + 1, 0);
        for (const SalaryTime& t : times) ++start[static_cast<size_t>(t.day - first) + 1];
        for (size_t d = 1; d <= days; ++d) start[d] += start[d - 1];
        scratch.resize(times.size());
        for (const SalaryTime& t : times) scratch[start[static_cast<size_t>(t.day - first)]++] = t;
        for (auto day = scratch.begin(), next = day; day != scratch.end(); day = next) {
            while (next != scratch.end() && next->day == day->day) ++next;
            std::sort(day, next, inDay);
        }
    }
    times.clear();
    for (const SalaryTime& t : scratch) {
        if (!times.empty() && times.back().day == t.day && !inDay(times.back(), t)) times.back().minutes += t.minutes;
        else times.push_back(t);
    }
}

// The export's salary time: per user, day, time type and project (whose
// project exists), each user's in day, type number, type and project order.
// A year of a firm is about as many groups as rows, so the rows are read as
// they are and summed here. Each row comes as one text, "day type project
// minutes user": the driver's cost goes by rows and columns, not by bytes.
// The texts are made by parallel workers while the leader passes them on:
// for this statement, in a transaction of its own, a worker costs nothing to
// start and a row nothing to pass (by the default costs the planner keeps a
// long stream of rows in one process, at about twice the time), and nothing
// is compiled (it costs more than it saves on a stream of rows).
DbResult loadExportSalary(const PayrollRequest& r, std::map<std::string, PayrollUser>& usersByName) {
    KeyedValues<int> typeNumbers;
    DbResult rc = dbQuery(sqlf("SELECT t.TimeTypeID, t.TypeNumber FROM KX_TimeTypes t WHERE t.OnSalary = 1"),
                     [&](const DbRow& row) { typeNumbers.add(row.integer(1), row.integer(2)); });
    if (!rc.done()) return rc;
    typeNumbers.index();
    struct Unit {
        char text[sizeof SalaryTime::unit] = {};
        unsigned char size = 0;
    };
    KeyedValues<Unit> units;
    rc = dbQuery(sqlf("SELECT p.ProjectID, p.ResultUnit FROM KX_Project p"), [&](const DbRow& row) {
        Unit u;
        std::string_view text = row.view(2, sizeof u.text);
        text.copy(u.text, text.size());
        u.size = static_cast<unsigned char>(text.size());
        units.add(row.integer(1), u);
    });
    if (!rc.done()) return rc;
    units.index();

    struct Rows {
        std::string name;
        std::vector<SalaryTime> times;
    };
    std::vector<Rows> byUser;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> userIndex;
    Rows* current = nullptr;
    bool readable = true;
    {
        DbTransaction tx;
        if (tx.started())
            dbExec(sqlf("SELECT set_config('parallel_setup_cost', '0', true), "
                        "set_config('parallel_tuple_cost', '0', true), set_config('jit', 'off', true)"))
                .dropped("planner settings only: the rows are the same without them");
        rc = dbQuery(
            sqlf("SELECT concat_ws(' ', r.RegDate - DATE '1970-01-01', r.TimeTypeID, r.ProjectID, "
                 "COALESCE(r.RegTime, 0), r.UserName) FROM NURV_TimeTable r WHERE r.TimeTypeID IN (SELECT "
                 "t.TimeTypeID FROM KX_TimeTypes t WHERE t.OnSalary = 1) AND r.ProjectID IS NOT NULL AND??",
                 period(r, "r"), userFilter(r, "r")),
            [&](const DbRow& row) {
                std::string_view text = row.view(1);
                const char* p = text.data();
                const char* end = p + text.size();
                int day = 0, type = 0, project = 0, minutes = 0;
                for (int* field : {&day, &type, &project, &minutes}) {
                    auto [next, ec] = std::from_chars(p, end, *field);
                    if (ec != std::errc() || next == end || *next != ' ') {
                        readable = false;
                        return;
                    }
                    p = next + 1;
                }
                const int* number = typeNumbers.find(type);
                const Unit* unit = units.find(project);
                if (!number || !unit) return;
                const std::string_view name(p, static_cast<size_t>(end - p));
                if (!current || current->name != name) {
                    auto [at, added] = userIndex.try_emplace(std::string(name), byUser.size());
                    if (added) byUser.push_back({at->first, {}});
                    current = &byUser[at->second];
                }
                SalaryTime& t = current->times.emplace_back();
                t.day = day;
                t.TypeNumber = *number;
                t.TimeTypeID = type;
                t.ProjectID = project;
                t.minutes = minutes;
                std::copy(unit->text, unit->text + unit->size, t.unit);
                t.unitSize = unit->size;
            });
        if (tx.commit().failed()) rc = DbOutcome::Failed;
    }
    if (!rc.done()) return rc;
    if (!readable) return DbOutcome::Failed;
    std::vector<SalaryTime> scratch;
    for (Rows& rows : byUser) {
        orderTimes(rows.times, scratch);
        PayrollUser& u = usersByName[rows.name];
        u.UserName = rows.name;
        u.times = std::move(rows.times);
    }
    return DbOutcome::Done;
}

}  // namespace

PayrollLoad loadPayroll(const PayrollRequest& r, bool exportRows, std::vector<PayrollUser>& users) {
    users.clear();
    // The period is read once: the salary rows and the articles name the
    // users, whose details follow by name.
    std::map<std::string, PayrollUser> byName;
    SqlIdent lang = languageColumn();
    PayrollUser* current = nullptr;
    DbResult rc = DbOutcome::Done;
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
            s.TypeNumber = row.integer(3);
            s.TypeName = row.text(4, 255);
            s.minutes = row.integer(5);
            current->salary.push_back(std::move(s));
        });
    }
    if (!rc.done()) return PayrollLoad::SalaryFailed;

    Sql articles = sqlf(
        "SELECT x.UserName, x.ArtID, x.Article, x.Quantity, x.Unit, x.Price, x.RegDate, a.?, x.ProjectID, "
        "p.ResultUnit FROM NURV_Extra x JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID "
        "LEFT JOIN KX_Project p ON p.ProjectID = x.ProjectID WHERE a.OnSalary = 1 AND?? "
        "ORDER BY x.UserName, x.RegDate, x.MKey",
        lang, period(r, "x"), userFilter(r, "x"));
    current = nullptr;
    const DbResult articlesRc = dbQuery(articles, [&](const DbRow& row) {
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
    if (byName.empty()) return !articlesRc.done() ? PayrollLoad::ArticlesFailed : PayrollLoad::Done;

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
    if (!rc.done()) return PayrollLoad::SalaryFailed;
    return !articlesRc.done() ? PayrollLoad::ArticlesFailed : PayrollLoad::Done;
}
