// The structure tests' project and request helpers (see StructureFixture.h).
#include "StructureFixture.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "HtmlForms.h"

namespace kxtest {
namespace {

const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('lead', 'Lena', 'Leader', 'EN', 1), ('pl2', 'Per', 'Lund', 'EN', 1), ('mia', 'Mia', 'Berg', 'EN', 1),
 ('ola', 'Ola', 'Ek', 'EN', 1), ('out', 'Otto', 'Out', 'EN', 1), ('gone', 'Gun', 'Gone', 'EN', 0),
 ('boss', 'Bo', 'Boss', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PlanSavedTime, TimeFormat) VALUES
 ('lead', 2, 1, 0, 1), ('pl2', 2, 1, 0, 1), ('mia', 3, 1, 0, 1), ('ola', 3, 1, 0, 1), ('out', 3, 1, 0, 1),
 ('gone', 3, 0, 0, 1), ('boss', 1, 1, 0, 1);
INSERT INTO KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, CreatedBy, OwnedBy) VALUES
 (101, 'Design', 'Design', 'Design work', 'Designarbete', 1, 'Admin', 'Admin'),
 (102, 'Build', 'Bygge', 'Building', 'Byggande', 1, 'Admin', 'Admin'),
 (103, 'Own phase', 'Egen fas', '', '', 1, 'lead', 'lead'),
 (104, 'Old', 'Gammal', '', '', 0, 'Admin', 'Admin'),
 (105, 'Test', 'Test', 'Testing', 'Testning', 1, 'Admin', 'Admin');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, CreatedBy, OwnedBy) VALUES
 (201, 101, 'Sketches', 'Skisser', 'Sketch it', 'Skissa', 1, 'Admin', 'Admin'),
 (202, 101, 'Drawings', 'Ritningar', '', '', 1, 'Admin', 'Admin'),
 (203, 102, 'Walls', 'Väggar', '', '', 1, 'Admin', 'Admin'),
 (204, 101, 'Own unused', 'Egen oanvänd', '', '', 1, 'lead', 'lead'),
 (205, 101, 'Own used', 'Egen använd', '', '', 1, 'lead', 'lead'),
 (206, 105, 'Test run', 'Testkörning', 'Run it', 'Kör', 1, 'Admin', 'Admin'),
 (207, 105, 'Review', 'Granskning', '', 'Granska', 1, 'Admin', 'Admin');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
 DescLanguage, PlanSavedTime) VALUES
 (900, 'Office move', 'lead', '2026-03-01', '2026-03-31', 1, 'SE', 1000),
 (901, 'Other work', 'pl2', '2026-01-01', '2026-12-31', 1, 'EN', 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (900, 'lead'), (900, 'mia'), (900, 'ola'), (901, 'pl2');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate, Responsible_UserName) VALUES
 (900, 101, 1, 1, '2026-03-01', '2026-03-15', 'lead'), (900, 102, 1, 2, '2026-03-16', '2026-03-31', 'ola'),
 (900, 105, 0, 3, '2026-03-01', '2026-03-02', 'ola'), (901, 101, 1, 1, '2026-01-01', '2026-12-31', 'pl2');
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES
 (900, 101, 'lead'), (900, 101, 'mia'), (900, 102, 'ola'), (900, 102, 'mia');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate,
 Responsible_UserName) VALUES
 (900, 101, 201, 1, 1, '2026-03-02', '2026-03-06', 'mia'), (900, 101, 202, 1, 2, '2026-03-09', '2026-03-13', 'lead'),
 (900, 102, 203, 1, 1, '2026-03-16', '2026-03-31', 'ola'), (900, 105, 206, 0, 1, '2026-03-01', '2026-03-02', 'ola'),
 (901, 101, 205, 1, 1, '2026-01-01', '2026-12-31', 'pl2');
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) VALUES
 (900, 101, 201, 'mia', '2026-03-02', '2026-03-06'), (900, 101, 201, 'lead', '2026-03-02', '2026-03-03'),
 (900, 101, 202, 'mia', '2026-03-09', '2026-03-13'), (900, 102, 203, 'ola', '2026-03-16', '2026-03-31'),
 (900, 102, 203, 'mia', '2026-03-16', '2026-03-20'), (900, 105, 206, 'ola', '2026-03-01', '2026-03-02');
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-02', 'mia', 900, 101, 201, 240), ('2026-03-02', 'lead', 900, 101, 201, 60),
 ('2026-03-09', 'mia', 900, 101, 202, 30), ('2026-03-16', 'ola', 900, 102, 203, 60),
 ('2026-03-17', 'mia', 900, 102, 203, 90), ('2026-03-02', 'ola', 900, 105, 206, 30);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, Comments,
 InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, ExportStatus, TimeTypeID) VALUES
 ('mia', '2026-03-02', 1, 120, 900, 101, 201, 'first', 0, 0, 0, 0, 0),
 ('mia', '2026-03-02', 2, 60, 900, 102, 203, 'second', 0, 0, 0, 0, 0);
)SQL";

}  // namespace

StructureTest::StructureTest() : env("structure") { env.sql(kFixture); }

std::string StructureTest::line(const std::string& query) const {
    std::vector<std::string> r = env.rows(query);
    return r.empty() ? "" : r.front();
}

std::string StructureTest::rows(const std::string& query) const {
    std::string out;
    for (const std::string& r : env.rows(query)) out += r + "\n";
    return out;
}

std::string StructureTest::projectState() const {
    return rows("SELECT 'phase', PhaseID, 0, State, Phase_Order, Responsible_UserName FROM KX_Project_Phase "
                "WHERE ProjectID = 900 UNION ALL SELECT 'part', PhaseID, PartID, State, Part_Order, "
                "Responsible_UserName FROM KX_Project_Phase_Part WHERE ProjectID = 900 UNION ALL SELECT 'member', 0, "
                "0, 0, 0, UserName FROM KX_Project_Members WHERE ProjectID = 900 UNION ALL SELECT 'phasemember', "
                "PhaseID, 0, 0, 0, UserName FROM KX_Project_Phase_Members WHERE ProjectID = 900 UNION ALL SELECT "
                "'assigned', PhaseID, PartID, 0, 0, UserName FROM KX_Project_Phase_Part_Members WHERE ProjectID = "
                "900 UNION ALL SELECT 'plan', PhaseID, PartID, PlannedTime, 0, UserName FROM KX_PlannedTime WHERE "
                "ProjectID = 900 ORDER BY 1, 2, 3, 6") +
           rows("SELECT UserName, PlanSavedTime FROM KX_Users ORDER BY 1") +
           value("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = 900");
}

std::string StructureTest::cookie(const std::string& user) {
    int role = std::stoi(value("SELECT User_Role FROM KX_Users WHERE UserName = '" + user + "'"));
    return env.login(user, role);
}

CgiResult StructureTest::post(const std::string& program, const Fields& fields, const std::string& user) {
    return env.post(program, formBody(fields), cookie(user));
}

CgiResult StructureTest::get(const std::string& program, const std::string& query, const std::string& user) {
    return env.get(program, query, cookie(user));
}

Fields StructureTest::fromPage(const std::string& program, const std::string& query, Fields fields,
                               const std::string& user) {
    for (auto& field : stampFields(get(program, query, user).body())) fields.push_back(field);
    return fields;
}

PlannerClient StructureTest::planner(const std::string& user) { return PlannerClient(env, cookie(user), 900); }

namespace {

// The value of attribute name in one tag, "" when absent; has tells whether
// it is there.
std::string attribute(const std::string& tag, const std::string& name, bool* has = nullptr) {
    std::smatch m;
    std::regex re("\\s" + name + "(?:=\"([^\"]*)\"|=([^\\s>]*)|(?=[\\s>]))", std::regex::icase);
    bool found = std::regex_search(tag, m, re);
    if (has) *has = found;
    if (!found) return "";
    std::string v = m[1].matched ? m[1].str() : m[2].str();
    // The pages escape &, <, > and quotes.
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t at = v.find(from); at != std::string::npos; at = v.find(from, at + 1)) v.replace(at, strlen(from), to);
    return v;
}

}  // namespace

Fields formFields(const std::string& page, const std::string& action) {
    size_t start = 0;
    for (;;) {
        start = page.find("<form", start);
        if (start == std::string::npos) return {};
        size_t tagEnd = page.find('>', start);
        if (action.empty() || page.substr(start, tagEnd - start).find(action) != std::string::npos) break;
        start = tagEnd;
    }
    size_t end = page.find("</form>", start);
    std::string form = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Fields fields;
    std::regex tags("<(input|textarea|select)\\b[^>]*>", std::regex::icase);
    for (std::sregex_iterator it(form.begin(), form.end(), tags), stop; it != stop; ++it) {
        std::string tag = it->str(), kind = (*it)[1].str();
        std::string name = attribute(tag, "name");
        if (name.empty()) continue;
        size_t after = static_cast<size_t>(it->position() + it->length());
        if (kind == "textarea") {
            std::string text = form.substr(after, form.find("</textarea>", after) - after);
            fields.push_back({name, attribute(" value=\"" + text + "\"", "value")});
        } else if (kind == "select") {
            std::string options = form.substr(after, form.find("</select>", after) - after);
            std::regex option("<option\\b[^>]*>", std::regex::icase);
            std::string chosen;
            bool first = true;
            for (std::sregex_iterator o(options.begin(), options.end(), option); o != stop; ++o) {
                bool selected = false;
                attribute(o->str(), "selected", &selected);
                if (first || selected) chosen = attribute(o->str(), "value");
                first = false;
                if (selected) break;
            }
            fields.push_back({name, chosen});
        } else {
            std::string type = attribute(tag, "type");
            bool checked = false;
            attribute(tag, "checked", &checked);
            if ((type == "radio" || type == "checkbox") && !checked) continue;
            if (type == "submit" || type == "button" || type == "file") continue;
            fields.push_back({name, attribute(tag, "value")});
        }
    }
    return fields;
}

Fields withFields(Fields fields, const Fields& set) {
    for (const auto& [name, value] : set) {
        if (name.starts_with("+")) {
            fields.push_back({name.substr(1), value});
            continue;
        }
        auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        if (it == fields.end()) fields.push_back({name, value});
        else it->second = value;
    }
    return fields;
}

}  // namespace kxtest
