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
//
// Every field is read first: names and dates required, codes and keys from
// their registers; on any fault nothing is stored and the form shows what
// was posted. A new project whose title a project has already (with
// automatic titles: the same name in the customer's series of the year) is
// refused, so a form sent twice makes one project.
#include <cerrno>
#include <climits>
#include <set>

#include "CabinetRoot.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "ProjectCard.h"
#include "ProjectFolders.h"

namespace {

constexpr size_t kTitleMax = 150;
constexpr size_t kDescriptionMax = 5000;
constexpr size_t kNumberMax = 30;  // ProjectID2, OrderNumber
constexpr size_t kUserNameMax = 15;

// Words of the program: a title that is taken.
constexpr unsigned kTitleTakenWord = 56;

const FieldLabels kHeadLabels = {
    {"ProjectID", 40008}, {"Project_Title", 3},  {"PLeader", 4},      {"Customer", 5},
    {"ProjectType", 6},   {"StartDate", 7},      {"ReadyDate", 8},    {"Status", 9},
    {"ResultUnit", 10},   {"DescLang", 11},      {"ProjectID2", 12},  {"OrderNumber", 13},
    {"CostType", 14},     {"PriceType", 15},     {"Description", 16}, {"PMember", 17},
    {"NewResponsibleAll", 18}, {"ProjectGroup", 40020}, {"CustomerFolder", 53}};

struct HeadFields {
    std::string title;  // "" keeps the stored one
    std::string leader, descLang, resultUnit, startDate, readyDate, customerFolder;
    // Texts the page may leave out: nullopt keeps the stored one.
    std::optional<std::string> description, projectId2, orderNumber;
    int projectGroup = 0, projectType = 0, customer = 0, status = 0, costType = 0, priceType = 0;
    bool newResponsibleAll = false;
    std::vector<std::string> members;
};

// A checked text as the other readers give it: line ends folded.
std::string folded(std::string_view field) {
    std::string out;
    if (const FormEntry* e = findFormEntry(field)) copyEntryString(*e, out, INT_MAX, true);
    return out;
}

// The rate kinds the lists offer (see the option printers).
Sql offeredKind(const char* column) {
    return standAloneMode() ? sqlf("? NOT IN (2, 3)", sqlIdent(column)) : sqlf("? <= 4", sqlIdent(column));
}

// The leader list of the head form offers active users of roles 1 and 2.
Sql offeredLeader() { return sqlf("User_Role < 3 AND Active_Status > 0"); }

HeadFields readHeadFields(FormCheck& check, bool isNew) {
    HeadFields f;
    check.integer("ProjectID", -1, INT_MAX, Need::Optional);
    // A new project needs its title; an existing one keeps its title when
    // the field is empty or left out (automatic titles).
    f.title = check.text("Project_Title", kTitleMax, isNew ? Need::Required : Need::Optional).value_or("");
    f.leader = check.keyText("PLeader", sqlIdent("vw_ELQ_KX_Users"), sqlIdent("UserName"), kUserNameMax,
                             Need::Required, offeredLeader())
                   .value_or("");
    f.customer = static_cast<int>(
        check.keyNumber("Customer", sqlIdent("KX_Customers"), sqlIdent("CustomerID")).value_or(0));
    f.projectType = static_cast<int>(check.keyNumber("ProjectType", sqlIdent("KX_Project_Type"), sqlIdent("TypeID"),
                                                     Need::Required,
                                                     isNew ? sqlf("Active_Status > 0") : Sql())
                                         .value_or(0));
    f.startDate = check.date("StartDate").value_or("");
    f.readyDate = check.date("ReadyDate").value_or("");
    f.status = static_cast<int>(
        check.keyNumber("Status", sqlIdent("KX_Project_Status"), sqlIdent("StatusID")).value_or(0));
    f.projectGroup = std::atoi(check.choice("ProjectGroup", {"1", "2"}).value_or("0").c_str());
    f.resultUnit = check.keyText("ResultUnit", sqlIdent("KX_ResultUnit"), sqlIdent("ResultUnit"), 8).value_or("");
    // The description language becomes part of column names.
    std::optional<std::string> lang =
        check.keyText("DescLang", sqlIdent("ELQ_Languages"), sqlIdent("LanguageID"), 10, Need::Required,
                      sqlf("Is_Active = 1"));
    if (lang && !isKnownLanguage(*lang)) check.fault("DescLang", FieldState::OutOfRange);
    f.descLang = lang.value_or("");
    f.costType = static_cast<int>(check.keyNumber("CostType", sqlIdent("KX_CostType"), sqlIdent("CostType"),
                                                  Need::Required, offeredKind("CostType"))
                                      .value_or(0));
    f.priceType = static_cast<int>(check.keyNumber("PriceType", sqlIdent("KX_PriceType"), sqlIdent("PriceType"),
                                                   Need::Required, offeredKind("PriceType"))
                                       .value_or(0));
    f.projectId2 = check.text("ProjectID2", kNumberMax, Need::Optional);
    f.orderNumber = check.text("OrderNumber", kNumberMax, Need::Optional);
    f.description = check.text("Description", std::string::npos, Need::Optional, true);
    if (f.description) {
        f.description = folded("Description");
        if (f.description->size() > kDescriptionMax) check.fault("Description", FieldState::OutOfRange);
    }
    f.newResponsibleAll = check.choice("NewResponsibleAll", {"0", "1"}, Need::Optional).value_or("0") == "1";
    if (isNew) {
        // The members of the list: active users, once each.
        std::vector<std::string> members;
        getFormStringMultiple("PMember", members);
        std::set<std::string> seen;
        for (const std::string& m : members) {
            std::string name;
            FieldState s = parseText(m, kUserNameMax, false, name);
            if (s != FieldState::Good) check.fault("PMember", s == FieldState::Absent ? FieldState::Malformed : s);
            else if (seen.insert(m).second) f.members.push_back(m);
        }
        int active = 0;
        if (check.ok() && !f.members.empty()) {
            Sql names;
            for (const std::string& m : f.members) {
                if (!names.empty()) names.append(", ");
                names.append("?", m);
            }
            if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM vw_ELQ_KX_Users WHERE Active_Status > 0 AND UserName IN (?)",
                                names),
                           active).done() ||
                active != static_cast<int>(f.members.size()))
                check.fault("PMember", FieldState::OutOfRange);
        }
        // With automatic titles the project's folder goes below one of the
        // customer folders the list offers.
        if (card().autoTitle)
            f.customerFolder = check.keyText("CustomerFolder", sqlIdent("KX_Customer_Folders"),
                                             sqlIdent("FolderName"), 100)
                                   .value_or("");
    }
    return f;
}

// The head columns of both a new and an existing project.
int updateHead(int projectId, const HeadFields& f, const std::string& title) {
    Sql s = sqlf("UPDATE KX_Project SET ProjectLeader_UserName = ?, ProjectStart = ?, ProjectEnd = ?, State = ?, "
                 "ProjectType = ?, CustomerID = ?, DescLanguage = ?, ResultUnit = ?, CostType = ?, ProjectGroup = ?, "
                 "PriceType = ?",
                 f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), f.status, f.projectType, f.customer,
                 f.descLang, f.resultUnit, f.costType, f.projectGroup, f.priceType);
    if (f.description) s.append(", Description = ?", *f.description);
    if (f.projectId2) s.append(", ProjectID2 = ?", *f.projectId2);
    if (f.orderNumber) s.append(", OrderNumber = ?", *f.orderNumber);
    // An empty title never overwrites the stored one.
    if (!title.empty()) s.append(", Project_Title = ?", title.substr(0, kTitleMax));
    s.append(" WHERE ProjectID = ?", projectId);
    DbResult r = dbExec(s);
    return r.done() ? 0 : r.noRow() ? 100 : -1;
}

// 1 when a project has the title (compared with every letter folded and
// without outer blanks: the index kx_project_title_same_idx), 0 when none, -1 when the check failed. With automatic titles
// (numberAt, numberLength: where the series number stands) any number of
// the same length there matches: the same name of the customer's year.
int titleTaken(const std::string& title, size_t numberAt, size_t numberLength) {
    Sql q;
    if (numberLength == 0)
        q = sqlf("SELECT COUNT(*) FROM KX_Project WHERE kx_fold(TRIM(Project_Title)) = kx_fold(TRIM(?))", title);
    else
        q = sqlf("SELECT COUNT(*) FROM KX_Project WHERE LENGTH(Project_Title) = ? AND LEFT(Project_Title, ?) = ? AND "
                 "SUBSTRING(Project_Title FROM ?) = ? AND SUBSTRING(Project_Title FROM ? FOR ?) SIMILAR TO ?",
                 static_cast<int>(title.size()), static_cast<int>(numberAt), title.substr(0, numberAt),
                 static_cast<int>(numberAt + numberLength + 1), title.substr(numberAt + numberLength),
                 static_cast<int>(numberAt + 1), static_cast<int>(numberLength),
                 "[0-9]{" + std::to_string(numberLength) + "}");
    int n = 0;
    if (!dbQueryInt(q, n).done()) return -1;
    return n > 0 ? 1 : 0;
}

// The leader as a member of every phase that has active parts and of every
// active part, leaving rows that exist alone. 0, 11 or 12.
int addLeaderMemberships(int projectId, const HeadFields& f) {
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) "
                    "SELECT DISTINCT a.ProjectID, a.PhaseID, ? FROM KX_Project_Phase_Part a "
                    "WHERE a.ProjectID = ? AND a.State > 0 AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Members m "
                    "WHERE m.ProjectID = a.ProjectID AND m.PhaseID = a.PhaseID AND m.UserName = ?)",
                    f.leader, projectId, f.leader)).failed())
        return 11;
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                    "EndDate) SELECT a.ProjectID, a.PhaseID, a.PartID, ?, ?, ? FROM KX_Project_Phase_Part a "
                    "WHERE a.ProjectID = ? AND a.State > 0 AND NOT EXISTS (SELECT 1 FROM "
                    "KX_Project_Phase_Part_Members m WHERE m.ProjectID = a.ProjectID AND m.PhaseID = a.PhaseID "
                    "AND m.PartID = a.PartID AND m.UserName = ?)",
                    f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), projectId, f.leader)).failed())
        return 12;
    return 0;
}

int saveHeadRows(int projectId, const HeadFields& f);

int saveExistingProject(int projectId, const HeadFields& f, const RowStamp& stamp) {
    // One transaction: the head's stamp is checked, and its row held, before
    // any write.
    DbTransaction tx;
    if (!tx.started()) return 3;
    RowClaim claim = claimRow("KX_Project", "ProjectID", sqlf("ProjectID = ?", projectId), stamp, headStampOf());
    if (claim == RowClaim::Changed || claim == RowClaim::Missing) {
        // The card answers with what was typed beside what is stored now,
        // or that the project is gone.
        (claim == RowClaim::Changed ? card().staleHead : card().headDeleted) = true;
        card().keepInput = true;
        return -1;
    }
    if (claim != RowClaim::Claimed) return 3;
    int r = saveHeadRows(projectId, f);
    if (r == 0 && tx.commit().failed()) r = 3;
    return r;
}

int saveHeadRows(int projectId, const HeadFields& f) {
    if (updateHead(projectId, f, f.title) != 0) return 3;
    if (touchLastProject(projectId).failed()) return 3;
    // The leader is one of the members: without him the head is not saved.
    if (dbExec(sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT ?, ? WHERE NOT EXISTS "
                    "(SELECT 1 FROM KX_Project_Members WHERE ProjectID = ? AND UserName = ?)",
                    projectId, f.leader, projectId, f.leader))
            .failed())
        return 7;
    if (f.newResponsibleAll == 0) return 0;
    if (dbExec(sqlf("UPDATE KX_Project_Phase SET Responsible_UserName = ? WHERE ProjectID = ?", f.leader,
                    projectId)).failed())
        return 4;
    if (dbExec(sqlf("UPDATE KX_Project_Phase_Part SET Responsible_UserName = ? WHERE ProjectID = ?", f.leader,
                    projectId)).failed())
        return 5;
    // Rows that exist are left alone; a failed statement is a failure.
    return addLeaderMemberships(projectId, f);
}

// The automatic title and the folder paths; -1 refuses the creation (the
// message is set), 1 a statement failed, 0 ready. The head form always asks
// for a customer folder.
int prepareAutoTitle(const HeadFields& f, std::string& title, std::string& projectPath, ProjectFolders& folders,
                     TitleSeries& series, size_t& numberAt, size_t& numberLength) {
    DateRecord now;
    fillCurrentDate(now);
    series = nextTitleNumber();
    CustomerFolderRoot customer;
    if (readCustomerFolderRoot(f.customer, customer) != 0) return 1;

    std::string number = strPrintf("%03d", series.number);
    title = strPrintf("%s%02d%s_00_%s", customer.shortName.c_str(), now.year - 2000, number.c_str(), f.title.c_str());
    numberAt = customer.shortName.size() + 2;
    numberLength = number.size();
    if (title.size() > kTitleMax) title.resize(kTitleMax);
    replaceChar(title, ' ', '_');

    Html message;
    int r = planProjectFolders(customer, f.customerFolder, title, folders, projectPath, message);
    if (!message.empty()) card().errorHtml = message;
    if (r == 0 && f.customerFolder.empty()) {
        card().errorHtml = folderNotCreated(folders.projectDir, EINVAL, true);
        return -1;
    }
    return r;
}

int createProject(const HeadFields& f) {
    CardState& c = card();
    c.ProjectID = -1;

    DbTransaction tx;
    int id = 0;
    if (!tx.started() ||
        !dbNextKey(sqlIdent("KX_Project"), sqlIdent("ProjectID"), Sql(), id).done())
        return 1;

    // The title series is read under the same lock as the key, so two
    // creations never take the same number; and a second creation sent at
    // once finds the first one's title.
    std::string title = f.title.substr(0, kTitleMax), projectPath;
    TitleSeries series;
    ProjectFolders folders;
    size_t numberAt = 0, numberLength = 0;
    if (c.autoTitle) {
        int r = prepareAutoTitle(f, title, projectPath, folders, series, numberAt, numberLength);
        if (r != 0) return r;
        if (numberAt + numberLength > title.size()) numberLength = 0;
    }
    if (int taken = titleTaken(title, numberAt, numberLength); taken != 0) {
        if (taken < 0) return 1;
        c.errorHtml = htmlf("?", failureText(kTitleTakenWord));
        c.keepInput = true;
        return -1;
    }

    if (!dbExec(sqlf("INSERT INTO KX_Project (ProjectID, CostPerHour, PricePerHour, PlannedPrice, RealPrice, "
                    "PlannedCost, RealCost, ContractPrice, NoOfPayments, ProjectGroup, ProjectPath) "
                    "VALUES (?, 0, 0, 0, 0, 0, 0, 0, 1, 0, ?)",
                    id, projectPath)).done())
        return 2;
    if (makeProjectRootFolder(id) != 0) return 2;
    if (c.autoTitle && storeTitleSeries(series) != 0) return 2;
    if (updateHead(id, f, title) != 0) return 3;
    if (touchLastProject(id).failed()) return 3;

    std::set<std::string> seen;
    Sql members = sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES ");
    for (const std::string& user : f.members) {
        if (!seen.insert(user).second) continue;
        if (seen.size() > 1) members.append(", ");
        members.append("(?, ?)", id, user);
    }
    if (!seen.empty() && !dbExec(members).done()) return 7;

    SqlIdent phaseText = sqlIdent("b." + f.descLang + "Phase_Description");
    SqlIdent partText = sqlIdent("b." + f.descLang + "Part_Description");
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, "
                    "Responsible_UserName, Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour) "
                    "SELECT ?, a.PhaseID, 1, ?, ?, a.Phase_Order, ?, ?, 0, 0 FROM KX_Phase_ProjectType a, KX_Phase b "
                    "WHERE a.ProjectTypeID = ? AND a.PhaseID = b.PhaseID AND b.State > 0",
                    id, phaseText, f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), f.projectType)).failed())
        return 8;
    if (dbExec(sqlf("INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, "
                    "Part_Order, Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour) "
                    "SELECT ?, a.PhaseID, a.PartID, 1, ?, a.Part_Order, ?, ?, ?, 0, 0 "
                    "FROM KX_Phase_Part_ProjectType a, KX_Part b "
                    "WHERE a.ProjectTypeID = ? AND a.PartID = b.PartID AND b.State > 0",
                    id, partText, f.leader, sqlDate(f.startDate), sqlDate(f.readyDate), f.projectType)).failed())
        return 9;
    if (int r = addLeaderMemberships(id, f); r != 0) return r;

    Html folderMessage;
    bool foldersMade = !c.autoTitle || makeProjectFolders(folders, folderMessage);
    if (!folderMessage.empty()) c.errorHtml = folderMessage;
    if (!foldersMade) {
        folders.removeMade();
        return -1;
    }
    if (tx.commit().failed()) {
        folders.removeMade();
        c.errorHtml = Html();
        return 2;
    }
    c.ProjectID = id;
    return 0;
}

}  // namespace

Sql headStampOf() {
    return columnsStamp({"ProjectLeader_UserName", "ProjectStart", "ProjectEnd", "State", "ProjectType", "CustomerID",
                         "DescLanguage", "ResultUnit", "CostType", "ProjectGroup", "PriceType", "Description",
                         "ProjectID2", "OrderNumber", "Project_Title"});
}

DbResult loadHeadForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> project = keys.integer("ProjectID", 1, INT_MAX);
    if (!keys.ok()) return DbOutcome::NoRow;
    return headForm(*project, now);
}

DbResult headForm(int projectId, StampedForm& now) {
    now = StampedForm{};
    std::optional<int> project = projectId;
    startCardRequest();
    const bool autoTitle = card().autoTitle;
    DbResult r = dbQuery(
        sqlf("SELECT ?, Project_Title, ProjectLeader_UserName, CustomerID, to_char(ProjectStart, 'YYYY-MM-DD'), "
             "to_char(ProjectEnd, 'YYYY-MM-DD'), State, ProjectGroup, ResultUnit, DescLanguage, ProjectID2, OrderNumber, "
             "CostType, PriceType, Description FROM KX_Project WHERE ProjectID = ?",
             headStampOf(), *project),
        [&](const DbRow& row) {
            now.stamp = row.text(1, 32);
            auto number = [&](int column) { return std::to_string(row.integer(column)); };
            // The title field is disabled with automatic titles: not sent.
            if (!autoTitle) now.base.push_back({"Project_Title", row.text(2, kTitleMax)});
            now.base.insert(now.base.end(),
                            {{"PLeader", row.text(3, kUserNameMax)},
                             {"Customer", number(4)},
                             {"StartDate", row.text(5, 10)},
                             {"ReadyDate", row.text(6, 10)},
                             {"Status", number(7)},
                             {"ProjectGroup", row.integer(8) == 1 || row.integer(8) == 2 ? number(8) : ""},
                             {"ResultUnit", row.text(9, 8)},
                             {"DescLang", row.text(10, 10)},
                             {"ProjectID2", row.text(11, kNumberMax)},
                             {"OrderNumber", row.text(12, kNumberMax)},
                             {"CostType", number(13)},
                             {"PriceType", number(14)},
                             {"Description", browserLines(row.text(15, std::string::npos))}});
        });
    if (r.failed()) return r;
    if (!now.stamp) return DbOutcome::NoRow;
    // A radio pair sends nothing while neither is chosen.
    now.boxes = {"ProjectGroup"};
    return DbOutcome::Done;
}

int saveProjectHead() {
    CardState& c = card();
    bool isNew = c.ProjectID <= 0;
    if (!isNew) {
        int found = 0;
        if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project WHERE ProjectID = ?", c.ProjectID), found).done()) return 3;
        if (found == 0) {
            c.headDeleted = true;
            c.keepInput = true;
            return -1;
        }
    }
    // The table lets leaders through: an existing project is its own leader's.
    if (!isNew && !isProjectLeaderOrAdmin(c.ProjectID)) return 3;
    FormCheck check;
    RowStamp stamp;
    if (!isNew) stamp = readRowStamp(check);
    HeadFields f = readHeadFields(check, isNew);
    if (!check.ok()) {
        c.errorHtml = htmlf("?", formFaultText(check, kRefusalWord, kHeadLabels));
        c.keepInput = true;
        if (isNew) c.ProjectID = -1;
        return -1;
    }
    return isNew ? createProject(f) : saveExistingProject(c.ProjectID, f, stamp);
}
