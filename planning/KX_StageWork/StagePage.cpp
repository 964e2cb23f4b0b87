// KX_StageWork pages: editprojectphase.htm (phases and parts with their
// states), add_time.htm (own time on a part) and view_userregistration.htm
// (one user's registrations on a part). Every list is read set-wise.
#include <algorithm>
#include <map>

#include "StageWork.h"

namespace {

// A list that could not be read would show a wrong page: it says it failed.
void readFailed(StageRequest& req) {
    if (req.errorHtml.empty()) req.errorHtml = trustedHtml(getWord(kRefusalWord));
}

void loadTree(StageRequest& req) {
    std::vector<ProjectInfo> projects;
    if (getProjectInfo({.projectId = req.projectId, .withTime = true}, projects).failed()) return readFailed(req);
    if (!projects.empty()) req.project = std::move(projects.front());

    bool one = (req.phaseId > 0 && req.allPhases != 1) || req.addTime != 0 || req.userReg != 0;
    std::vector<PartInfo> parts;
    DbResult read = DbOutcome::Done;
    if (one) {
        int onlyPart = (req.addTime != 0 || req.userReg != 0) ? req.partId : 0;
        if (getPhaseInfo({.projectId = req.projectId, .phaseId = req.phaseId, .withTime = true}, req.phases).failed())
            read = DbOutcome::Failed;
        else
            read = getPartInfo({.projectId = req.projectId, .phaseId = req.phaseId, .partId = onlyPart,
                                .stateCode = kStateNotInactive, .withTime = true},
                               parts);
    } else {
        const LevelQuery level{.projectId = req.projectId, .stateCode = kStateNotInactive, .withTime = true};
        if (getPhaseInfo(level, req.phases).failed()) read = DbOutcome::Failed;
        else read = getPartInfo(level, parts);
    }
    if (read.failed()) {
        req.phases.clear();
        return readFailed(req);
    }
    std::map<int, PhaseInfo*> byId;
    for (PhaseInfo& ph : req.phases) byId[ph.PhaseID] = &ph;
    for (PartInfo& p : parts)
        if (auto it = byId.find(p.PhaseID); it != byId.end()) it->second->parts.push_back(std::move(p));
}

void loadAssignments(StageRequest& req) {
    if (dbQuery(sqlf("SELECT PhaseID, PartID FROM KX_Project_Phase_Part_Members WHERE UserName = ? AND ProjectID = ? "
                 "ORDER BY PhaseID, PartID",
                 sessionUser().UserName, req.projectId),
            [&](const DbRow& r) { req.assigned.insert({r.integer(1), r.integer(2)}); })
            .failed())
        readFailed(req);
    // The chosen part lists who registered on it; its phase is the one it is
    // shown under (a PartID is unique over all phases).
    for (const PhaseInfo& ph : req.phases)
        for (const PartInfo& pt : ph.parts)
            if (pt.PartID == req.partId && req.partId > 0)
                if (getMemberInfo({.projectId = req.projectId, .phaseId = pt.PhaseID, .partId = pt.PartID,
                                   .withTime = true},
                                  req.partMembers)
                        .failed())
                    readFailed(req);
}

void loadUserRegistrations(StageRequest& req) {
    std::string userName;
    getFormString("UserName", userName, 16);
    // A member who neither leads the project nor leads projects sees only his own.
    const UserRecord& me = sessionUser();
    if (!canLeadProjects() && !isProjectLeaderOrAdmin(req.projectId)) userName = me.UserName;
    bool first = true;
    DbResult read = dbQuery(sqlf("SELECT a.RegTime, a.Comments, a.RegDate, b.User_FName, b.User_LName FROM NURV_TimeTable a, "
                 "ELQ_Users b WHERE a.UserName = ? AND a.UserName = b.UserName AND a.ProjectID = ? AND a.PhaseID = ? "
                 "AND a.PartID = ? ORDER BY a.RegDate DESC, a.DayPos DESC",
                 userName, req.projectId, req.phaseId, req.partId),
            [&](const DbRow& r) {
                if (first) {
                    req.regFName = r.text(4, 50);
                    req.regLName = r.text(5, 50);
                    first = false;
                }
                req.registrations.push_back({r.integer(1), r.text(2, 255), r.timestamp(3).substr(0, 10)});
            });
    if (read.failed()) readFailed(req);
}

int timeFormat(std::string_view arg) { return std::atoi(std::string(arg).c_str()) & sessionUser().TimeFormat; }
void printMinutes(int minutes, std::string_view arg) { printTimeValue(minutes, timeFormat(arg)); }
void printName(std::string text, int width) { printHtml(truncateText(text, width)); }
void printChecked(int state, std::string_view arg) {
    if (std::atoi(std::string(arg).c_str()) == state) outWrite("checked");
}

struct PageContext {
    StageRequest& req;
    std::string phaseRow, partRow, regRow;
    int lineNo = 0;
};

void printTimeRegistrations(const StageRequest& req, const PartInfo& part) {
    if (part.PartID != req.partId) return;
    for (const MemberInfo& m : req.partMembers) {
        if (m.RegTime == 0) continue;
        outPrintf("<tr><td>&nbsp;</td>\n<td nowrap>&nbsp;&nbsp;&nbsp;<a href=\"javascript:void(0)\" "
                  "onClick=\"return openUserReg(%d,%d, '",
                  part.PhaseID, part.PartID);
        printHtml(scriptQuote(m.UserName));
        outWrite("')\">");
        printHtml(m.User_FName);
        outWrite(" ");
        printHtml(m.User_LName);
        outWrite("</a>:</td>\n<td align=\"right\" nowrap>");
        outHtml(htmlf("?", formatTimeValue(m.RegTime, sessionUser().TimeFormat)));
        outWrite("</td>\n<td colspan=8>&nbsp;</td></tr>\n");
    }
}

void printPartLinks(const StageRequest& req, const PartInfo& part) {
    if (!req.assigned.count({part.PhaseID, part.PartID})) {
        outWrite("&nbsp;");
        return;
    }
    outHtml(htmlf("<a href=\"javascript:void(0)\" onClick=\"return openTime(?,?)\">\n<img src=\"../images/tid.gif\" " "border=\"0\" alt=\"?\"></a>&nbsp;&nbsp;\n<a href=\"javascript:void(0)\" onClick=\"return " "openMaterial(?,?)\">\n<img src=\"../images/kasse.gif\" border=0 width=25 height=19 alt=\"?\"></a>\n", part.PhaseID, part.PartID, trustedHtml(getWord(19)), part.PhaseID, part.PartID, trustedHtml(getWord(18))));
}

void printPartRows(PageContext& ctx, const PhaseInfo& phase) {
    bool firstPart = true;
    for (const PartInfo& part : phase.parts) {
        ctx.lineNo = firstPart ? 1 : (ctx.lineNo == 1 ? 2 : 1);
        firstPart = false;
        const StageRequest& req = ctx.req;
        MarkerTable m = {
            {"LineNo", [&](std::string_view) { outPrintf("%d", ctx.lineNo); }},
            {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
            {"PhaseID", [&](std::string_view) { outPrintf("%d", part.PhaseID); }},
            {"PartID", [&](std::string_view) { outPrintf("%d", part.PartID); }},
            {"Part_State", [&](std::string_view a) { printChecked(part.State, a); }},
            {"PartName", [&](std::string_view) { printName(part.name, 30); }},
            {"Part_Resp_User",
             [&](std::string_view) {
                 printHtml(part.User_FName);
                 outWrite(" ");
                 printHtml(part.User_LName);
             }},
            {"Part_PlannedTime", [&](std::string_view a) { printMinutes(part.PlannedTime, a); }},
            {"Part_RealTime", [&](std::string_view a) { printMinutes(part.RegTime, a); }},
            {"TimeRegistrations", [&](std::string_view) { printTimeRegistrations(req, part); }},
            {"Part_Links", [&](std::string_view) { printPartLinks(req, part); }},
            {"AllPhases", [&](std::string_view) { outWrite(req.allPhases == 1 ? Literal("1") : Literal("0")); }},
        };
        fillTemplateText(ctx.partRow, m);
    }
}

void printPhaseRows(PageContext& ctx) {
    for (const PhaseInfo& phase : ctx.req.phases) {
        const StageRequest& req = ctx.req;
        MarkerTable m = {
            {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
            {"LineNo", [&](std::string_view) { outPrintf("%d", ctx.lineNo); }},
            {"PhaseID", [&](std::string_view) { outPrintf("%d", phase.PhaseID); }},
            {"PhaseName", [&](std::string_view) { printName(phase.name, 30); }},
            {"Resp_User",
             [&](std::string_view) {
                 printHtml(phase.User_FName);
                 outWrite(" ");
                 printHtml(phase.User_LName);
             }},
            {"PlannedTime", [&](std::string_view a) { printMinutes(phase.PlannedTime, a); }},
            {"RealTime", [&](std::string_view a) { printMinutes(phase.RegTime, a); }},
            {"Phase_State", [&](std::string_view a) { printChecked(phase.State, a); }},
            {"Parts", [&](std::string_view) { printPartRows(ctx, phase); }},
            {"AllPhases", [&](std::string_view) { outWrite(req.allPhases == 1 ? Literal("1") : Literal("0")); }},
        };
        fillTemplateText(ctx.phaseRow, m);
    }
}

void printRegistrationRows(PageContext& ctx) {
    int lineNo = 2;
    for (const Registration& r : ctx.req.registrations) {
        lineNo = lineNo == 1 ? 2 : 1;
        MarkerTable m = {
            {"LineNo", [&](std::string_view) { outPrintf("%d", lineNo); }},
            {"RegTime", [&](std::string_view) { printTimeValue(r.minutes, sessionUser().TimeFormat); }},
            {"Comment", [&](std::string_view) { printHtml(r.comment); }},
            {"RegDate", [&](std::string_view) { outHtml(htmlf("?", r.date)); }},
        };
        fillTemplateText(ctx.regRow, m);
    }
}

// The hours or minutes field, holding what was sent after a fault.
void printSelector(const char* name, int interval, int count, int step, const std::string& sentValue) {
    if (interval == 1) {
        outHtml(htmlf("<input type=\"text\" name=\"?\" value=\"", name));
        printHtml(sentValue);
        outWrite("\" size=3 maxlength=3>\n");
        return;
    }
    outHtml(htmlf("<select name=\"?\">\n", name));
    for (int v = 0; v < count; v += step)
        outHtml(htmlf("<option value=\"?\"?>?</option>\n", v, std::to_string(v) == sentValue ? htmlf(" selected") : Html(), v));
    outWrite("</select>\n");
}

// The states form's stamp, of the rows the page shows (and the page's own
// phase, which the form posts too); after a stale save, the notice and the
// states as typed.
void loadStatesStamp(StageRequest& req) {
    std::set<std::pair<int, int>> parts;
    std::set<int> phases;
    if (req.phaseId > 0) phases.insert(req.phaseId);
    for (const PhaseInfo& ph : req.phases) {
        phases.insert(ph.PhaseID);
        for (const PartInfo& pt : ph.parts) parts.insert({pt.PhaseID, pt.PartID});
    }
    if (loadStatesForm(req.projectId, parts, phases, req.statesForm).failed()) {
        req.statesForm = StampedForm{};
        if (req.errorHtml.empty()) req.errorHtml = trustedHtml(getWord(kRefusalWord));
        return;
    }
    if (!req.stale) return;
    auto stateWord = [](int state) { return getWord(static_cast<unsigned>(8 + std::clamp(state, 0, 3))); };
    StaleRow row;
    row.current = req.statesForm.stamp;
    for (PhaseInfo& ph : req.phases) {
        if (auto it = req.typedPhases.find(ph.PhaseID); it != req.typedPhases.end()) {
            row.fields.push_back({ph.name, stateWord(ph.State), stateWord(it->second), {std::to_string(ph.PhaseID)}});
            ph.State = it->second;
        }
        for (PartInfo& pt : ph.parts)
            if (auto it = req.typedParts.find({pt.PhaseID, pt.PartID}); it != req.typedParts.end()) {
                row.fields.push_back({pt.name, stateWord(pt.State), stateWord(it->second),
                                      {std::to_string(pt.PhaseID) + "_" + std::to_string(pt.PartID)}});
                pt.State = it->second;
            }
    }
    req.staleHtml = staleNotice(row);
}

}  // namespace

void showStagePage(StageRequest& req) {
    // Only the administrator, the leader and the members see the project.
    req.hidden = !maySeeProject(req.projectId);
    if (req.hidden) req.errorHtml = trustedHtml(getWord(kRefusalWord));
    else loadTree(req);
    PageContext ctx{req, {}, {}, {}};
    std::string page;
    if (req.userReg != 0) {
        if (!req.hidden) loadUserRegistrations(req);
        loadTemplate("view_userregistration_ex.htm", ctx.regRow);
        page = "view_userregistration.htm";
    } else if (req.addTime != 0) {
        page = "add_time.htm";
    } else {
        if (!req.hidden) {
            loadAssignments(req);
            loadStatesStamp(req);
        }
        loadTemplate("editprojectphase_ex.htm", ctx.phaseRow);
        loadTemplate("editprojectpart_ex.htm", ctx.partRow);
        page = "editprojectphase.htm";
    }
    const ProjectInfo& p = req.project;
    const PhaseInfo* firstPhase = req.phases.empty() ? nullptr : &req.phases.front();
    std::string fromTime;
    getFormString("FromTime", fromTime, 15);
    MarkerTable m = {
        {"ErrorMsg",
         [&](std::string_view) {
             if (!req.errorHtml.empty()) outHtml(htmlf("<p class=\"error\">?</p>\n", req.errorHtml));
             if (!req.staleHtml.empty()) outHtml(req.staleHtml);
         }},
        {"RowStamp", stampedFormMarker(req.statesForm)},
        {"ProjectTitle", [&](std::string_view) { printHtml(p.Project_Title); }},
        {"ProjectLeader_FName", [&](std::string_view) { printHtml(p.User_FName); }},
        {"ProjectLeader_LName", [&](std::string_view) { printHtml(p.User_LName); }},
        {"Phases", [&](std::string_view) { printPhaseRows(ctx); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", req.phaseId); }},
        {"PartID", [&](std::string_view) { outPrintf("%d", req.partId); }},
        {"PhaseName", [&](std::string_view) { if (firstPhase) printHtml(firstPhase->name); }},
        {"PartName",
         [&](std::string_view) {
             if (firstPhase && !firstPhase->parts.empty()) printHtml(firstPhase->parts.front().name);
         }},
        {"Months", [&](std::string_view) { printMonthOptions("Nurv_Months", req.form.kept ? req.form.month : 0); }},
        {"TimeTypeOptions",
         [&](std::string_view) { printTimeTypeOptions(req.form.kept ? req.form.timeType : 0, 0); }},
        {"Day", [&](std::string_view) { if (req.form.kept) printHtml(req.form.day); }},
        {"Year", [&](std::string_view) { if (req.form.kept) printHtml(req.form.year); }},
        {"Comments", [&](std::string_view) { if (req.form.kept) printHtml(req.form.comments); }},
        {"UserRegistration", [&](std::string_view) { printRegistrationRows(ctx); }},
        {"Sum_UserRegistration",
         [&](std::string_view) {
             int sum = 0;
             for (const Registration& r : req.registrations) sum += r.minutes;
             printTimeValue(sum, sessionUser().TimeFormat);
         }},
        {"FName", [&](std::string_view) { printHtml(req.regFName); }},
        {"LName", [&](std::string_view) { printHtml(req.regLName); }},
        {"OnLoad", [&](std::string_view) { outWrite(fromTime.empty() ? Literal("0") : Literal("1")); }},
        {"AllPhases", [&](std::string_view) { outWrite(req.allPhases == 1 ? Literal("1") : Literal("0")); }},
        // A page with a fault stays open.
        {"DoClose", [&](std::string_view) { outPrintf("%d", req.errorHtml.empty() ? req.doClose : 0); }},
        {"UpdateMain", [&](std::string_view) { outPrintf("%d", req.updateMain); }},
        {"BodyTop", [&](std::string_view) { outPrintf("%d", req.bodyTop); }},
        {"MinuteInterval", [&](std::string_view) { outPrintf("%d", req.minuteInterval); }},
        {"HoursSelector",
         [&](std::string_view) { printSelector("Hours", req.minuteInterval, 17, 1, req.form.hours); }},
        {"MinutesSelector",
         [&](std::string_view) {
             printSelector("Minutes", req.minuteInterval, 60, req.minuteInterval, req.form.minutes);
         }},
        {"Language", [](std::string_view) { printHtml(sessionUser().Language); }},
    };
    fillTemplate(page, m);
}
