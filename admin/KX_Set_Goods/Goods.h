// KX_Set_Goods: the register of articles and services with their names per
// language. The request's state lives in one GoodsRequest per request.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Html.h"
#include "KX_Global.h"

// The SalaryType of an article without one; the card shows it blank.
inline constexpr int kNoSalaryType = 0;

struct Article {
    std::string name, ArtGroup, ArtNumber, Account_Code, Unit;
    double Art_Price = 0;
    int DelivID = 0, OnSalary = 0, SalaryType = kNoSalaryType;
    // The numbers as typed, shown instead after a refused save.
    std::optional<std::string> typedPrice, typedSalaryType;
};

// One language row of the names page.
struct ArticleName {
    std::string languageId, language, name;
};

struct GoodsRequest {
    std::string action, searchVar;
    int artId = 0, doClose = 0;
    Article article;
    std::vector<ArticleName> names;
    std::string message;  // ErrorMsg, printed quoted
    RowStamp postedStamp;  // the stamp a save was posted with
    // The page's form when set (formSet): as posted for a page that shows a
    // refused save again, the current one after a stale save; else the page
    // reads its article's form.
    StampedForm form;
    bool formSet = false;
};

inline constexpr unsigned kWordNewArticle = 2, kWordSupplier = 6, kWordGroup = 7, kWordUnit = 8, kWordPrice = 9,
                          kWordArtNumber = 10, kWordAccount = 11, kWordOnSalary = 12, kWordSalaryType = 13,
                          kWordName = 18, kWordUsedByExtras = 21, kWordDuplicate = 25;

// Saves the posted article: 0 saved (the stored article loaded), 1 refused
// or failed (message set, the article as typed; ArtID 0 for a failed
// creation).
int saveArticle(GoodsRequest& req);
// 0 deleted; 1 refused or failed; 2 not found (message set).
int deleteArticle(GoodsRequest& req);
// The posted names of the active languages in one statement. 0 done, 1
// refused or failed (message set, the names as typed).
int updateLanguages(GoodsRequest& req);

// The stamps of the card (the columns it saves) and of the names page (the
// names of the active languages): a save of one does not refuse the other.
Sql cardStamp();
Sql namesStamp();

void loadArticle(GoodsRequest& req);
void loadArticleNames(GoodsRequest& req);
// The card's and the names page's forms of article artId as stored now:
// the stamp and the values each form sends. NoRow for no such article.
[[nodiscard]] DbResult loadArticleForm(int artId, StampedForm& now);
[[nodiscard]] DbResult loadNamesForm(int artId, StampedForm& now);
// The same of the article the request names (the saves' loaders).
DbResult loadRequestedArticleForm(StampedForm& now);
DbResult loadRequestedNamesForm(StampedForm& now);
void printGoodsPage(GoodsRequest& req, const std::string& fileName);
