// Pages of the article register: the article, its names per language, the
// search rows and the one filler of every template.
#include <climits>

#include "Goods.h"

namespace {

// Search rows and language rows share one filler.
struct RowValues {
    std::string language, langId, name, delivName, group, unit;
    int artId = 0, lineNo = 0;
    double price = 0;
};

void fillRow(const std::string& row, const RowValues& v) {
    auto html = [](const std::string& t) { return [&t](std::string_view) { printHtml(t); }; };
    fillTemplateText(row, {
                              {"Language", html(v.language)},
                              {"LangID", html(v.langId)},
                              {"ArticleName", html(v.name)},
                              {"ArtID", [&](std::string_view) { outPrintf("%d", v.artId); }},
                              {"Article",
                               [&](std::string_view) {
                                   if (!canLeadProjects()) return printHtml(v.name);
                                   outHtml(htmlf("<a href=\"KX_Set_Goods.exe??FrameSet=?&amp;Action=GetArticle"
                                                 "&amp;ArtID=?\">?</a>",
                                                 scriptQuote(frameNames().FrameSet), v.artId, v.name));
                               }},
                              {"DelivName", html(v.delivName)},
                              {"Group", html(v.group)},
                              {"Unit", html(v.unit)},
                              {"Price", [&](std::string_view) { outPrintf("%.2f", v.price); }},
                              {"LineNo", [&](std::string_view) { outPrintf("%d", v.lineNo); }},
                          });
}

void printArticleSearch(const GoodsRequest& req) {
    std::string row;
    if (!loadTemplate("ArticleResults.htm", row)) return;
    SqlIdent name = sqlIdent("a." + languageColumn().text);
    Sql s = sqlf("SELECT a.ArtID, ?, d.DelivName, a.ArtGroup, a.Unit, a.Art_Price FROM KX_ArticlesAndServices a "
                 "INNER JOIN KX_Deliverers d ON a.DelivID = d.DelivID WHERE a.ArtID > 0",
                 name);
    if (!req.searchVar.empty()) s.append(" AND ?", sqlContains(name, req.searchVar));
    s.append(" ORDER BY ?", name);
    int line = 0;
    DbResult r = dbQuery(s, [&](const DbRow& rowData) {
        RowValues v;
        v.artId = rowData.integer(1);
        v.name = rowData.text(2, 150);
        v.delivName = rowData.text(3, 100);
        v.group = rowData.text(4, 5);
        v.unit = rowData.text(5, 20);
        v.price = rowData.real(6);
        v.lineNo = line++ % 2 + 1;
        fillRow(row, v);
    });
    if (!r.done()) printFailure();
}

void printLanguageRows(const GoodsRequest& req) {
    std::string row;
    if (!loadTemplate("adm_articles_lang_ex.htm", row)) return;
    for (const ArticleName& n : req.names) {
        RowValues v;
        v.language = n.language;
        v.langId = n.languageId;
        v.name = n.name;
        v.artId = req.artId;
        fillRow(row, v);
    }
}

}  // namespace

namespace {

DbResult readArticle(GoodsRequest& req) {
    Article& a = req.article;
    a = Article();
    DbResult read = dbQuery(
        sqlf("SELECT ?, ArtGroup, Account_Code, Unit, Art_Price, DelivID, OnSalary, SalaryType, ArtNumber "
             "FROM KX_ArticlesAndServices WHERE ArtID = ? AND ArtID > 0",
             languageColumn(), req.artId),
        [&](const DbRow& row) {
                a.name = row.text(1, 150);
                a.ArtGroup = row.text(2, 5);
                a.Account_Code = row.text(3, 10);
                a.Unit = row.text(4, 20);
                a.Art_Price = row.real(5);
                a.DelivID = row.integer(6);
                a.OnSalary = row.integer(7);
                a.SalaryType = row.integer(8);
                a.ArtNumber = row.text(9, 15);
            });
    return read.failed() ? read : DbResult(DbOutcome::Done);
}

DbResult readArticleNames(GoodsRequest& req) {
    req.names.clear();
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    Sql columns;
    for (const LanguageRecord& l : languages) {
        if (!isSqlIdentifier(l.LanguageID) || !isKnownLanguage(l.LanguageID)) continue;
        if (!columns.empty()) columns.append(", ");
        columns.append("?", sqlIdent(l.LanguageID));
        req.names.push_back(ArticleName{l.LanguageID, l.name, ""});
    }
    if (req.names.empty()) return DbOutcome::Done;
    return dbQuery(sqlf("SELECT ? FROM KX_ArticlesAndServices WHERE ArtID = ? AND ArtID > 0", columns, req.artId),
                   [&](const DbRow& row) {
                       for (size_t i = 0; i < req.names.size(); ++i)
                           req.names[i].name = row.text(static_cast<int>(i) + 1, 150);
                   })
                   .failed()
               ? DbResult(DbOutcome::Failed)
               : DbResult(DbOutcome::Done);
}

// The stamp of article artId by of, then its values (a change between the
// two reads makes the base newer than the stamp, so its save merges).
DbResult loadFormOf(int artId, const Sql& of, DbResult (*read)(GoodsRequest&), FormValues (*base)(const GoodsRequest&),
                    StampedForm& now) {
    now = StampedForm{};
    if (artId < 1) return DbOutcome::NoRow;
    DbResult r = loadRowStamp("KX_ArticlesAndServices", sqlf("ArtID = ?", artId), now.stamp, of);
    if (!r.done()) return r;
    GoodsRequest req;
    req.artId = artId;
    if (read(req).failed()) return DbOutcome::Failed;
    now.base = base(req);
    return DbOutcome::Done;
}

// What the card's form sends for what the user may change, as it prints it.
FormValues cardValues(const GoodsRequest& req) {
    const Article& a = req.article;
    return {{"ArtNumber", a.ArtNumber},
            {"ArtGroup", a.ArtGroup},
            {"Account_Code", a.Account_Code},
            {"Unit", a.Unit},
            {"Art_Price", strPrintf("%.2f", a.Art_Price)},
            {"DelivID", std::to_string(a.DelivID)},
            {"OnSalary", std::to_string(a.OnSalary)},
            {"SalaryType", a.SalaryType != kNoSalaryType ? std::to_string(a.SalaryType) : ""}};
}

FormValues nameValues(const GoodsRequest& req) {
    FormValues v;
    for (const ArticleName& n : req.names) v.push_back({"ArticleName#" + n.languageId, n.name});
    return v;
}

std::optional<int> requestedArticle() {
    FormCheck check;
    return check.integer("ArtID", 1, INT_MAX);
}

}  // namespace

void loadArticle(GoodsRequest& req) {
    // An empty card is not the article: the page says so.
    if (readArticle(req).failed()) req.message = failureText(kRefusalWord);
}

DbResult loadArticleForm(int artId, StampedForm& now) {
    return loadFormOf(artId, cardStamp(), readArticle, cardValues, now);
}

DbResult loadNamesForm(int artId, StampedForm& now) {
    return loadFormOf(artId, namesStamp(), readArticleNames, nameValues, now);
}

DbResult loadRequestedArticleForm(StampedForm& now) {
    std::optional<int> id = requestedArticle();
    return id ? loadArticleForm(*id, now) : DbResult(DbOutcome::NoRow);
}

DbResult loadRequestedNamesForm(StampedForm& now) {
    std::optional<int> id = requestedArticle();
    return id ? loadNamesForm(*id, now) : DbResult(DbOutcome::NoRow);
}

Sql cardStamp() {
    return columnsStamp({"ArtNumber", "ArtGroup", "Account_Code", "Unit", "Art_Price", "DelivID", "OnSalary",
                         "SalaryType"});
}

Sql namesStamp() {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    std::vector<const char*> columns;
    for (const LanguageRecord& l : languages)
        if (isSqlIdentifier(l.LanguageID) && isKnownLanguage(l.LanguageID)) columns.push_back(l.LanguageID.c_str());
    if (columns.empty()) return sqlf("md5('')");
    return columnsStamp(columns);
}

void loadArticleNames(GoodsRequest& req) {
    if (readArticleNames(req).failed()) req.message = failureText(kRefusalWord);
}

void printGoodsPage(GoodsRequest& req, const std::string& fileName) {
    const Article& a = req.article;
    auto html = [](const std::string& text) { return [&text](std::string_view) { printHtml(text); }; };
    // The page's form; not read, the failure instead of a form without it.
    if (!req.formSet) {
        DbResult read = DbOutcome::Done;
        if (fileName == "adm_articles_main.htm") read = loadArticleForm(req.artId, req.form);
        if (fileName == "adm_articles_lang.htm") read = loadNamesForm(req.artId, req.form);
        if (read.failed()) return printRefusalDocument();
    }
    MarkerTable markers = {
        {"ErrorMsg", html(req.message)},
        {kRowStampField, stampedFormMarker(req.form)},
        {"ArticleID", [&](std::string_view) { outPrintf("%d", req.artId); }},
        {"ArtNumber", html(a.ArtNumber)},
        {"ArtGroup", html(a.ArtGroup)},
        {"Account_Code", html(a.Account_Code)},
        {"Unit", html(a.Unit)},
        {"ArticleName", html(a.name)},
        {"Art_Price",
         [&](std::string_view) {
             if (a.typedPrice) printHtml(*a.typedPrice);
             else outPrintf("%.2f", a.Art_Price);
         }},
        {"Deliverer", [&](std::string_view) { printDelivererOptions(a.DelivID, 0); }},
        {"OnSalary", [&](std::string_view) { outPrintf("%d", a.OnSalary); }},
        {"SalaryType",
         [&](std::string_view) {
             if (a.typedSalaryType) printHtml(*a.typedSalaryType);
             else if (a.SalaryType != kNoSalaryType) outPrintf("%d", a.SalaryType);
         }},
        {"OnSalaryChecked",
         [&](std::string_view) {
             if (a.OnSalary != 0) outWrite(" checked");
         }},
        {"Article_Languages", [&](std::string_view) { printLanguageRows(req); }},
        {"DoClose", [&](std::string_view) { outPrintf("%d", req.doClose); }},
        {"SearchResults", [&](std::string_view) { printArticleSearch(req); }},
        {"NewButton",
         [](std::string_view) {
             if (canLeadProjects())
                 outHtml(htmlf("<input type=\"submit\" value=\"?\">", getWord(kWordNewArticle)));
         }},
        {"HelpPage", [](std::string_view) { outWrite(standAloneMode() ? Literal("NURV_Admin") : Literal("KX_Admin")); }},
    };
    fillTemplate(fileName, markers);
}
