// Lists of registered time rows and of extras, with the names that pages
// print beside them. Name look-ups are outer joins, so a row whose phase,
// part, type or supplier is gone is still listed.
#include "Dates.h"
#include "LoadersSql.h"
#include "Session.h"
#include "TimeLoaders.h"

using namespace loaders;

namespace {

Sql rowFilter(int projectId, int phaseId, int partId, std::string_view dateFrom, std::string_view dateTo,
              std::string_view userName) {
    Sql s;
    if (projectId > 0) s.append(" AND a.ProjectID = ?", projectId);
    if (phaseId > 0) s.append(" AND a.PhaseID = ?", phaseId);
    if (partId > 0) s.append(" AND a.PartID = ?", partId);
    s += dateRange("a.RegDate", dateFrom, dateTo);
    if (!noSingleUser(userName)) s.append(" AND a.UserName = ?", userName);
    return s;
}

// The phase and part name columns and their joins: the catalogue outside
// stand-alone mode, the activity (by PhaseID) in it.
struct StructureNames {
    Sql phase, part, joins;
};

StructureNames structureNames(bool activityAlsoAsPart) {
    StructureNames n;
    if (standAloneMode()) {
        n.phase.append("?", nameColumn("ac"));
        if (activityAlsoAsPart)
            n.part.append("?", nameColumn("ac"));
        else
            n.part.append("''");
        n.joins.append(" LEFT JOIN NURV_Activity ac ON ac.ActivityID = a.PhaseID");
    } else {
        n.phase.append("?", nameColumn("ph"));
        n.part.append("?", nameColumn("pt"));
        n.joins.append(" LEFT JOIN KX_Phase ph ON ph.PhaseID = a.PhaseID LEFT JOIN KX_Part pt ON pt.PartID = a.PartID");
    }
    return n;
}

}  // namespace

DbResult getTimeRows(int projectId, int phaseId, int partId, std::string_view dateFrom, std::string_view dateTo,
                     std::string_view userName, std::vector<TimeRow>& list) {
    Sql filter = rowFilter(projectId, phaseId, partId, dateFrom, dateTo, userName);
    StructureNames names = structureNames(false);
    Sql q = sqlf(
        "SELECT a.UserName, u.User_FName, u.User_LName, a.Comments, ?, p.Project_Title, ?, ?, a.RegTime,"
        " k.User_Role, a.DayPos, a.ProjectID, a.PhaseID, a.PartID, a.InvoiceStatus, a.ExportStatus,"
        " a.InvoiceBaseNumber, a.InvoiceNumber, a.TimeTypeID, a.RegDate, a.LastEdited"
        " FROM NURV_TimeTable a"
        " LEFT JOIN ELQ_Users u ON u.UserName = a.UserName"
        " LEFT JOIN KX_Users k ON k.UserName = a.UserName"
        " LEFT JOIN KX_TimeTypes t ON t.TimeTypeID = a.TimeTypeID"
        " LEFT JOIN KX_Project p ON p.ProjectID = a.ProjectID?"
        " WHERE 1 = 1?"
        " ORDER BY a.ProjectID, a.PhaseID, a.PartID, a.RegDate, a.UserName, a.DayPos",
        nameColumn("t"), names.phase, names.part, names.joins, filter);
    list.clear();
    DbResult read = query(q, [&](const DbRow& r) {
        TimeRow& t = list.emplace_back();
        t.UserName = r.text(1, 15);
        t.User_FName = r.text(2, 50);
        t.User_LName = r.text(3, 50);
        t.Comments = r.text(4, 255);
        t.TimeTypeName = r.text(5, 254);
        t.Project_Title = r.text(6, 150);
        t.PhaseName = r.text(7, 100);
        t.PartName = r.text(8, 259);
        t.RegTime = r.integer(9);
        t.User_Role = r.integer(10);
        t.DayPos = r.integer(11);
        t.ProjectID = r.integer(12);
        t.PhaseID = r.integer(13);
        t.PartID = r.integer(14);
        t.InvoiceStatus = r.integer(15);
        t.ExportStatus = r.integer(16);
        t.InvoiceBaseNumber = r.integer(17);
        t.InvoiceNumber = r.integer(18);
        t.TimeTypeID = r.integer(19);
        t.RegDate = dateOf(r, 20);
        t.LastEdited = dateOf(r, 21);
    });
    if (read.failed()) list.clear();
    return read;
}

DbResult getTimeRowsByUser(int projectId, int phaseId, int partId, std::string_view dateFrom,
                           std::string_view dateTo, std::string_view userName, std::vector<ExtraRow>& list) {
    StructureNames names = structureNames(true);
    Sql q = sqlf(
        "SELECT a.MKey, a.ProjectID, a.PhaseID, a.PartID, a.UserName, a.DelivID, a.Article, ?, a.Quantity, a.Unit,"
        " a.Price, a.ArtID, a.RegDate, a.InvoiceStatus, a.InvoiceNumber, a.ExportStatus, a.InvoiceBaseNumber,"
        " u.User_FName, u.User_LName, k.User_Role, d.DelivName, p.Project_Title, ?, ?"
        " FROM NURV_Extra a"
        " LEFT JOIN ELQ_Users u ON u.UserName = a.UserName"
        " LEFT JOIN KX_Users k ON k.UserName = a.UserName"
        " LEFT JOIN KX_Deliverers d ON d.DelivID = a.DelivID"
        " LEFT JOIN KX_ArticlesAndServices ar ON ar.ArtID = a.ArtID"
        " LEFT JOIN KX_Project p ON p.ProjectID = a.ProjectID?"
        " WHERE 1 = 1?"
        " ORDER BY a.ProjectID, a.PhaseID, a.PartID, a.RegDate, a.UserName, a.MKey",
        nameColumn("ar"), names.phase, names.part, names.joins,
        rowFilter(projectId, phaseId, partId, dateFrom, dateTo, userName));
    list.clear();
    DbResult read = query(q, [&](const DbRow& r) {
        ExtraRow& e = list.emplace_back();
        e.MKey = r.integer(1);
        e.ProjectID = r.integer(2);
        e.PhaseID = r.integer(3);
        e.PartID = r.integer(4);
        e.UserName = r.text(5, 15);
        e.DelivID = r.integer(6);
        e.ArtID = r.integer(12);
        e.ArticleText = e.ArtID < 1 ? r.text(7, 100) : r.text(8, 100);
        e.Quantity = r.real(9);
        e.Unit = r.text(10, 10);
        e.Price = r.real(11);
        e.RegDate = dateOf(r, 13);
        e.InvoiceStatus = r.integer(14);
        e.InvoiceNumber = r.integer(15);
        e.ExportStatus = r.integer(16);
        e.InvoiceBaseNumber = r.integer(17);
        e.User_FName = r.text(18, 50);
        e.User_LName = r.text(19, 50);
        e.User_Role = r.integer(20);
        e.DelivName = r.text(21, 100);
        e.Project_Title = r.text(22, 150);
        e.PhaseName = r.text(23, 100);
        e.PartName = r.text(24, 259);
    });
    if (read.failed()) list.clear();
    return read;
}
