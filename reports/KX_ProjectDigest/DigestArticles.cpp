// KX_ProjectDigest: the article page's rows of extras, by phase and part.
#include "Digest.h"
#include "ReportFile.h"

namespace {
MarkerTable articleMarkers(DigestRequest& r) {
    auto cell = [&r](auto field) {
        return [&r, field](std::string_view) {
            const std::string& v = field(*r.extra);
            printHtml(v);
            exportText(v);
            exportPrintf("\t");
        };
    };
    return {
        {"MKey", [&r](std::string_view) { outPrintf("%d", r.extra->MKey); }},
        {"PhaseName",
         [&r](std::string_view) {
             printHtml(r.extra->PhaseName);
             exportPrintf("\n");
             exportText(r.extra->PhaseName);
         }},
        {"PartName",
         [&r](std::string_view) {
             printHtml(r.extra->PartName);
             exportPrintf("\t");
             exportText(r.extra->PartName);
             exportPrintf("\n");
         }},
        {"UserName", cell([](const ExtraRow& e) -> const std::string& { return e.UserName; })},
        {"TheDeliverer", cell([](const ExtraRow& e) -> const std::string& { return e.DelivName; })},
        {"ArtDate",
         [&r](std::string_view) {
             std::string d = tmDateText(r.extra->RegDate);
             outHtml(htmlf("?", d));
             exportPrintf("%s\t", d.c_str());
         }},
        {"TheArticle", cell([](const ExtraRow& e) -> const std::string& { return e.ArticleText; })},
        {"TheUnit", cell([](const ExtraRow& e) -> const std::string& { return e.Unit; })},
        {"TheQuantity",
         [&r](std::string_view) {
             outPrintf("%.2f", r.extra->Quantity);
             exportPrintf("%s\t ", fileDecimal(r.extra->Quantity).c_str());
         }},
        {"ThePrice",
         [&r](std::string_view) {
             outPrintf("%.2f", r.extra->Price);
             exportPrintf("%s\t", fileDecimal(r.extra->Price).c_str());
         }},
        {"TotPrice",
         [&r](std::string_view) {
             double total = r.extra->Quantity * r.extra->Price;
             outPrintf("%.2f", total);
             exportPrintf("%s\n", fileDecimal(total).c_str());
         }},
    };
}

void headerLine() {
    for (unsigned word : {51u, 47u, 32u, 33u, 35u, 34u, 36u, 37u}) printWordTab(word);
    exportPrintf("\n");
}
}  // namespace

void printNoProject(int columns) {
    outPrintf("<tr><td colspan=\"%d\">", columns);
    printWord(52);
    outWrite("</td></tr>\n");
}

// A member sees only his own extras, on any project (ProjectID 0); a project
// that is named must be one the user may see.
void printArticles(DigestRequest& r) {
    if (r.ProjectID > 0 && !r.project) {
        printNoProject(8);
        return;
    }
    std::vector<ExtraRow> rows;
    if (getTimeRowsByUser(r.ProjectID, 0, 0, r.DateFrom, r.DateTo, r.member ? sessionUser().UserName : std::string(),
                          rows)
            .failed()) {
        outWrite("<tr><td>");
        printReadFailure();
        outWrite("</td></tr>");
        return;
    }
    if (rows.empty()) {
        outWrite("<tr><td>");
        printWord(49);
        outWrite("</td></tr>");
        return;
    }
    MarkerTable t = articleMarkers(r);
    const std::string* rowText = nullptr;
    int lastPhase = -1, lastPart = -1;
    for (const ExtraRow& e : rows) {
        r.extra = &e;
        if (e.PhaseID != lastPhase) {
            fillSubTemplate(r, "Article_Report_ex1.htm", t);
            lastPhase = e.PhaseID;
            lastPart = -1;
        }
        if (e.PartID != lastPart) {
            fillSubTemplate(r, "Article_Report_ex2.htm", t);
            headerLine();
            rowText = subTemplate(r, "Article_Report_ex3.htm");
            lastPart = e.PartID;
        }
        if (rowText) fillTemplateText(*rowText, t);
    }
    r.extra = nullptr;
}
