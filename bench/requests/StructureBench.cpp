// Statement counts and wall times of the structure, member, state, copy and
// delete requests on a project of a large generated data set, next to the
// same requests on a small project: the counts must not grow with the
// project. Needs a server with pg_stat_statements loaded and the template
// database named by KX_TEST_TEMPLATE filled by kx_datagen.
#include <chrono>
#include <cstdio>

#include "TestSupport.h"

using namespace kxtest;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// One request's figure: the number of statement calls the server recorded for it and its wall time
// in milliseconds.
struct Figure {
    long long statements = 0;
    double ms = 0;
};

// Owns the test environment; each measure resets the server's statement statistics first, so a
// figure counts only the one request it times.
class Bench {
public:
    // IF NOT EXISTS lets the constructor run on a database that already has the extension; the
    // reset function and view used by measure come from it.
    Bench() : env_("bench") {
        env_.sql("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
    }
    TestEnv& env() { return env_; }

    // POST sends the fields as a form body, any other method as the query string; the cookie picks
    // the logged-in user.
    Figure measure(const std::string& program, const std::string& method, const Fields& fields,
                   const std::string& cookie) {
        CgiRequest r;
        r.method = method;
        if (method == "POST") {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = formBody(fields);
        } else {
            r.query = formBody(fields);
        }
        r.cookie = cookie;
        // Reset right before the run, so the setup and describe queries are not counted.
        env_.value("SELECT pg_stat_statements_reset()");
        auto start = std::chrono::steady_clock::now();
        CgiResult out = env_.run(program, r);
        auto end = std::chrono::steady_clock::now();
        Figure f;
        f.ms = std::chrono::duration<double, std::milli>(end - start).count();
        // Sums calls over every statement of this database, leaving out the reset and this count
        // itself, which both match the NOT LIKE pattern; COALESCE turns an empty view into 0.
        f.statements = std::stoll(env_.value(
            "SELECT COALESCE(SUM(s.calls), 0) FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid WHERE "
            "d.datname = current_database() AND s.query NOT LIKE '%pg_stat_statements%'"));
        // A failed run is only reported on stderr; its figure is still returned and printed like
        // any other.
        if (out.exitCode != 0) std::fprintf(stderr, "%s exited with %d\n", program.c_str(), out.exitCode);
        return f;
    }

private:
    TestEnv env_;
};

// A project's id, its leader and the three form field lists that re-save its states, structure and
// members as they stand.
struct Project {
    int id = 0;
    std::string leader;
    Fields states, structure, members;
};

// Reads the project's current phases, parts and members into form fields; the rows come back with
// columns joined by '|', which the parsing below splits.
Project describe(TestEnv& env, int id) {
    Project p;
    p.id = id;
    std::string pid = std::to_string(id);
    p.leader = env.value("SELECT ProjectLeader_UserName FROM KX_Project WHERE ProjectID = " + pid);
    p.states = {{"SaveAll", "1"}, {"ProjectID", pid}, {"AllPhases", "1"}};
    p.structure = {{"Action", "saveStructure"}, {"ProjectID", pid}};
    for (const std::string& ph : env.rows("SELECT PhaseID, Phase_Order, State FROM KX_Project_Phase WHERE ProjectID = " +
                                          pid + " ORDER BY 1")) {
        // For the row "3|2|1" (PhaseID, Phase_Order, State) phase is "3" and rest "2|1", giving
        // the state field 3=1 and the structure field Phase_Order#3=2.
        std::string phase = ph.substr(0, ph.find('|'));
        std::string rest = ph.substr(ph.find('|') + 1);
        p.states.push_back({"PhaseID", phase});
        p.states.push_back({phase, rest.substr(rest.find('|') + 1)});
        p.structure.push_back({"PhaseID", phase});
        p.structure.push_back({"PhaseID#" + phase, "1"});
        p.structure.push_back({"Phase_Order#" + phase, rest.substr(0, rest.find('|'))});
    }
    // Columns are c[0] "PhaseID_PartID", c[1] "PhaseID#PartID", c[2] Part_Order, c[3] State, c[4]
    // PhaseID and c[5] PartID. The row "1_2|1#2|5|2|1|2" yields 1_2=2 for states and PartID#1=2,
    // PartID#1#2=1, Part_Order#1#2=5 for the structure.
    for (const std::string& pt : env.rows("SELECT PhaseID || '_' || PartID, PhaseID || '#' || PartID, Part_Order, "
                                          "State, PhaseID, PartID FROM KX_Project_Phase_Part WHERE ProjectID = " +
                                          pid + " ORDER BY 1")) {
        std::vector<std::string> c;
        // Splits on every '|'; the text after the last bar becomes the final column, and an empty
        // column is kept as "".
        for (size_t from = 0;;) {
            size_t bar = pt.find('|', from);
            c.push_back(pt.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        p.states.push_back({"PartID", c[0]});
        p.states.push_back({c[0], c[3]});
        p.structure.push_back({"PartID#" + c[4], c[5]});
        p.structure.push_back({"PartID#" + c[1], "1"});
        p.structure.push_back({"Part_Order#" + c[1], c[2]});
    }
    // One Member field per current member, so the save re-sends the same set of members.
    p.members = {{"Action", "saveMembers"}, {"ProjectID", pid}};
    for (const std::string& m : env.rows("SELECT UserName FROM KX_Project_Members WHERE ProjectID = " + pid))
        p.members.push_back({"Member", m});
    return p;
}

}  // namespace

// Times each request on the project with the most plan rows and on a one-phase, one-part copy of
// it, printing both side by side.
int main() {
    Bench bench;
    TestEnv& env = bench.env();
    // The large project is the one with the most plan rows; ties go to the lowest ProjectID.
    int big = std::stoi(env.value("SELECT ProjectID FROM KX_PlannedTime GROUP BY ProjectID ORDER BY COUNT(*) DESC, "
                                  "ProjectID LIMIT 1"));
    // Builds small project 999999 from the large one's leader and dates: one phase, one part, the
    // leader as member and part member, and one plan row of 60 on ProjectStart.
    env.sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State, "
            "DescLanguage) SELECT 999999, 'Small', ProjectLeader_UserName, ProjectStart, ProjectEnd, 2, 'EN' FROM "
            "KX_Project WHERE ProjectID = " + std::to_string(big) + ";"
            "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, Responsible_UserName) VALUES "
            "(999999, 1, 2, 1, (SELECT ProjectLeader_UserName FROM KX_Project WHERE ProjectID = 999999));"
            "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order) VALUES (999999, 1, 1, 2, 1);"
            "INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT 999999, ProjectLeader_UserName FROM KX_Project "
            "WHERE ProjectID = 999999;"
            "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName) SELECT 999999, 1, 1, "
            "ProjectLeader_UserName FROM KX_Project WHERE ProjectID = 999999;"
            "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) SELECT "
            "ProjectStart, ProjectLeader_UserName, 999999, 1, 1, 60 FROM KX_Project WHERE ProjectID = 999999;");
    std::printf("users %s; project %d: %s phases, %s parts, %s members, %s assignments, %s plan rows\n",
                env.value("SELECT COUNT(*) FROM KX_Users").c_str(), big,
                env.value("SELECT COUNT(*) FROM KX_Project_Phase WHERE ProjectID = " + std::to_string(big)).c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = " + std::to_string(big)).c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project_Members WHERE ProjectID = " + std::to_string(big)).c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE ProjectID = " +
                          std::to_string(big)).c_str(),
                env.value("SELECT COUNT(*) FROM KX_PlannedTime WHERE ProjectID = " + std::to_string(big)).c_str());
    std::printf("%-34s %12s %10s %14s %10s\n", "request", "statements", "ms", "small: stmts", "ms");

    // Both projects are described before any request runs, so the save steps send the data as it
    // was at the start.
    Project projects[2] = {describe(env, big), describe(env, 999999)};
    std::string cookies[2];
    for (int i = 0; i < 2; ++i) {
        std::string leader = projects[i].leader;
        // Each project's own leader logs in, and that session is used for every request on that
        // project.
        cookies[i] = env.login(leader, 2);
    }
    // A step's fields come from a function of the project; the lambdas below capture nothing, so
    // they convert to this plain function pointer.
    struct Step {
        const char* name;
        const char* program;
        const char* method;
        Fields (*fields)(const Project&);
    } steps[] = {
        {"states page", "KX_StageWork", "GET",
         [](const Project& p) { return Fields{{"ProjectID", std::to_string(p.id)}, {"PhaseID", "-1"}}; }},
        {"states save", "KX_StageWork", "POST", [](const Project& p) { return p.states; }},
        {"members page (all users)", "KX_TeamEdit", "GET",
         [](const Project& p) { return Fields{{"ProjectID", std::to_string(p.id)}}; }},
        {"members save", "KX_TeamEdit", "POST", [](const Project& p) { return p.members; }},
        {"phase members page", "KX_TeamEdit", "GET",
         [](const Project& p) { return Fields{{"ProjectID", std::to_string(p.id)}, {"PhaseID", "1"}}; }},
        {"structure page", "KX_StructureBuild", "GET",
         [](const Project& p) { return Fields{{"ProjectID", std::to_string(p.id)}}; }},
        {"structure save", "KX_StructureBuild", "POST", [](const Project& p) { return p.structure; }},
        {"add page", "KX_StructureAdd", "GET",
         [](const Project& p) { return Fields{{"ProjectID", std::to_string(p.id)}, {"PhaseID", "1"}}; }},
        {"add save (parts already in)", "KX_StructureAdd", "POST",
         [](const Project& p) {
             return Fields{{"Action", "saveStructure"}, {"ProjectID", std::to_string(p.id)}, {"PhaseID", "1"},
                           {"PartID", "1"}, {"PartID", "2"}};
         }},
        {"copy with plan", "KX_ProjectClone", "POST",
         [](const Project& p) {
             return Fields{{"Search", "Copy"}, {"FromProjectID", std::to_string(p.id)}, {"CopyPlannedTime", "1"}};
         }},
        {"delete the copy", "KX_ProjectRemove", "POST",
         [](const Project&) { return Fields{{"ProjectID", "0"}}; }},
    };
    // Steps run in table order, each first on the large project and then on the small one, so the
    // copy step comes before the delete step.
    for (const Step& s : steps) {
        Figure f[2];
        for (int i = 0; i < 2; ++i) {
            Fields fields = s.fields(projects[i]);
            // The delete step ignores its field function and targets the highest ProjectID other
            // than 999999, looked up anew before each of its two runs.
            if (std::string(s.program) == "KX_ProjectRemove")
                fields = {{"Action", "deleteProject"},
                          {"ProjectID", env.value("SELECT MAX(ProjectID) FROM KX_Project WHERE ProjectID <> 999999")}};
            f[i] = bench.measure(s.program, s.method, fields, cookies[i]);
        }
        // Columns follow the header printed above: the large project's statements and time, then
        // the small project's.
        std::printf("%-34s %12lld %10.1f %14lld %10.1f\n", s.name, f[0].statements, f[0].ms, f[1].statements, f[1].ms);
    }
    return 0;
}
