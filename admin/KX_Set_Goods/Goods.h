// KX_Set_Goods: the register of articles and services with their names per
// language. The request's state lives in one GoodsRequest per request.
#pragma once
#include <string>
#include <vector>

#include "KX_Global.h"

struct Article {
    std::string name, ArtGroup, ArtNumber, Account_Code, Unit;
    double Art_Price = 0;
    int DelivID = 0, OnSalary = 0, SalaryType = 0;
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
};

inline constexpr unsigned kWordNewArticle = 2, kWordUsedByExtras = 21;

// 0 saved, 1 failed (ArtID back to 0 for a failed creation).
int saveArticle(GoodsRequest& req);
// 0 deleted, 1 refused or failed.
int deleteArticle(GoodsRequest& req);
// The posted names of the active languages in one statement. 0 done, 1 failed.
int updateLanguages(GoodsRequest& req);

void loadArticle(GoodsRequest& req);
void loadArticleNames(GoodsRequest& req);
void printGoodsPage(GoodsRequest& req, const std::string& fileName);
