// KX_TeamEdit page: the level's candidates with their times, the leader
// radio, the member box and the every-phase and every-part boxes. The flags
// of the rows come from two set-wise reads, whatever the project's size.
#include <algorithm>
#include <climits>

#include "TeamEdit.h"

namespace {

// Per user below the level: phase memberships, part assignments and
// whether the user is responsible for something.
void loadFlags(TeamRequest& req) {
    int p = req.projectId;
    bool project = req.level == kProjectLevel;
    Sql phaseOnly = project ? Sql() : sqlf(" AND a.PhaseID = ?", req.phaseId);
    Sql q = sqlf("SELECT x.UserName, SUM(x.ph), SUM(x.pt), SUM(x.r) FROM (");
    if (project)
        q.append("SELECT m.UserName, 1 AS ph, 0 AS pt, 0 AS r FROM KX_Project_Phase_Members m JOIN KX_Project_Phase a "
                 "ON a.ProjectID = m.ProjectID AND a.PhaseID = m.PhaseID WHERE m.ProjectID = ? UNION ALL "
                 "SELECT a.Responsible_UserName, 0, 0, 1 FROM KX_Project_Phase a WHERE a.ProjectID = ? UNION ALL ",
                 p, p);
    // Named here too: below a phase this is the first of the union.
    q.append("SELECT m.UserName, 0 AS ph, 1 AS pt, 0 AS r FROM KX_Project_Phase_Part_Members m JOIN "
             "KX_Project_Phase_Part a ON a.ProjectID = m.ProjectID AND a.PhaseID = m.PhaseID AND a.PartID = m.PartID "
             "JOIN KX_Project_Phase b ON b.ProjectID = a.ProjectID AND b.PhaseID = a.PhaseID WHERE a.ProjectID = ?? UNION ALL "
             "SELECT a.Responsible_UserName, 0, 0, 1 FROM KX_Project_Phase_Part a JOIN KX_Project_Phase b ON "
             "b.ProjectID = a.ProjectID AND b.PhaseID = a.PhaseID WHERE a.ProjectID = ??"
             ") x WHERE x.UserName IS NOT NULL GROUP BY x.UserName",
             p, phaseOnly, p, phaseOnly);
    DbResult flags = dbQuery(q, [&](const DbRow& r) {
        MemberFlags& f = req.flags[r.text(1, 15)];
        f.phases = r.integer(2);
        f.parts = r.integer(3);
        f.responsible = r.integer(4) > 0;
    });
    DbResult totals = dbQuery(sqlf("SELECT (SELECT COUNT(*) FROM KX_Project_Phase a WHERE a.ProjectID = ?), (SELECT COUNT(*) FROM "
                 "KX_Project_Phase_Part a JOIN KX_Project_Phase b ON b.ProjectID = a.ProjectID AND b.PhaseID = "
                 "a.PhaseID WHERE a.ProjectID = ? ?)",
                 p, p, phaseOnly),
            [&](const DbRow& r) {
                req.phaseTotal = r.integer(1);
                req.partTotal = r.integer(2);
            });
    req.flagsFailed = flags.failed() || totals.failed();
}

std::string timeText(int minutes) { return formatTimeValue(minutes, sessionUser().TimeFormat); }

// Whether a list posted the name: after a refused save the boxes show what
// was posted.
bool posted(const char* field, const std::string& userName) {
    std::vector<std::string> values;
    getFormStringMultiple(field, values);
    return std::find(values.begin(), values.end(), userName) != values.end();
}

void printMemberRow(const TeamRequest& req, const MemberInfo& c, int lineNo) {
    const MemberInfo* cur = findMember(req.current, c.UserName);
    int planned = cur ? cur->PlannedTime : 0, registered = cur ? cur->RegTime : 0;
    MemberFlags f;
    if (cur && req.level < kPartLevel)
        if (auto it = req.flags.find(c.UserName); it != req.flags.end()) f = it->second;
    bool below = f.phases > 0 || f.parts > 0;
    const std::string& name = c.UserName;
    std::string leader = req.leader;
    if (req.keepInput) getFormString("Leader", leader, 100);
    if (leader.empty()) leader = req.leader;
    bool member = req.keepInput ? posted("Member", c.UserName) : cur != nullptr;
    auto checked = [](bool on) { return on ? htmlf(" checked") : Html(); };
    auto tick = [&](const char* field) { return checked(req.keepInput && posted(field, c.UserName)); };

    outPrintf("<tr class=\"listLine%d\">\n<td align=\"center\">", lineNo);
    // At the project's level the leader is one who may lead projects.
    if (req.level > kProjectLevel || leadsProjects(c.User_Role))
        outHtml(htmlf("<input type=\"radio\" name=\"Leader\" value=\"?\" onClick=\"changeLeader(this)\"?>", name,
                      checked(c.UserName == leader)));
    else
        outWrite("&nbsp;");
    outHtml(htmlf("</td>\n<td align=\"center\"><input type=\"checkbox\" name=\"Member\" value=\"?\"", name));
    outHtml(htmlf(" onClick=\"changeMember(this,?,?,?,?)\"?></td>\n", below ? 1 : 0, f.responsible ? 1 : 0, planned, registered, member ? htmlf(" checked") : htmlf("")));
    if (req.level > kProjectLevel)
        outWrite("<td>&nbsp;</td>\n");
    else if (req.phaseTotal > 0 && f.phases == req.phaseTotal)
        outWrite("<td align=\"center\"><b>X</b></td>\n");
    else
        outHtml(htmlf("<td align=\"center\"><input type=\"checkbox\" name=\"AllPhases\" value=\"?\" "
                      "onClick=\"changeAllPhases(this)\"?></td>\n",
                      name, tick("AllPhases")));
    if (req.level == kPartLevel)
        outWrite("<td>&nbsp;</td>\n");
    else if (req.partTotal > 0 && f.parts == req.partTotal)
        outWrite("<td align=\"center\"><b>X</b></td>\n");
    else
        outHtml(htmlf("<td align=\"center\"><input type=\"checkbox\" name=\"AllParts\" value=\"?\" "
                      "onClick=\"changeAllParts(this)\"?></td>\n",
                      name, tick("AllParts")));
    outHtml(htmlf("<td>?</td>\n<td>?, ?</td>\n<td align=\"right\">?</td>\n<td align=\"right\">?</td>\n</tr>\n", name,
                  c.User_LName, c.User_FName, timeText(planned), timeText(registered)));
}

bool shown(const TeamRequest& req, const MemberInfo& c) {
    return req.level > kProjectLevel || c.Active_Status != 0 || findMember(req.current, c.UserName) != nullptr;
}

// A failed read: an option that names the failure.
void printOptions(const Sql& query, int selected) {
    DbResult r = dbQuery(query, [&](const DbRow& row) {
        int id = row.integer(1);
        std::string name = row.text(2, 150);
        outHtml(htmlf("<option value=\"?\"?>", id, id == selected ? htmlf(" selected") : Html()));
        printHtml(truncateText(name, 40));
        outWrite("</option>\n");
    });
    if (!r.done()) outHtml(htmlf("<option value=\"0\">?</option>", failureText(kRefusalWord)));
}

// The team's stamp, and the leader radio and the member boxes as the page
// ticks them (the boxes in the page's order).
DbResult teamForm(const TeamRequest& req, StampedForm& form) {
    form = StampedForm{};
    DbResult r = teamStamp(req, false, form.stamp);
    if (!r.done()) return r;
    std::string leader, members;
    for (const MemberInfo& c : req.candidates) {
        if (!shown(req, c)) continue;
        if (c.UserName == req.leader && (req.level > kProjectLevel || leadsProjects(c.User_Role))) leader = c.UserName;
        if (!findMember(req.current, c.UserName)) continue;
        if (!members.empty()) members += kValueSeparator;
        members += c.UserName;
    }
    form.base = {{"Leader", leader}, {"Member", members}};
    form.boxes = {"Leader", "Member"};
    return r;
}

}  // namespace

const MemberInfo* findMember(const std::vector<MemberInfo>& list, const std::string& userName) {
    for (const MemberInfo& m : list)
        if (m.UserName == userName) return &m;
    return nullptr;
}

bool isOffered(const TeamRequest& req, const std::string& userName) {
    const MemberInfo* c = findMember(req.candidates, userName);
    return c && shown(req, *c);
}

void loadTeam(TeamRequest& req) {
    int p = req.projectId;
    // Only the administrator, the leader and the members see the project.
    if (!maySeeProject(p)) {
        req.hidden = true;
        return;
    }
    // A list that could not be read shows the failure, not an empty team.
    auto failed = [&] {
        req.found = false;
        req.candidates.clear();
        req.current.clear();
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
    };
    std::vector<ProjectInfo> projects;
    if (getProjectInfo({.projectId = p, .withTime = true}, projects).failed()) return failed();
    if (projects.empty()) return;
    req.project = std::move(projects.front());
    req.found = true;
    if (req.level >= kPhaseLevel) {
        std::vector<PhaseInfo> phases;
        if (getPhaseInfo({.projectId = p, .phaseId = req.phaseId, .withTime = true}, phases).failed()) return failed();
        if (phases.empty()) req.found = false;
        else req.phase = std::move(phases.front());
    }
    if (req.level == kPartLevel) {
        std::vector<PartInfo> parts;
        if (getPartInfo({.projectId = p, .phaseId = req.phaseId, .partId = req.partId, .withTime = true}, parts)
                .failed())
            return failed();
        if (parts.empty()) req.found = false;
        else req.part = std::move(parts.front());
    }
    // Candidates come from the level above; the current members with their time.
    MemberQuery above, current{.projectId = p, .withTime = true};
    if (req.level == kProjectLevel) {
        req.leader = req.project.ProjectLeader_UserName;
    } else if (req.level == kPhaseLevel) {
        above = {.projectId = p};
        current.phaseId = req.phaseId;
        req.leader = req.phase.Responsible_UserName;
    } else {
        above = {.projectId = p, .phaseId = req.phaseId};
        current.phaseId = req.phaseId;
        current.partId = req.partId;
        req.leader = req.part.Responsible_UserName;
    }
    if (getMemberInfo(above, req.candidates).failed() || getMemberInfo(current, req.current).failed())
        return failed();
    if (req.level < kPartLevel) loadFlags(req);
    if (req.found && teamForm(req, req.form).failed()) failed();
}

DbResult loadTeamForm(StampedForm& now) {
    now = StampedForm{};
    TeamRequest req;
    FormCheck keys;
    req.projectId = keys.integer("ProjectID", 1, INT_MAX).value_or(0);
    req.phaseId = keys.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    req.partId = keys.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!keys.ok()) return DbOutcome::NoRow;
    req.level = req.partId > 0 ? kPartLevel : req.phaseId > 0 ? kPhaseLevel : kProjectLevel;
    loadTeam(req);
    if (!req.errorHtml.empty()) return DbOutcome::Failed;
    if (!req.found || req.hidden) return DbOutcome::NoRow;
    now = std::move(req.form);
    return DbOutcome::Done;
}

void printTeamPage(TeamRequest& req) {
    const ProjectInfo& p = req.project;
    if (req.hidden) req.errorHtml = trustedHtml(getWord(kRefusalWord));
    // Boxes without their flags would mislead: the page says it failed.
    if (req.flagsFailed && req.errorHtml.empty()) req.errorHtml = trustedHtml(getWord(kRefusalWord));
    auto minutes = [](int m) { return [m](std::string_view) { printTimeValue(m, sessionUser().TimeFormat); }; };
    MarkerTable m = {
        {"ErrorMsg",
         [&](std::string_view) {
             if (!req.errorHtml.empty()) outHtml(htmlf("<p class=\"error\">?</p>\n", req.errorHtml));
             if (!req.staleHtml.empty()) outHtml(req.staleHtml);
         }},
        {"RowStamp", stampedFormMarker(req.form)},
        {"DoClose", [&](std::string_view) { outPrintf("%d", req.doClose); }},
        {"LeaderLabel", [&](std::string_view) { printWord(req.level == kProjectLevel ? 8 : 1); }},
        {"AllPhasesLabel", [&](std::string_view) { req.level == kProjectLevel ? printWord(13) : outWrite("&nbsp;"); }},
        {"AllPartsLabel", [&](std::string_view) { req.level <= kPhaseLevel ? printWord(14) : outWrite("&nbsp;"); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", req.phaseId); }},
        {"PartID", [&](std::string_view) { outPrintf("%d", req.partId); }},
        {"IsPopup", [&](std::string_view) { outPrintf("%d", req.isPopup); }},
        {"HelpText",
         [&](std::string_view) {
             printWord(16 + req.level);
             if (req.level <= kPhaseLevel) {
                 outWrite(" ");
                 printWord(19 + req.level);
             }
         }},
        {"ProjectTitle",
         [&](std::string_view) {
             std::string t = p.Project_Title;
             printHtml(truncateText(t, 40));
         }},
        {"ProjectLeader", [&](std::string_view) { printHtml(p.ProjectLeader_UserName); }},
        {"ProjectOptions",
         [&](std::string_view) {
             printProjectOptions({.allFor = kAllForAdministrators, .rights = kLedProjects, .order = kOrderByTitle,
                                  .selectedProjectId = req.projectId, .maximum = 40});
         }},
        {"ProjectPlanTime", minutes(p.PlannedTime)},
        {"ProjectRealTime", minutes(p.RegTime)},
        {"PhaseOptions",
         [&](std::string_view) {
             if (req.hidden) return;
             printOptions(sqlf("SELECT b.PhaseID, a.? FROM KX_Phase a, KX_Project_Phase b WHERE a.PhaseID = "
                               "b.PhaseID AND b.ProjectID = ? ORDER BY b.Phase_Order",
                               languageColumn(), req.projectId),
                          req.phaseId);
         }},
        {"PhasePlanTime", minutes(req.level >= kPhaseLevel ? req.phase.PlannedTime : 0)},
        {"PhaseRealTime", minutes(req.level >= kPhaseLevel ? req.phase.RegTime : 0)},
        {"PartOptions",
         [&](std::string_view) {
             if (req.hidden) return;
             printOptions(sqlf("SELECT b.PartID, a.? FROM KX_Part a, KX_Project_Phase_Part b WHERE a.PartID = "
                               "b.PartID AND b.PhaseID = ? AND b.ProjectID = ? ORDER BY b.Part_Order",
                               languageColumn(), req.phaseId, req.projectId),
                          req.partId);
         }},
        {"PartPlanTime", minutes(req.level == kPartLevel ? req.part.PlannedTime : 0)},
        {"PartRealTime", minutes(req.level == kPartLevel ? req.part.RegTime : 0)},
        {"MemberList",
         [&](std::string_view) {
             int lineNo = 2;
             for (const MemberInfo& c : req.candidates) {
                 if (!shown(req, c)) continue;
                 lineNo = lineNo == 1 ? 2 : 1;
                 printMemberRow(req, c, lineNo);
             }
         }},
        {"SaveAndClose",
         [&](std::string_view) {
             if (req.isPopup == 0) return;
             outHtml(htmlf("<input type=\"button\" value=\"?\" onClick=\"saveAndClose( this.form )\">\n" "<input type=\"button\" value=\"?\" onClick=\"self.close()\">\n", trustedHtml(getWord(40007)), trustedHtml(getWord(40003))));
         }},
    };
    fillTemplate("KX_Edit_Members.htm", m);
}
