// KX_Set_Goods: articles and services. Everybody searches; users of roles 1
// and 2 create, change and delete articles and their names per language.
#include <cmath>

#include "Goods.h"

namespace {

Article readArticleFields(std::string& name) {
    Article a;
    getFormString("ArticleName", name, 151);
    getFormString("ArtNumber", a.ArtNumber, 16);
    getFormString("ArtGroup", a.ArtGroup, 6);
    getFormString("Account_Code", a.Account_Code, 11);
    getFormString("Unit", a.Unit, 21);
    getFormDouble("Art_Price", a.Art_Price, 0);
    getFormInteger("DelivID", a.DelivID, 0);
    getFormInteger("OnSalary", a.OnSalary, 0);
    getFormInteger("SalaryType", a.SalaryType, 0);
    return a;
}

// A refused post changes nothing and shows the article page.
void refuse(GoodsRequest& req) {
    req.message = getWord(kRefusalWord);
    if (req.artId > 0) {
        loadArticle(req);
        printGoodsPage(req, "adm_articles_main.htm");
    } else {
        printGoodsPage(req, "adm_articles_new.htm");
    }
}

// Language columns: only LanguageIDs that ELQ_Languages holds.
Sql nameColumns(const std::vector<std::pair<std::string, std::string>>& values) {
    Sql set;
    for (const auto& [languageId, name] : values) {
        if (!set.empty()) set.append(", ");
        set.append("? = ?", sqlIdent(languageId), name);
    }
    return set;
}

bool isLanguageColumn(const std::string& id) { return isSqlIdentifier(id) && isKnownLanguage(id); }

}  // namespace

int saveArticle(GoodsRequest& req) {
    std::string name;
    Article a = readArticleFields(name);
    req.article = a;
    req.article.name = name;
    Sql values = sqlf("ArtGroup = ?, Account_Code = ?, Unit = ?, Art_Price = ?, DelivID = ?, OnSalary = ?, "
                      "SalaryType = ?, ArtNumber = ?",
                      a.ArtGroup, a.Account_Code, a.Unit, std::round(a.Art_Price * 100) / 100,
                      a.DelivID, a.OnSalary, a.SalaryType, a.ArtNumber);
    if (req.artId > 0) {
        if (dbExec(sqlf("UPDATE KX_ArticlesAndServices SET ? WHERE ArtID = ?", values, req.artId)) == 0) return 0;
        req.message = getWord(kRefusalWord);
        return 1;
    }
    // A new article: its key, row and name in every language, together.
    DbTransaction tx;
    int id = 0;
    std::vector<std::pair<std::string, std::string>> names;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, false, false))
        if (isLanguageColumn(l.LanguageID)) names.emplace_back(l.LanguageID, name);
    bool ok = tx.started() &&
              dbNextKey(sqlIdent("KX_ArticlesAndServices"), sqlIdent("ArtID"), Sql(), id) == 0;
    if (id < 1) id = 1;
    ok = ok && dbExec(sqlf("INSERT INTO KX_ArticlesAndServices (ArtID) VALUES (?)", id)) == 0 &&
         dbExec(sqlf("UPDATE KX_ArticlesAndServices SET ?? WHERE ArtID = ?", values,
                     names.empty() ? Sql() : sqlf(", ?", nameColumns(names)), id)) == 0 &&
         tx.commit() == 0;
    if (!ok) {
        tx.rollback();
        req.artId = 0;
        req.message = getWord(kRefusalWord);
        return 1;
    }
    req.artId = id;
    return 0;
}

int deleteArticle(GoodsRequest& req) {
    // Decided in the deleting statement: an extra added meanwhile keeps it.
    int r = dbExec(sqlf("DELETE FROM KX_ArticlesAndServices WHERE ArtID = ? AND NOT EXISTS (SELECT 1 FROM NURV_Extra "
                        "WHERE ArtID = ?)",
                        req.artId, req.artId));
    if (r == 0) return 0;
    int used = 0;
    req.message = r == 100 && dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_Extra WHERE ArtID = ?", req.artId), used) == 0 &&
                          used > 0
                      ? getWord(kWordUsedByExtras)
                      : getWord(kRefusalWord);
    return 1;
}

int updateLanguages(GoodsRequest& req) {
    std::vector<std::string> posted;
    getFormStringMultiple("LanguageID", posted);
    std::vector<std::pair<std::string, std::string>> names;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, true, false)) {
        bool wanted = false;
        for (const std::string& p : posted) wanted = wanted || p == l.LanguageID;
        if (!wanted || !isLanguageColumn(l.LanguageID)) continue;
        std::string name;
        getFormString("ArticleName#" + l.LanguageID, name, 151);
        names.emplace_back(l.LanguageID, name);
    }
    if (names.empty()) return 0;
    // One statement: every name is stored, or none.
    if (dbExec(sqlf("UPDATE KX_ArticlesAndServices SET ? WHERE ArtID = ?", nameColumns(names), req.artId)) == 0)
        return 0;
    req.message = getWord(kRefusalWord);
    return 1;
}

namespace {

// The search, the cards and the names page read; an article's save, delete
// and names write.
const RequestKinds kRequests = {{{"Action",
                                  {"", "doSearch", "loadLanguages", "loadTop", "FreeSearch", "GetArticle", "newArticle"},
                                  {"updateLanguages", "saveArticle", "deleteArticle"}}}};

void dispatch(GoodsRequest& req) {
    getFormString("Action", req.action, 50);
    getFormInteger("DoClose", req.doClose, 0);
    getFormInteger("ArtID", req.artId, 0);
    getFormString("SearchVar", req.searchVar, 255);
    const bool mayWrite = canLeadProjects();
    const std::string& action = req.action;

    if (action == "updateLanguages") {
        if (!mayWrite || req.artId <= 0) return refuse(req);
        updateLanguages(req);
        loadArticleNames(req);
        printGoodsPage(req, "adm_articles_lang.htm");
    } else if (action == "saveArticle") {
        if (!mayWrite || req.artId < 0) return refuse(req);
        if (saveArticle(req) == 0) {
            printGoodsPage(req, "adm_articles_main.htm");
        } else {
            printGoodsPage(req, "adm_articles_new.htm");
        }
    } else if (action == "deleteArticle") {
        if (!mayWrite || req.artId <= 0) return refuse(req);
        if (deleteArticle(req) == 0) {
            printGoodsPage(req, "ArticleSearch2.htm");
            return;
        }
        loadArticle(req);
        printGoodsPage(req, "adm_articles_main.htm");
    } else if (action == "doSearch") {
        printGoodsPage(req, "ArticleSearch2.htm");
    } else if (action == "loadLanguages") {
        loadArticleNames(req);
        printGoodsPage(req, "adm_articles_lang.htm");
    } else if (action == "loadTop") {
        printGoodsPage(req, "adm_articles_top.htm");
    } else if (req.artId <= 0) {
        printGoodsPage(req, "adm_articles_new.htm");
    } else {
        loadArticle(req);
        printGoodsPage(req, "adm_articles_main.htm");
    }
}

int setGoodsMain() {
    GoodsRequest req;
    dispatch(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Goods", kRequests, setGoodsMain); });
}
