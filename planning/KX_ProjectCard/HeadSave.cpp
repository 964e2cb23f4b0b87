// Saving the project head. A new project takes the next ProjectID and, with
// automatic titles, the next number of the year's title series and a folder
// tree on the file server; its row, phases, parts and members are written in
// one transaction, and the folders are made after the rows and removed again
// when the rows cannot be committed. An existing project gets its head
// updated and, when asked, its leader made responsible for everything.
//
// Results: 0 done; -1 not created (errorHtml says why); 1 next ProjectID,
// customer or standard folders; 2 project row; 3 head update; 4 phases'
// responsible; 5 parts' responsible; 7 a project member; 8 phases of the
// type; 9 parts of the type; 11 the leader's phase memberships; 12 the
// leader's part memberships.
#include <cerrno>
#include <set>

#include "ProjectCard.h"
#include "ProjectFolders.h"

namespace {

constexpr size_t kTitleMax = 150;

struct HeadFields {
    std::string title, leader, description, descLang, resultUnit, startDate, readyDate;
    std::string projectId2, orderNumber, customerFolder;
    int projectGroup = 0, projectType = 0, customer = 0, status = 0, costType = 0, priceType = 0;
    int newResponsibleAll = 0;
    std::vector<std::string> members;
};

HeadFields readHeadFields() {
    HeadFields f;
    getFormString("Project_Title", f.title, 255);
    getFormString("PLeader", f.leader, 16);
    getFormString("Description", f.description, 5000);
    getFormString("DescLang", f.descLang, 11);
    getFormString("ResultUnit", f.resultUnit, 9);
    getFormString("StartDate", f.startDate, 20);
    getFormString("ReadyDate", f.readyDate, 20);
    getFormString("ProjectID2", f.projectId2, 31);
    getFormString("OrderNumber", f.orderNumber, 31);
    getFormString("CustomerFolder", f.customerFolder, 255);
    getFormInteger("ProjectGroup", f.projectGroup, 0);
    getFormInteger("ProjectType", f.projectType, 0);
    getFormInteger("Customer", f.customer, 0);
    getFormInteger("Status", f.status, 0);
    getFormInteger("CostType", f.costType, 0);
    getFormInteger("PriceType", f.priceType, 0);
    getFormInteger("NewResponsibleAll", f.newResponsibleAll, 0);
    getFormStringMultiple("PMember", f.members);
    // The description language becomes part of column names.
    if (!isKnownLanguage(f.descLang)) f.descLang = languageColumn().text;
    return f;
}

// The head columns of both a new and an existing project.
int updateHead(int projectId, const HeadFields& f, const std::string& title) {
    Sql s = sqlf("UPDATE KX_Project SET ProjectLeader_UserName = ?, ProjectStart = ?, ProjectEnd = ?, State = ?, "
                 "ProjectType = ?, CustomerID = ?, Description = ?, DescLanguage = ?, ResultUnit = ?, "
                 "CostType = ?, ProjectGroup = ?, ProjectID2 = ?, OrderNumber = ?, PriceType = ?",
                 f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), f.status, f.projectType, f.customer,
                 f.description, f.descLang, f.resultUnit, f.costType, f.projectGroup, f.projectId2, f.orderNumber,
                 f.priceType);
    // An empty title never overwrites the stored one.
    if (!title.empty()) s.append(", Project_Title = ?", title.substr(0, kTitleMax));
    s.append(" WHERE ProjectID = ?", projectId);
    return dbExec(s);
}

// The leader as a member of every phase that has active parts and of every
// active part, leaving rows that exist alone. 0, 11 or 12.
int addLeaderMemberships(int projectId, const HeadFields& f) {
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) "
                    "SELECT DISTINCT a.ProjectID, a.PhaseID, ? FROM KX_Project_Phase_Part a "
                    "WHERE a.ProjectID = ? AND a.State > 0 AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Members m "
                    "WHERE m.ProjectID = a.ProjectID AND m.PhaseID = a.PhaseID AND m.UserName = ?)",
                    f.leader, projectId, f.leader)) == -1)
        return 11;
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                    "EndDate) SELECT a.ProjectID, a.PhaseID, a.PartID, ?, ?, ? FROM KX_Project_Phase_Part a "
                    "WHERE a.ProjectID = ? AND a.State > 0 AND NOT EXISTS (SELECT 1 FROM "
                    "KX_Project_Phase_Part_Members m WHERE m.ProjectID = a.ProjectID AND m.PhaseID = a.PhaseID "
                    "AND m.PartID = a.PartID AND m.UserName = ?)",
                    f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), projectId, f.leader)) == -1)
        return 12;
    return 0;
}

int saveExistingProject(int projectId, const HeadFields& f) {
    if (updateHead(projectId, f, f.title) != 0) return 3;
    touchLastProject(projectId);
    dbExec(sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT ?, ? WHERE NOT EXISTS "
                "(SELECT 1 FROM KX_Project_Members WHERE ProjectID = ? AND UserName = ?)",
                projectId, f.leader, projectId, f.leader));
    if (f.newResponsibleAll == 0) return 0;
    if (dbExec(sqlf("UPDATE KX_Project_Phase SET Responsible_UserName = ? WHERE ProjectID = ?", f.leader,
                    projectId)) == -1)
        return 4;
    if (dbExec(sqlf("UPDATE KX_Project_Phase_Part SET Responsible_UserName = ? WHERE ProjectID = ?", f.leader,
                    projectId)) == -1)
        return 5;
    addLeaderMemberships(projectId, f);  // rows that exist are no failure here
    return 0;
}

// The automatic title and the folder paths; -1 refuses the creation (the
// message is set), 1 a statement failed, 0 ready. The head form always asks
// for a customer folder.
int prepareAutoTitle(const HeadFields& f, std::string& title, std::string& projectPath, ProjectFolders& folders,
                     TitleSeries& series) {
    DateRecord now;
    fillCurrentDate(now);
    series = nextTitleNumber();
    CustomerFolderRoot customer;
    if (readCustomerFolderRoot(f.customer, customer) != 0) return 1;

    title = strPrintf("%s%02d%03d_00_%s", customer.shortName.c_str(), now.year - 2000, series.number,
                      f.title.c_str());
    if (title.size() > kTitleMax) title.resize(kTitleMax);
    replaceChar(title, ' ', '_');

    int r = planProjectFolders(customer, f.customerFolder, title, folders, projectPath, card().errorHtml);
    if (r == 0 && f.customerFolder.empty()) {
        card().errorHtml = folderNotCreated(folders.projectDir, EINVAL, true);
        return -1;
    }
    return r;
}

int createProject(const HeadFields& f) {
    CardState& c = card();
    c.ProjectID = -1;
    if (!canLeadProjects()) return 2;

    DbTransaction tx;
    int id = 0;
    if (!tx.started() ||
        dbNextKey(sqlIdent("KX_Project"), sqlIdent("ProjectID"), Sql(), id) != 0)
        return 1;

    // The title series is read under the same lock as the key, so two
    // creations never take the same number.
    std::string title = f.title.substr(0, kTitleMax), projectPath;
    TitleSeries series;
    ProjectFolders folders;
    if (c.autoTitle) {
        int r = prepareAutoTitle(f, title, projectPath, folders, series);
        if (r != 0) return r;
    }

    if (dbExec(sqlf("INSERT INTO KX_Project (ProjectID, CostPerHour, PricePerHour, PlannedPrice, RealPrice, "
                    "PlannedCost, RealCost, ContractPrice, NoOfPayments, ProjectGroup, ProjectPath) "
                    "VALUES (?, 0, 0, 0, 0, 0, 0, 0, 1, 0, ?)",
                    id, projectPath)) != 0)
        return 2;
    if (c.autoTitle && storeTitleSeries(series) != 0) return 2;
    if (updateHead(id, f, title) != 0) return 3;
    touchLastProject(id);

    std::set<std::string> seen;
    Sql members = sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES ");
    for (const std::string& user : f.members) {
        if (!seen.insert(user).second) continue;
        if (seen.size() > 1) members.append(", ");
        members.append("(?, ?)", id, user);
    }
    if (!seen.empty() && dbExec(members) != 0) return 7;

    SqlIdent phaseText = sqlIdent("b." + f.descLang + "Phase_Description");
    SqlIdent partText = sqlIdent("b." + f.descLang + "Part_Description");
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, "
                    "Responsible_UserName, Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour) "
                    "SELECT ?, a.PhaseID, 1, ?, ?, a.Phase_Order, ?, ?, 0, 0 FROM KX_Phase_ProjectType a, KX_Phase b "
                    "WHERE a.ProjectTypeID = ? AND a.PhaseID = b.PhaseID AND b.State > 0",
                    id, phaseText, f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), f.projectType)) == -1)
        return 8;
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, "
                    "Part_Order, Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour) "
                    "SELECT ?, a.PhaseID, a.PartID, 1, ?, a.Part_Order, ?, ?, ?, 0, 0 "
                    "FROM KX_Phase_Part_ProjectType a, KX_Part b "
                    "WHERE a.ProjectTypeID = ? AND a.PartID = b.PartID AND b.State > 0",
                    id, partText, f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), f.projectType)) == -1)
        return 9;
    if (int r = addLeaderMemberships(id, f); r != 0) return r;

    if (c.autoTitle && !makeProjectFolders(folders, c.errorHtml)) {
        folders.removeMade();
        return -1;
    }
    if (tx.commit() != 0) {
        folders.removeMade();
        c.errorHtml.clear();
        return 2;
    }
    c.ProjectID = id;
    return 0;
}

}  // namespace

int saveProjectHead() {
    CardState& c = card();
    HeadFields f = readHeadFields();
    bool isNew = c.ProjectID <= 0;
    if (!isNew && !isProjectLeaderOrAdmin(c.ProjectID)) return 3;
    if (!isValidSqlDate(f.startDate) || !isValidSqlDate(f.readyDate)) {
        if (isNew) c.ProjectID = -1;
        return 3;
    }
    return isNew ? createProject(f) : saveExistingProject(c.ProjectID, f);
}
