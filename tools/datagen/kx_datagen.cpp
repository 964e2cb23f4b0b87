// Benchmark data generator: writes a psql script of COPY blocks that fills
// an installed database (schema and installation data, no demo data) with
// users, customers, a catalogue, projects with phases, parts, members and
// plans, working calendars, registered time and extras.
//
// Usage:
//   kx_datagen [--size small|medium|large] [--users N] [--projects N]
//              [--phases N] [--parts N] [--time-rows N] [--years N]
//              [--plan-days N] [--seed N]  > data.sql
//   psql -X -q -v ON_ERROR_STOP=1 -d DBNAME -f data.sql
// or straight through a pipe:  kx_datagen --size large | psql ... -d DBNAME
//
// Sizes (users / projects / phases x parts per project / time rows / years):
//   small   20 /    50 / 3 x 3 /     5,000 / 1
//   medium 100 /   500 / 4 x 4 /   200,000 / 2
//   large  500 / 5,000 / 5 x 4 / 2,000,000 / 3
// Options given after --size override its values. Registered time ends on
// 2026-12-14 and goes back the given number of years. Every user's password
// is "bench2026". The script runs in one transaction and rebuilds the
// indexes of the large tables after their rows are in.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Params {
    int users = 20;
    int projects = 50;
    int phases = 3;
    int parts = 3;
    long timeRows = 5000;
    int years = 1;
    int planDays = 5;
    unsigned seed = 1;
};

bool applySize(Params &p, const std::string &size) {
    if (size == "small") {
        p = Params{};
    } else if (size == "medium") {
        p.users = 100; p.projects = 500; p.phases = 4; p.parts = 4;
        p.timeRows = 200000; p.years = 2;
    } else if (size == "large") {
        p.users = 500; p.projects = 5000; p.phases = 5; p.parts = 4;
        p.timeRows = 2000000; p.years = 3;
    } else {
        return false;
    }
    return true;
}

[[noreturn]] void usage(const char *msg) {
    std::fprintf(stderr, "kx_datagen: %s\n"
                 "usage: kx_datagen [--size small|medium|large] [--users N] [--projects N]\n"
                 "       [--phases N] [--parts N] [--time-rows N] [--years N] [--plan-days N]"
                 " [--seed N]\n", msg);
    std::exit(2);
}

long positive(const char *opt, const char *text) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < 1 || v > 100000000)
        usage((std::string(opt) + " needs a positive number").c_str());
    return v;
}

// Days since 1970-01-01 to and from a civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string civilText(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
    return buf;
}

bool isWeekday(long day) {
    const long dow = ((day % 7) + 11) % 7;  // 1970-01-01 was a Thursday (4)
    return dow >= 1 && dow <= 5;
}

// Output through one large buffer; COPY text needs no quoting because no
// generated value holds a tab, newline or backslash.
class Out {
public:
    Out() { buf_.reserve(1 << 20); }
    ~Out() { flush(); }
    Out &operator<<(const std::string &s) { buf_ += s; check(); return *this; }
    Out &operator<<(const char *s) { buf_ += s; check(); return *this; }
    Out &operator<<(long v) { buf_ += std::to_string(v); check(); return *this; }
    Out &operator<<(int v) { buf_ += std::to_string(v); check(); return *this; }
    Out &operator<<(char c) { buf_ += c; return *this; }
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), stdout) != buf_.size()) {
            std::perror("kx_datagen: write");
            std::exit(1);
        }
        buf_.clear();
    }

private:
    void check() { if (buf_.size() > (1 << 20)) flush(); }
    std::string buf_;
};

const char *const kPasswordHash =
    "$6$kxbench$7v16zN90K51SaaHxcpxok26v/1I5lBQQqDKNFtjouquhwN6qR1IttZMs4/YcGG.xEy4zdR8Edfxqdmc7oykKZ.";

std::string userName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "u%05d", i);
    return buf;
}

struct Assignment {
    int project, phase, part;
};

}  // namespace

int main(int argc, char **argv) {
    Params p;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (i + 1 >= argc) usage(("missing value after " + opt).c_str());
        const char *val = argv[++i];
        if (opt == "--size") {
            if (!applySize(p, val)) usage("size must be small, medium or large");
        } else if (opt == "--users") p.users = static_cast<int>(positive("--users", val));
        else if (opt == "--projects") p.projects = static_cast<int>(positive("--projects", val));
        else if (opt == "--phases") p.phases = static_cast<int>(positive("--phases", val));
        else if (opt == "--parts") p.parts = static_cast<int>(positive("--parts", val));
        else if (opt == "--time-rows") p.timeRows = positive("--time-rows", val);
        else if (opt == "--years") p.years = static_cast<int>(positive("--years", val));
        else if (opt == "--plan-days") p.planDays = static_cast<int>(positive("--plan-days", val));
        else if (opt == "--seed") p.seed = static_cast<unsigned>(positive("--seed", val));
        else usage(("unknown option " + opt).c_str());
    }
    if (p.users < 2) usage("--users must be at least 2");
    if (p.users > 99999) usage("--users must be at most 99999");

    std::mt19937 rng(p.seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    const long lastDay = daysFromCivil(2026, 12, 14);
    const long firstDay = daysFromCivil(2026 - p.years, 12, 15);
    std::vector<long> workdays;
    for (long d = firstDay; d <= lastDay; ++d)
        if (isWeekday(d)) workdays.push_back(d);
    const long spanDays = lastDay - firstDay + 1;

    const int leaders = std::max(1, p.users / 20);
    const int groups = std::max(1, std::min(10, p.users / 50));
    const int customers = std::max(1, p.projects / 10);
    const std::string units[] = {"100", "200", "300"};

    Out out;
    out << "-- Generated by kx_datagen: " << p.users << " users, " << p.projects << " projects, "
        << p.phases << "x" << p.parts << " parts, " << p.timeRows << " time rows.\n"
        << "\\set ON_ERROR_STOP 1\n"
           "BEGIN;\n"
           "SET LOCAL maintenance_work_mem = '512MB';\n"
           "SET LOCAL synchronous_commit = off;\n"
           // Keys and indexes of the bulk tables are rebuilt once at the end.
           "CREATE TEMP TABLE kx_datagen_keys ON COMMIT DROP AS\n"
           "  SELECT c.conrelid::regclass::text AS tbl, c.conname, pg_get_constraintdef(c.oid) AS def\n"
           "    FROM pg_constraint c\n"
           "   WHERE c.contype = 'p' AND c.conrelid::regclass::text IN\n"
           "         ('nurv_timetable', 'nurv_extra', 'kx_plannedtime', 'kx_usercalendar');\n"
           "CREATE TEMP TABLE kx_datagen_indexes ON COMMIT DROP AS\n"
           "  SELECT indexname, indexdef FROM pg_indexes i\n"
           "   WHERE i.schemaname = 'public'\n"
           "     AND i.tablename IN ('nurv_timetable', 'nurv_extra', 'kx_plannedtime', 'kx_usercalendar')\n"
           "     AND NOT EXISTS (SELECT 1 FROM kx_datagen_keys k WHERE k.conname = i.indexname);\n"
           "DO $$ DECLARE r record; BEGIN\n"
           "  FOR r IN SELECT * FROM kx_datagen_indexes LOOP\n"
           "    EXECUTE format('DROP INDEX %I', r.indexname); END LOOP;\n"
           "  FOR r IN SELECT * FROM kx_datagen_keys LOOP\n"
           "    EXECUTE format('ALTER TABLE %I DROP CONSTRAINT %I', r.tbl, r.conname); END LOOP;\n"
           "END $$;\n";

    // Registers.
    out << "INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES "
           "('200', 'Consulting', 'Konsult'), ('300', 'Development', 'Utveckling') "
           "ON CONFLICT DO NOTHING;\n";
    out << "COPY KX_UserGroups (UserGroupID, EN, SE) FROM stdin;\n";
    for (int g = 1; g <= groups; ++g) out << g << "\tGroup " << g << "\tGrupp " << g << '\n';
    out << "\\.\n";
    out << "COPY KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday, "
           "Thursday, Friday, Saturday) FROM stdin;\n";
    for (int g = 1; g <= groups; ++g) out << g << "\tX\t0\t480\t480\t480\t480\t480\t0\n";
    out << "\\.\n";

    out << "COPY ELQ_Users (UserName, PassWord, User_FName, User_LName, Address, Zipcode, City, "
           "Country, Phonenumber, Cellphonenumber, Fax, Email, Active_Status, Language, "
           "Personal_Code_Number, CompID) FROM stdin;\n";
    for (int u = 1; u <= p.users; ++u) {
        const std::string n = userName(u);
        out << n << '\t' << kPasswordHash << "\tFirst" << u << "\tLast" << u
            << "\tStreet " << u << "\t111 22\tStockholm\tSweden\t08-" << (100000 + u)
            << "\t070-" << (100000 + u) << "\t\t" << n << "@bench.example\t1\t"
            << (u % 3 == 0 ? "SE" : "EN") << "\t\t1\n";
    }
    out << "\\.\n";
    out << "COPY KX_Users (UserName, User_Role, Active_Status, ProjectOrder, DepartmentID, ResultUnit, "
           "CostPerHour, PricePerHour, UserGroupID, User_Rights, TimeFormat, EmployeNumber, "
           "EmployeType, PlanSavedTime) FROM stdin;\n";
    for (int u = 1; u <= p.users; ++u) {
        const int role = u == 1 ? 1 : (u <= leaders + 1 ? 2 : 3);
        out << userName(u) << '\t' << role << "\t1\t0\t0\t" << units[u % 3] << '\t'
            << (400 + 10 * (u % 20)) << '\t' << (800 + 20 * (u % 20)) << '\t'
            << (1 + u % groups) << "\t0\t" << (u % 2) << '\t' << (1000 + u) << "\t0\t0\n";
    }
    out << "\\.\n";

    out << "COPY KX_UserCalendar (RegDate, UserName, WorkingTime) FROM stdin;\n";
    for (int u = 1; u <= p.users; ++u) {
        const std::string n = userName(u);
        for (long d : workdays) out << civilText(d) << '\t' << n << "\t480\n";
    }
    out << "\\.\n";

    out << "COPY KX_Customers (CustomerID, Company, Name, Address, Zipcode, City, Country, "
           "CountryGroup, Path, CostPerHour, PricePerHour) FROM stdin;\n";
    for (int c = 1; c <= customers; ++c)
        out << c << "\tCustomer " << c << " AB\tC" << (c % 1000) << "\tBox " << c
            << "\t111 22\tStockholm\tSweden\t" << (c % 3) << "\tCustomer" << c << "\t0\t0\n";
    out << "\\.\n";
    out << "COPY KX_Customer_Contacts (CustomerID, ContactID, FName, LName, Email) FROM stdin;\n";
    for (int c = 1; c <= customers; ++c)
        out << c << "\t1\tContact\tPerson " << c << "\tcontact" << c << "@customer.example\n";
    out << "\\.\n";

    // Catalogue: phases 1..P, each with its parts; one project type holding all.
    out << "COPY KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, "
           "CreatedBy, OwnedBy) FROM stdin;\n";
    for (int ph = 1; ph <= p.phases; ++ph)
        out << ph << "\tPhase " << ph << "\tFas " << ph << "\t\t\t1\tAdmin\tAdmin\n";
    out << "\\.\n";
    out << "COPY KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, "
           "CreatedBy, OwnedBy) FROM stdin;\n";
    for (int ph = 1; ph <= p.phases; ++ph)
        for (int pa = 1; pa <= p.parts; ++pa)
            out << ((ph - 1) * p.parts + pa) << '\t' << ph << "\tPart " << ph << '.' << pa
                << "\tAktivitet " << ph << '.' << pa << "\t\t\t1\tAdmin\tAdmin\n";
    out << "\\.\n";
    out << "INSERT INTO KX_Project_Type (TypeID, EN, SE, EN_Description, SE_Description, Active_Status) "
           "VALUES (1, 'Standard', 'Standard', '', '', 1);\n";
    out << "COPY KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) FROM stdin;\n";
    for (int ph = 1; ph <= p.phases; ++ph) out << "1\t" << ph << '\t' << ph << '\n';
    out << "\\.\n";
    out << "COPY KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) FROM stdin;\n";
    for (int ph = 1; ph <= p.phases; ++ph)
        for (int pa = 1; pa <= p.parts; ++pa)
            out << "1\t" << ph << '\t' << ((ph - 1) * p.parts + pa) << '\t' << pa << '\n';
    out << "\\.\n";

    // Projects spread over the period; each gets a leader, three to five
    // members, and every part one of its members.
    struct Project { long start, end; int leader; std::vector<int> members; };
    std::vector<Project> projects(p.projects + 1);
    std::vector<std::vector<Assignment>> byUser(p.users + 1);
    for (int pr = 1; pr <= p.projects; ++pr) {
        Project &x = projects[pr];
        x.start = firstDay + pick(static_cast<int>(spanDays));
        x.end = x.start + 60 + pick(300);
        x.leader = 2 + pick(leaders);
        x.members.push_back(x.leader);
        const int extra = 2 + pick(3);
        for (int k = 0; k < extra; ++k) {
            const int m = 1 + (pr * 7 + k * 13 + pick(p.users)) % p.users;
            bool seen = false;
            for (int y : x.members) seen = seen || y == m;
            if (!seen) x.members.push_back(m);
        }
        for (int ph = 1; ph <= p.phases; ++ph)
            for (int pa = 1; pa <= p.parts; ++pa) {
                const int u = x.members[((ph - 1) * p.parts + pa) % x.members.size()];
                byUser[u].push_back({pr, ph, (ph - 1) * p.parts + pa});
            }
    }
    // A user left without work gets a part of some project.
    for (int u = 1; u <= p.users; ++u)
        if (byUser[u].empty()) {
            const int pr = 1 + (u - 1) % p.projects;
            std::vector<int> &members = projects[pr].members;
            if (std::find(members.begin(), members.end(), u) == members.end()) members.push_back(u);
            byUser[u].push_back({pr, 1, 1});
        }

    out << "COPY KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, "
           "State, ProjectType, CustomerID, Description, DescLanguage, ResultUnit, CostType, PriceType, "
           "ProjectGroup, ProjectID2, OrderNumber, ProjectPath, NoOfPayments, CostPerHour, PricePerHour, "
           "ContractPrice, PlannedCost, RealCost, PlannedPrice, RealPrice, PlanSavedTime) FROM stdin;\n";
    for (int pr = 1; pr <= p.projects; ++pr) {
        const Project &x = projects[pr];
        const int state = x.end < lastDay ? 3 : 2;
        out << pr << "\tProject " << pr << '\t' << userName(x.leader) << '\t' << civilText(x.start)
            << '\t' << civilText(x.end) << '\t' << state << "\t1\t" << (1 + pr % customers)
            << "\tGenerated project\tEN\t" << units[pr % 3] << "\t4\t" << (pr % 5)
            << '\t' << (1 + pr % 2) << "\t\t\t\t1\t0\t1000\t" << (pr % 5 == 0 ? 100000 : 0)
            << "\t0\t0\t0\t0\t0\n";
    }
    out << "\\.\n";

    out << "COPY KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Responsible_UserName, "
           "Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour) FROM stdin;\n";
    for (int pr = 1; pr <= p.projects; ++pr)
        for (int ph = 1; ph <= p.phases; ++ph)
            out << pr << '\t' << ph << "\t2\t\t" << userName(projects[pr].leader) << '\t' << ph << '\t'
                << civilText(projects[pr].start) << '\t' << civilText(projects[pr].end)
                << "\t0\t1000\n";
    out << "\\.\n";
    out << "COPY KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order, "
           "Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour) FROM stdin;\n";
    for (int pr = 1; pr <= p.projects; ++pr)
        for (int ph = 1; ph <= p.phases; ++ph)
            for (int pa = 1; pa <= p.parts; ++pa)
                out << pr << '\t' << ph << '\t' << ((ph - 1) * p.parts + pa) << "\t2\t\t" << pa << '\t'
                    << userName(projects[pr].leader) << '\t' << civilText(projects[pr].start) << '\t'
                    << civilText(projects[pr].end) << "\t0\t1000\n";
    out << "\\.\n";

    out << "COPY KX_Project_Members (ProjectID, UserName) FROM stdin;\n";
    for (int pr = 1; pr <= p.projects; ++pr)
        for (int m : projects[pr].members) out << pr << '\t' << userName(m) << '\n';
    out << "\\.\n";
    out << "COPY KX_Project_Phase_Members (ProjectID, PhaseID, UserName) FROM stdin;\n";
    for (int pr = 1; pr <= p.projects; ++pr)
        for (int ph = 1; ph <= p.phases; ++ph)
            for (int m : projects[pr].members) out << pr << '\t' << ph << '\t' << userName(m) << '\n';
    out << "\\.\n";
    out << "COPY KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) "
           "FROM stdin;\n";
    for (int u = 1; u <= p.users; ++u)
        for (const Assignment &a : byUser[u])
            out << a.project << '\t' << a.phase << '\t' << a.part << '\t' << userName(u) << '\t'
                << civilText(projects[a.project].start) << '\t' << civilText(projects[a.project].end)
                << '\n';
    out << "\\.\n";

    // Plans: planDays consecutive workdays from each assignment's project start.
    out << "COPY KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) FROM stdin;\n";
    for (int u = 1; u <= p.users; ++u) {
        const std::string n = userName(u);
        for (const Assignment &a : byUser[u]) {
            long d = projects[a.project].start;
            for (int k = 0; k < p.planDays; ++d) {
                if (!isWeekday(d)) continue;
                out << civilText(d) << '\t' << n << '\t' << a.project << '\t' << a.phase << '\t' << a.part
                    << '\t' << (60 + 30 * pick(6)) << '\n';
                ++k;
            }
        }
    }
    out << "\\.\n";

    // Registered time: rows spread evenly over users and workdays, each on a
    // part the user is assigned to; DayPos counts from 1 within the day.
    const long userDays = static_cast<long>(p.users) * static_cast<long>(workdays.size());
    out << "COPY NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, "
           "TimeTypeID, Comments, LastEdited, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, "
           "ExportStatus) FROM stdin;\n";
    long written = 0, slot = 0;
    for (int u = 1; u <= p.users && written < p.timeRows; ++u) {
        const std::string n = userName(u);
        const std::vector<Assignment> &work = byUser[u];
        for (long d : workdays) {
            ++slot;
            const long due = p.timeRows * slot / userDays;
            const std::string date = civilText(d);
            for (int pos = 1; written < due; ++pos, ++written) {
                const Assignment &a = work[pick(static_cast<int>(work.size()))];
                const int status = d < lastDay - 90 ? (pick(4) == 0 ? 0 : 6) : 0;
                out << n << '\t' << date << '\t' << pos << '\t' << (15 * (1 + pick(16))) << '\t'
                    << a.project << '\t' << a.phase << '\t' << a.part << '\t' << (pick(10) == 0 ? 2 : 0)
                    << "\tWork " << (written % 97) << '\t' << date << " 17:00:00\t" << status
                    << '\t' << 0 << '\t' << 0 << "\t0\n";
            }
        }
    }
    out << "\\.\n";

    // Extras: one for every fifty time rows, on the demo articles' supplier 0.
    const long extras = std::max(1L, p.timeRows / 50);
    out << "COPY NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, "
           "Quantity, Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, "
           "ExportStatus) FROM stdin;\n";
    for (long k = 1; k <= extras; ++k) {
        const int u = 1 + pick(p.users);
        const Assignment &a = byUser[u][pick(static_cast<int>(byUser[u].size()))];
        out << k << '\t' << a.project << '\t' << a.phase << '\t' << a.part << '\t' << userName(u)
            << "\t0\t0\tExpense " << (k % 13) << '\t' << (1 + pick(5)) << "\tpcs\t" << (100 + pick(900))
            << '\t' << (50 + pick(400)) << '\t' << civilText(workdays[pick(static_cast<int>(workdays.size()))])
            << "\t0\t0\t0\t0\n";
    }
    out << "\\.\n";

    out << "DO $$ DECLARE r record; BEGIN\n"
           "  FOR r IN SELECT * FROM kx_datagen_keys LOOP\n"
           "    EXECUTE format('ALTER TABLE %I ADD CONSTRAINT %I %s', r.tbl, r.conname, r.def); END LOOP;\n"
           "  FOR r IN SELECT * FROM kx_datagen_indexes LOOP EXECUTE r.indexdef; END LOOP;\n"
           "END $$;\n"
           "COMMIT;\n"
           "-- A settled table, as autovacuum leaves it: hint bits set, visibility map and statistics made.\n"
           "VACUUM ANALYZE nurv_timetable; VACUUM ANALYZE nurv_extra; VACUUM ANALYZE kx_plannedtime;\n"
           "VACUUM ANALYZE kx_usercalendar;\n";
    out.flush();
    return 0;
}
