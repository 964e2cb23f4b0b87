// KX_Set_Goods: articles and services. Everybody searches; users of roles 1
// and 2 create, change and delete articles and their names per language.
// A save reads every field first and stores nothing on a fault.
#include <climits>
#include <cmath>
#include <map>

#include "Actions.h"
#include "FormFaults.h"
#include "Goods.h"

namespace {

// The highest price the card takes (its field holds twelve characters).
constexpr double kMaxPrice = 999999999.99;
constexpr int kMaxSalaryType = 999999999;

// The article's text columns: form field (also the column), width, label.
struct ArticleText {
    const char* field;
    size_t width;
    unsigned label;
    std::string Article::*member;
};
const ArticleText kTexts[] = {
    {"ArtNumber", 15, kWordArtNumber, &Article::ArtNumber},
    {"ArtGroup", 5, kWordGroup, &Article::ArtGroup},
    {"Account_Code", 10, kWordAccount, &Article::Account_Code},
    {"Unit", 20, kWordUnit, &Article::Unit},
};
constexpr size_t kNameWidth = 150;

const FieldLabels& articleLabels() {
    static const FieldLabels labels = [] {
        FieldLabels l = {{"ArticleName", kWordName}, {"Art_Price", kWordPrice},   {"DelivID", kWordSupplier},
                         {"OnSalary", kWordOnSalary}, {"SalaryType", kWordSalaryType}};
        for (const ArticleText& t : kTexts) l.emplace(t.field, t.label);
        return l;
    }();
    return labels;
}

bool isSent(std::string_view field) { return findFirstEntry(field) != nullptr; }

// A field as typed, without control characters, at most width bytes.
std::string typedText(std::string_view field, size_t width) {
    std::string out;
    const FormEntry* e = findFirstEntry(field);
    if (!e) return out;
    for (char ch : e->value) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) continue;
        if (out.size() >= width) break;
        out.push_back(ch);
    }
    return out;
}

bool articleExists(int artId) {
    bool found = false;
    return dbQuery(sqlf("SELECT 1 FROM KX_ArticlesAndServices WHERE ArtID = ? AND ArtID > 0", artId),
                   [&](const DbRow&) { found = true; }).done() &&
           found;
}

// The article card again with what the user typed over the stored article
// (nothing for a new one).
void keepTyped(GoodsRequest& req) {
    if (req.artId > 0) loadArticle(req);
    else req.article = Article();
    Article& a = req.article;
    if (req.artId == 0 && isSent("ArticleName")) a.name = typedText("ArticleName", kNameWidth);
    for (const ArticleText& t : kTexts)
        if (isSent(t.field)) a.*t.member = typedText(t.field, t.width);
    if (isSent("Art_Price")) a.typedPrice = typedText("Art_Price", 30);
    if (isSent("SalaryType")) a.typedSalaryType = typedText("SalaryType", 30);
    // Keys and switches only when good.
    FormCheck quiet;
    if (auto d = quiet.keyNumber("DelivID", sqlIdent("KX_Deliverers"), sqlIdent("DelivID"), Need::Optional,
                                 sqlf("DelivID > 0")))
        a.DelivID = static_cast<int>(*d);
    if (auto s = quiet.integer("OnSalary", 0, 1, Need::Optional)) a.OnSalary = *s;
}

int refuseSave(GoodsRequest& req, std::string why) {
    req.message = std::move(why);
    req.form = postedForm();
    req.formSet = true;
    keepTyped(req);
    return 1;
}

// A save of an article deleted meanwhile: the card of a new article with
// what was typed, saved as it stands a new article.
int refuseDeletedCard(GoodsRequest& req) {
    req.artId = 0;
    refuseSave(req, "");
    req.form = StampedForm{};
    setPageNotice(staleNotice(StaleRow{}));
    return 1;
}

// A card changed since it was read: the card keeps what was typed (the save
// as merged), shows the stored values of the fields both changed beside it
// and carries the current form, so that saving it again stores what its
// user changed.
int refuseStaleCard(GoodsRequest& req) {
    StaleRow row;
    StampedForm now;
    if (loadArticleForm(req.artId, now).failed()) return refuseSave(req, failureText(kRefusalWord));
    if (!now.stamp) return refuseDeletedCard(req);
    loadArticle(req);
    const Article stored = req.article;
    refuseSave(req, "");
    for (const ArticleText& t : kTexts)
        if (isSent(t.field))
            row.fields.push_back({getWord(t.label), stored.*t.member, req.article.*t.member, {t.field}});
    if (req.article.typedPrice)
        row.fields.push_back(
            {getWord(kWordPrice), strPrintf("%.2f", stored.Art_Price), *req.article.typedPrice, {"Art_Price"}});
    if (req.article.typedSalaryType)
        row.fields.push_back({getWord(kWordSalaryType),
                              stored.SalaryType != kNoSalaryType ? std::to_string(stored.SalaryType) : "",
                              *req.article.typedSalaryType, {"SalaryType"}});
    row.current = now.stamp;
    req.form = now;
    setPageNotice(staleNotice(row));
    return 1;
}

// A refused post changes nothing and shows the article page.
void refuse(GoodsRequest& req, const std::string& why) {
    req.message = why;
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
    FormCheck check;
    std::optional<int> id = check.integer("ArtID", 0, INT_MAX);
    if (!id) {
        req.artId = 0;
        return refuseSave(req, formFaultText(check, kRefusalWord));
    }
    req.artId = *id;
    const bool creating = req.artId == 0;
    if (!creating) req.postedStamp = readRowStamp(check);
    if (!creating && !articleExists(req.artId)) return refuseDeletedCard(req);

    // Every field first. The name is set on a new article only (then the
    // names page); a field an update did not send keeps its stored value.
    std::optional<std::string> name;
    if (creating) name = check.text("ArticleName", kNameWidth);
    std::map<std::string, std::string> texts;
    for (const ArticleText& t : kTexts)
        if (std::optional<std::string> v = check.text(t.field, t.width, Need::Optional)) texts[t.field] = *v;
    std::optional<double> price = check.decimal("Art_Price", 0, kMaxPrice);
    std::optional<long long> delivId = check.keyNumber("DelivID", sqlIdent("KX_Deliverers"), sqlIdent("DelivID"),
                                                       Need::Optional, sqlf("DelivID > 0"));
    std::optional<int> onSalary = check.integer("OnSalary", 0, 1, Need::Optional);
    // The card prints no salary type for 0, so a blank one is 0.
    std::optional<int> salaryType;
    if (isSent("SalaryType"))
        salaryType = check.integer("SalaryType", kNoSalaryType, kMaxSalaryType, Need::Optional).value_or(kNoSalaryType);
    if (!check.ok()) return refuseSave(req, formFaultText(check, kRefusalWord, articleLabels()));

    Sql values = sqlf("Art_Price = ?", std::round(*price * 100) / 100);
    for (const ArticleText& t : kTexts) {
        auto v = texts.find(t.field);
        if (v != texts.end() || creating)
            values.append(", ? = ?", sqlIdent(t.field), v != texts.end() ? v->second : std::string());
    }
    if (delivId || creating) values.append(", DelivID = ?", static_cast<int>(delivId.value_or(0)));
    if (onSalary || creating) values.append(", OnSalary = ?", onSalary.value_or(0));
    if (salaryType || creating) values.append(", SalaryType = ?", salaryType.value_or(kNoSalaryType));

    if (!creating) {
        // Check and write in one statement: an article changed since the
        // card read it is left as it is.
        DbResult r = dbExec(sqlf("UPDATE KX_ArticlesAndServices SET ? WHERE ArtID = ? AND ArtID > 0?", values, req.artId,
                            rowStampCondition(req.postedStamp, cardStamp())));
        if (r.noRow()) {
            RowClaim why = unclaimedRow("KX_ArticlesAndServices", sqlf("ArtID = ?", req.artId));
            if (why == RowClaim::Changed) return refuseStaleCard(req);
            if (why == RowClaim::Missing) return refuseDeletedCard(req);
            return refuseSave(req, failureText(kRefusalWord));
        }
        if (!r.done()) return refuseSave(req, failureText(kRefusalWord));
        loadArticle(req);
        return 0;
    }
    // A new article: its key, row and name in every language, together. Under
    // the key's lock a second submit finds the first one's row.
    DbTransaction tx;
    int newId = 0, same = 0;
    std::vector<std::pair<std::string, std::string>> names;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, false, false))
        if (isLanguageColumn(l.LanguageID)) names.emplace_back(l.LanguageID, *name);
    bool ok = tx.started() && dbNextKey(sqlIdent("KX_ArticlesAndServices"), sqlIdent("ArtID"), Sql(), newId).done() &&
              dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_ArticlesAndServices WHERE ArtID > 0 AND TRIM(?) = TRIM(?)",
                              languageColumn(), *name),
                         same).done();
    if (ok && same > 0) {
        tx.rollback();
        return refuseSave(req, failureText(kWordDuplicate));
    }
    if (newId < 1) newId = 1;
    ok = ok && dbExec(sqlf("INSERT INTO KX_ArticlesAndServices (ArtID) VALUES (?)", newId)).done() &&
         dbExec(sqlf("UPDATE KX_ArticlesAndServices SET ?? WHERE ArtID = ?", values,
                     names.empty() ? Sql() : sqlf(", ?", nameColumns(names)), newId)).done() &&
         tx.commit().done();
    if (!ok) {
        tx.rollback();
        return refuseSave(req, failureText(kRefusalWord));
    }
    req.artId = newId;
    loadArticle(req);
    return 0;
}

int deleteArticle(GoodsRequest& req) {
    // Decided in the deleting statement: an extra added meanwhile keeps it.
    DbResult r = dbExec(sqlf("DELETE FROM KX_ArticlesAndServices WHERE ArtID = ? AND ArtID > 0 AND NOT EXISTS (SELECT 1 "
                        "FROM NURV_Extra WHERE ArtID = ?)",
                        req.artId, req.artId));
    if (r.done()) return 0;
    req.message = failureText(kRefusalWord);
    if (!r.noRow()) return 1;
    int used = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_Extra WHERE ArtID = ?", req.artId), used).done()) return 1;
    if (used > 0) {
        req.message = getWord(kWordUsedByExtras);
        return 1;
    }
    req.message = failureText(kWordNotFound);
    return 2;
}

int updateLanguages(GoodsRequest& req) {
    if (!articleExists(req.artId)) {
        req.message = failureText(kWordNotFound);
        loadArticleNames(req);
        return 1;
    }
    std::vector<std::string> posted;
    getFormStringMultiple("LanguageID", posted);
    // Every posted name first; a fault names the language.
    FormCheck check;
    req.postedStamp = readRowStamp(check);
    auto keepTypedNames = [&req] {
        req.form = postedForm();
        req.formSet = true;
        for (ArticleName& n : req.names)
            if (isSent("ArticleName#" + n.languageId)) n.name = typedText("ArticleName#" + n.languageId, kNameWidth);
    };
    std::vector<std::pair<std::string, std::string>> names;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, true, false)) {
        bool wanted = false;
        for (const std::string& p : posted) wanted = wanted || p == l.LanguageID;
        const std::string field = "ArticleName#" + l.LanguageID;
        if (!wanted || !isLanguageColumn(l.LanguageID) || !isSent(field)) continue;
        FormCheck one;
        std::optional<std::string> name = one.text(field, kNameWidth);
        if (name) names.emplace_back(l.LanguageID, *name);
        else check.fault(l.name.empty() ? l.LanguageID : l.name, one.first()->state);
    }
    if (!check.ok()) {
        req.message = formFaultText(check, kRefusalWord);
        loadArticleNames(req);
        keepTypedNames();
        return 1;
    }
    if (names.empty()) {
        loadArticleNames(req);
        return 0;
    }
    // One statement: every name is stored, or none, and only while the names
    // are those the page showed.
    DbResult r = dbExec(sqlf("UPDATE KX_ArticlesAndServices SET ? WHERE ArtID = ? AND ArtID > 0?", nameColumns(names),
                        req.artId, rowStampCondition(req.postedStamp, namesStamp())));
    loadArticleNames(req);
    if (r.done()) return 0;
    RowClaim why = r.noRow() ? unclaimedRow("KX_ArticlesAndServices", sqlf("ArtID = ?", req.artId)) : RowClaim::Failed;
    if (why == RowClaim::Changed) {
        // The names both changed, stored now beside typed; the form takes
        // the current one, so that saving it again stores what its user
        // changed.
        StaleRow row;
        StampedForm now;
        if (loadNamesForm(req.artId, now).failed()) {
            req.message = failureText(kRefusalWord);
            return 1;
        }
        for (const ArticleName& n : req.names)
            if (isSent("ArticleName#" + n.languageId))
                row.fields.push_back({n.language, n.name, typedText("ArticleName#" + n.languageId, kNameWidth),
                                      {"ArticleName#" + n.languageId}});
        keepTypedNames();
        row.current = now.stamp;
        req.form = now;
        setPageNotice(staleNotice(row));
        return 1;
    }
    if (why == RowClaim::Missing) {
        keepTypedNames();
        req.form = StampedForm{};
        setPageNotice(staleNotice(StaleRow{}));
        return 1;
    }
    req.message = failureText(kRefusalWord);
    return 1;
}

namespace {

// The article a write names: ArtID from 1 (0 too for a save). False when
// refused (answered).
bool readArticleKey(GoodsRequest& req, int low) {
    FormCheck check;
    std::optional<int> id = check.integer("ArtID", low, INT_MAX);
    if (id) {
        req.artId = *id;
        return true;
    }
    req.artId = 0;
    refuse(req, formFaultText(check, kRefusalWord));
    return false;
}

// The request's fields; false when a page parameter does not read. A write
// reads the article's key itself and answers its fault on its own page.
bool readRequest(GoodsRequest& req, bool keyByWrite = false) {
    getFormString("Action", req.action, 50);
    getFormString("SearchVar", req.searchVar, 255);
    FormCheck check, key;
    req.doClose = check.integer("DoClose", 0, 1, Need::Optional).value_or(0);
    req.artId = (keyByWrite ? key : check).integer("ArtID", 0, INT_MAX, Need::Optional).value_or(0);
    return check.ok();
}

// Reads the request's fields and fills the row's page.
int serve(void (*page)(GoodsRequest&), bool write = false) {
    GoodsRequest req;
    if (!readRequest(req, write)) return answerBadRequest();
    page(req);
    return 0;
}

// The article's card, or the page for a new one.
void showArticle(GoodsRequest& req) {
    if (req.artId <= 0) {
        printGoodsPage(req, "adm_articles_new.htm");
    } else {
        loadArticle(req);
        printGoodsPage(req, "adm_articles_main.htm");
    }
}

// Everybody searches and reads the cards; leaders save and delete articles
// and their names.
int printRefused();
const ActionTable kActions{"Action", {
    {"", Access::Read, Who::AnyUser, [] { return serve(showArticle); }},
    {"FreeSearch", Access::Read, Who::AnyUser, [] { return serve(showArticle); }},
    {"GetArticle", Access::Read, Who::AnyUser, [] { return serve(showArticle); }},
    {"newArticle", Access::Read, Who::AnyUser, [] { return serve(showArticle); }},
    {"doSearch", Access::Read, Who::AnyUser,
     [] { return serve([](GoodsRequest& req) { printGoodsPage(req, "ArticleSearch2.htm"); }); }},
    {"loadLanguages", Access::Read, Who::AnyUser, [] {
         return serve([](GoodsRequest& req) {
             loadArticleNames(req);
             printGoodsPage(req, "adm_articles_lang.htm");
         });
     }},
    {"loadTop", Access::Read, Who::AnyUser,
     [] { return serve([](GoodsRequest& req) { printGoodsPage(req, "adm_articles_top.htm"); }); }},
    {"updateLanguages", Writes::stamped("RowStamp", loadRequestedNamesForm), Who::Leaders, [] {
         return serve([](GoodsRequest& req) {
             if (!readArticleKey(req, 1)) return;
             updateLanguages(req);
             printGoodsPage(req, "adm_articles_lang.htm");
         }, true);
     }},
    {"saveArticle", Writes::stamped("RowStamp", loadRequestedArticleForm), Who::Leaders, [] {
         return serve([](GoodsRequest& req) {
             saveArticle(req);
             printGoodsPage(req, req.artId > 0 ? "adm_articles_main.htm" : "adm_articles_new.htm");
         }, true);
     }},
    {"deleteArticle", Writes::noEdit("deletes an unused article by key"), Who::Leaders, [] {
         return serve([](GoodsRequest& req) {
             if (!readArticleKey(req, 1)) return;
             if (deleteArticle(req) != 1) {
                 // Deleted, or gone already: back to the list.
                 printGoodsPage(req, "ArticleSearch2.htm");
                 return;
             }
             loadArticle(req);
             printGoodsPage(req, "adm_articles_main.htm");
         }, true);
     }},
}, Refusal{printRefused}};

// A write that only the user's rights refuse shows the article's read-only
// card with the refusal, as before; any other refused or unknown request the
// refusal page.
int printRefused() {
    if (refusedByRights(kActions)) {
        GoodsRequest req;
        readRequest(req, true);
        refuse(req, failureText(kRefusalWord));
        return 0;
    }
    printRefusalPage();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RequestOptions options;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_Set_Goods", kActions, kOptions); });
}
