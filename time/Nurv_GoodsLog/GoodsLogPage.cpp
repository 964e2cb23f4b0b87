// Nurv_GoodsLog: the page markers, the article array of the entry form, the
// user's extras on the part and the project's extras report.
#include <ctime>

#include "GoodsLog.h"
#include "KX_GlobalPrint.h"

namespace {
constexpr unsigned kPhaseWord = 40009;
constexpr unsigned kPartWord = 40010;
constexpr unsigned kNoArticlesWord = 24;
constexpr unsigned kEditWord = 18;
constexpr unsigned kDeleteWord = 20;

void printProjectName() {
    bool found = false;
    DbResult r = dbQuery(sqlf("SELECT Project_Title FROM KX_Project WHERE ProjectID = ?", goodsLogRequest().projectId),
                    [&](const DbRow& row) {
                        if (found) return;
                        found = true;
                        printHtml(row.text(1, 150));
                    });
    if (!r.done() || !found) printFailure();
}

void printNameLine(unsigned word, const std::string& name) {
    outWrite("<tr><td valign=\"top\">");
    printWord(word);
    outWrite(":</td><td><b>");
    printHtml(name);
    outWrite("</b>&nbsp;</td></tr>\n");
}

void printPhaseName() {
    std::string name;
    bool found = false;
    DbResult r = dbQuery(sqlf("SELECT ? FROM KX_Phase WHERE PhaseID = ?", languageColumn(), goodsLogRequest().phaseId),
                    [&](const DbRow& row) {
                        if (!found) name = row.text(1, 100);
                        found = true;
                    });
    if (!r.done() || !found) printFailure();
    else printNameLine(kPhaseWord, name);
}

void printPartName() {
    std::string name;
    bool found = false;
    const GoodsLogRequest& req = goodsLogRequest();
    DbResult r = dbQuery(sqlf("SELECT ? FROM KX_Part WHERE PhaseID = ? AND PartID = ?", languageColumn(), req.phaseId,
                         req.partId),
                    [&](const DbRow& row) {
                        if (!found) name = row.text(1, 259);
                        found = true;
                    });
    if (!r.done() || !found) printFailure();
    else printNameLine(kPartWord, name);
}

void printArticleArray() {
    int i = 0;
    DbResult r = dbQuery(sqlf("SELECT DelivID, ArtID, ?, Unit, Art_Price FROM KX_ArticlesAndServices WHERE ArtID > 0 "
                         "ORDER BY DelivID, ArtID",
                         languageColumn()),
                    [&](const DbRow& row) {
                        outPrintf("prod[%d] = new Product(%d,%d,\"", i++, row.integer(1), row.integer(2));
                        printScript(row.text(3, 150));
                        outWrite("\",\"");
                        printScript(row.text(4, 20));
                        outPrintf("\",%.2f)\n", row.real(5));
                    });
    if (!r.done()) printFailure();
}


// Fills a row template with one extra; counts it and adds it to the sum.
void fillExtraRow(const std::string& rowTemplate, const ExtraRow& row, bool count) {
    GoodsLogRequest& req = goodsLogRequest();
    bool open = row.InvoiceStatus == kStatusOpen;
    MarkerTable markers = {
        {"LineNo", [&](std::string_view) { outPrintf("%d", req.lineNo); }},
        {"MKey", [&](std::string_view) { outPrintf("%d", row.MKey); }},
        {"StampedForm", [&](std::string_view) { outHtml(stampedFormAttributes(req.forms[row.MKey])); }},
        {"TheArticleID", [&](std::string_view) { outPrintf("%d", row.ArtID); }},
        {"TheDelivererID", [&](std::string_view) { outPrintf("%d", row.DelivID); }},
        {"PhaseName", [&](std::string_view) { printHtml(row.PhaseName); }},
        {"PartName", [&](std::string_view) { printHtml(row.PartName); }},
        {"UserName", [&](std::string_view) { printHtml(row.UserName); }},
        {"TheDeliverer", [&](std::string_view) { printHtml(row.DelivName); }},
        {"TheArticle", [&](std::string_view) { printHtml(row.ArticleText); }},
        {"ArtDate", [&](std::string_view) { outHtml(htmlf("?", tmDateText(row.RegDate))); }},
        {"TheUnit", [&](std::string_view) { printHtml(row.Unit); }},
        {"TheQuantity", [&](std::string_view) { outPrintf("%.2f", row.Quantity); }},
        {"ThePrice", [&](std::string_view) { outPrintf("%.2f", row.Price); }},
        {"TotPrice", [&](std::string_view) { outPrintf("%.2f", row.Quantity * row.Price); }},
        {"TdWidth", [&](std::string_view) { if (open) outWrite(" width=170"); }},
        {"EditLink",
         [&](std::string_view) {
             if (!open) return;
             outPrintf("<img name=\"editImg%d\" src=\"../images/gra_prick.gif\" width=9 height=9>"
                       "<a href=\"javascript:void(0)\" onclick=\"return updateArticle(%d,0)\">",
                       row.MKey, row.MKey);
             printWord(kEditWord);
             outWrite("</a>&nbsp;/&nbsp;");
         }},
        {"DeleteLink",
         [&](std::string_view) {
             if (!open) return;
             // The edit link ends with the one separator between the two.
             outPrintf("<a href=\"javascript:void(0)\" onclick=\"return removeArticle(%d,0)\">",
                       row.MKey);
             printWord(kDeleteWord);
             outPrintf("</a><img name=\"deleteImg%d\" src=\"../images/gra_prick.gif\" width=9 height=9>", row.MKey);
         }},
    };
    fillTemplateText(rowTemplate, markers);
    if (!count) return;
    ++req.rowCount;
    req.lineNo = req.lineNo == 1 ? 2 : 1;
    req.sum += row.Quantity * row.Price;
}

void printExtrasList() {
    GoodsLogRequest& req = goodsLogRequest();
    std::vector<ExtraRow> rows;
    if (getTimeRowsByUser(req.projectId, req.phaseId, req.partId, "", "", req.userName, rows).failed())
        return printReadFailure();
    // Each extra's form (stamp and base), for the form that changes or
    // deletes it: no extra is listed without it.
    if (!rows.empty() && readExtraForms(sqlf("ProjectID = ? AND PhaseID = ? AND PartID = ?", req.projectId,
                                             req.phaseId, req.partId),
                                        req.forms)
                             .failed())
        return printReadFailure();
    std::string rowTemplate;
    if (!loadTemplate("Nurv_Article_Bottom_ex.htm", rowTemplate)) return;
    for (const ExtraRow& row : rows) fillExtraRow(rowTemplate, row, true);
}

void printExtrasReport() {
    GoodsLogRequest& req = goodsLogRequest();
    std::vector<ExtraRow> rows;
    if (getTimeRowsByUser(req.projectId, 0, 0, "", "", "", rows).failed()) return printReadFailure();
    std::string phaseTemplate, partTemplate, rowTemplate;
    if (!loadTemplate("Nurv_Article_Report_ex1.htm", phaseTemplate) ||
        !loadTemplate("Nurv_Article_Report_ex2.htm", partTemplate) ||
        !loadTemplate("Nurv_Article_Report_ex3.htm", rowTemplate))
        return;
    const ExtraRow* previous = nullptr;
    for (const ExtraRow& row : rows) {
        bool newPhase = !previous || row.PhaseID != previous->PhaseID;
        if (newPhase) {
            if (previous)
                outWrite("</table><br><table cellspacing=\"0\" cellpadding=2 border=0 width=\"100%\">\n");
            fillExtraRow(phaseTemplate, row, false);
        }
        if (newPhase || row.PartID != previous->PartID) {
            fillExtraRow(partTemplate, row, false);
            req.lineNo = 1;
        }
        fillExtraRow(rowTemplate, row, true);
        previous = &row;
    }
}
}  // namespace

MarkerTable goodsLogMarkers() {
    return {
        {"ProjectName", [](std::string_view) { printProjectName(); }},
        {"PhaseName", [](std::string_view) { printPhaseName(); }},
        {"PartName", [](std::string_view) { printPartName(); }},
        {"Months", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        // The day the window was opened for (the time row's, or the extra's
        // just saved); today when none or no calendar date is given. A
        // refused save shows what was typed through KeptForm.
        {"RegDate",
         [](std::string_view) {
             std::string regDate;
             getFormString("RegDate", regDate, 20);
             outHtml(htmlf("?", regDate.size() == 10 && isValidSqlDate(regDate) ? regDate : goodsLogRequest().today.date));
         }},
        {"Report", [](std::string_view) { printExtrasReport(); }},
        {"ProjectID", [](std::string_view) { outPrintf("%d", goodsLogRequest().projectId); }},
        {"PhaseID", [](std::string_view) { outPrintf("%d", goodsLogRequest().phaseId); }},
        {"PartID", [](std::string_view) { outPrintf("%d", goodsLogRequest().partId); }},
        {"UserName", [](std::string_view) { printHtml(sessionUser().UserName); }},
        {"Deliverers", [](std::string_view) { printDelivererOptions(0, 0); }},
        {"Articles", [](std::string_view) { printArticleArray(); }},
        {"NumberOfArticles", [](std::string_view) { outPrintf("%d", goodsLogRequest().rowCount); }},
        {"NoArticles",
         [](std::string_view) {
             if (goodsLogRequest().rowCount > 0) return;
             outWrite("<tr><td>");
             printWord(kNoArticlesWord);
             outWrite("</td></tr>\n");
         }},
        {"RegArticles", [](std::string_view) { printExtrasList(); }},
        {"KeptForm",
         [](std::string_view) {
             const Html& kept = goodsLogRequest().keptForm;
             outHtml(kept.empty() ? htmlf("null") : kept);
         }},
        {"Sum", [](std::string_view) { outPrintf("%.2f", goodsLogRequest().sum); }},
        {"HelpPage", [](std::string_view) { outWrite(frameNames().FrameSet == "KX" ? Literal("KX_Project") : Literal("Nurv_SA_Register")); }},
        {"HelpAnchor", [](std::string_view) { outWrite(frameNames().FrameSet == "KX" ? Literal("RegisterMaterial") : Literal("Material")); }},
    };
}
