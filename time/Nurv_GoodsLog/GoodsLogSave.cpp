// Nurv_GoodsLog: saving and deleting extras (NURV_Extra).
//
// A new extra takes the table's highest MKey plus one under the next-key
// lock. Only open extras (InvoiceStatus 0) change, and a member (role 3)
// changes only his own.
#include <cstdlib>

#include "GoodsLog.h"

namespace {
constexpr unsigned kBadDateWord = 25;
constexpr unsigned kUnknownArticleWord = 26;

void setError(unsigned word) {
    if (goodsLogRequest().error.empty()) goodsLogRequest().error = failureText(word);
}

// Rounds as "%.*f" prints the value, so the stored number is the printed one.
double rounded(double value, int decimals) { return std::strtod(strPrintf("%.*f", decimals, value).c_str(), nullptr); }

// The condition that limits a change to the extras this user may change.
Sql changeableExtra(int mkey) {
    Sql q = sqlf("MKey = ? AND COALESCE(InvoiceStatus, 0) = 0", mkey);
    if (!canLeadProjects()) q.append(" AND UserName = ?", sessionUser().UserName);
    return q;
}

// After a change that found nothing: an existing extra is one this user may
// not change.
void explainNothingChanged(int mkey) {
    int count = 0;
    dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_Extra WHERE MKey = ?", mkey), count);
    if (count > 0) setError(kRefusalWord);
}

// An extra that does not exist passes: the update then finds nothing.
bool isOfferedExtra(int mkey) {
    bool found = false;
    int projectId = 0, phaseId = 0, partId = 0;
    std::string user;
    dbQuery(sqlf("SELECT ProjectID, PhaseID, PartID, UserName FROM NURV_Extra WHERE MKey = ?", mkey),
            [&](const DbRow& r) {
                found = true;
                projectId = r.integer(1);
                phaseId = r.integer(2);
                partId = r.integer(3);
                user = r.text(4, 15);
            });
    return !found || isOfferedPart(user, projectId, phaseId, partId);
}

// The user a new extra is written for.
std::string writerName() {
    const std::string& posted = goodsLogRequest().userName;
    if (!posted.empty() && (posted == sessionUser().UserName || canLeadProjects())) return posted;
    return sessionUser().UserName;
}
}  // namespace

void saveExtraRow() {
    const GoodsLogRequest& req = goodsLogRequest();
    int mkey = 0, artId = 0, delivId = 0;
    double quantity = 1, price = 0, cost = 0;
    std::string otherArticle, unit, regDate;
    getFormInteger("MKey", mkey, 0);
    getFormInteger("Article", artId, 0);
    getFormString("OtherArticle", otherArticle, 101);
    getFormInteger("Deliverer", delivId, 0);
    getFormDouble("Quantity", quantity, 1);
    getFormDouble("Price", price, 0);
    // The list pages show no cost, so an edit that posts none keeps it.
    bool costGiven = getFormDouble("Cost", cost, 0) == FORM_OK;
    getFormString("Unit", unit, 11);
    bool dateRead = getFormString("RegDate", regDate, 11) == FORM_OK;
    std::string article = artId == 0 ? otherArticle : std::string();

    if (!dateRead || !isValidSqlDate(regDate) || regDate.size() != 10) {
        setError(kBadDateWord);
        return;
    }
    // The readers join every extra to its supplier and article: one that
    // names a missing row would vanish from every list.
    int found = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Deliverers d, KX_ArticlesAndServices a "
                        "WHERE d.DelivID = ? AND a.ArtID = ?",
                        delivId, artId),
                   found) != 0) {
        setError(kRefusalWord);
        return;
    }
    if (found == 0) {
        setError(kUnknownArticleWord);
        return;
    }

    if (mkey == -1) {
        if (!isOfferedPart(writerName(), req.projectId, req.phaseId, req.partId)) {
            setError(kRefusalWord);
            return;
        }
        DbTransaction tx;
        int key = 1;
        bool ok = tx.started() && dbNextKey(sqlIdent("NURV_Extra"), sqlIdent("MKey"), Sql(), key) == 0;
        ok = ok && dbExec(sqlf("INSERT INTO NURV_Extra ( MKey, ProjectID, PhaseID, PartID, UserName, DelivID, Article, "
                               "Quantity, Unit, Price, ArtID, RegDate, InvoiceStatus, InvoiceNumber, ExportStatus, "
                               "InvoiceBaseNumber, Cost ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ? )",
                               key, req.projectId, req.phaseId, req.partId, writerName(), delivId, article,
                               rounded(quantity, 6), unit, rounded(price, 6), artId, sqlDate(regDate),
                               rounded(cost, 6))) == 0;
        if (!ok || tx.commit() != 0) setError(kRefusalWord);
        return;
    }
    Sql update = sqlf("UPDATE NURV_Extra SET DelivID = ?, Article = ?, Quantity = ?, Unit = ?, Price = ?, ArtID = ?, "
                      "RegDate = ?",
                      delivId, article, rounded(quantity, 2), unit, rounded(price, 2), artId, sqlDate(regDate));
    if (costGiven) update.append(", Cost = ?", rounded(cost, 2));
    // An extra changes only while its part is one the page offers its user.
    if (!isOfferedExtra(mkey)) {
        setError(kRefusalWord);
        return;
    }
    update.append(" WHERE ?", changeableExtra(mkey));
    int r = dbExec(update);
    if (r == 100) explainNothingChanged(mkey);
    else if (r != 0) setError(kRefusalWord);
}

void deleteExtraRow() {
    int mkey = -1;
    getFormInteger("MKey", mkey, -1);
    int r = dbExec(sqlf("DELETE FROM NURV_Extra WHERE ?", changeableExtra(mkey)));
    if (r == 100) explainNothingChanged(mkey);
    else if (r != 0) setError(kRefusalWord);
}
