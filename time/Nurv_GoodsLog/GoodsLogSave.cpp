// Nurv_GoodsLog: saving and deleting extras (NURV_Extra).
//
// A new extra takes its MKey from dbNextKey, which never gives a key twice:
// a delete first records the highest key, so a page that still names a
// deleted extra never reaches another. A change names the extra by its MKey
// and carries the stamp and the values its page loaded (its form's base): it
// stores what its user changed and keeps what others changed since (the
// runtime merges it); only a field both changed is refused, with the extra
// as stored now beside what was typed. A delete of an extra changed since is
// refused. Only open extras (InvoiceStatus 0) change, and a member (role 3)
// changes only his own. Every field of a save is read before anything is
// stored; on any fault the answer is the error word with the fields
// concerned, the form keeps what was sent, and nothing changes.
#include <climits>
#include <cstdlib>

#include "FormFaults.h"
#include "FormRead.h"
#include "GoodsLog.h"

namespace {
// Words of the page.
constexpr unsigned kNotSavedWord = 31;
constexpr unsigned kSavedTwiceWord = 32;
constexpr unsigned kProjectLabel = 2, kDateLabel = 3, kSupplierLabel = 4, kArticleLabel = 5, kOtherArticleLabel = 6,
                   kQuantityLabel = 7, kUnitLabel = 8, kPriceLabel = 9, kCostLabel = 10;
// Shared words.
constexpr unsigned kPhaseLabel = 40009, kPartLabel = 40010;

// NURV_Extra.Article and Unit.
constexpr size_t kArticleWidth = 100, kUnitWidth = 10;
constexpr double kMaxQuantity = 999999.99;
constexpr double kMaxPrice = 999999999.99;

void setError(const std::string& text) {
    if (goodsLogRequest().error.empty()) goodsLogRequest().error = text;
}

void setError(unsigned word) { setError(failureText(word)); }

void setFaults(const FormCheck& check) {
    setError(formFaultText(check, kNotSavedWord,
                           {{"ProjectID", kProjectLabel},
                            {"PhaseID", kPhaseLabel},
                            {"PartID", kPartLabel},
                            {"RegDate", kDateLabel},
                            {"Deliverer", kSupplierLabel},
                            {"Article", kArticleLabel},
                            {"OtherArticle", kOtherArticleLabel},
                            {"Quantity", kQuantityLabel},
                            {"Unit", kUnitLabel},
                            {"Price", kPriceLabel},
                            {"Cost", kCostLabel}}));
}

constexpr unsigned kStaleSaveWord = 13, kStaleDeleteWord = 20;

// The fields of the entry form that a refused save keeps.
constexpr const char* kFormFields[] = {"MKey", "RegDate", "Deliverer", "Article", "OtherArticle", "Quantity",
                                       "Unit", "Price", "Cost"};

// How the entry form is shown again after a refused save: as sent; with the
// extra's form now (a stale save: what the save would store, the current
// stamp and base); or as a new extra's (the extra was deleted meanwhile).
enum class Kept { AsSent, AsNow, AsNew };

void keepForm(Kept kept = Kept::AsSent, const StampedForm& current = {}) {
    Html out = htmlf("{");
    bool first = true;
    auto put = [&](const std::string& field, const std::string& value) {
        if (!first) out += htmlf(", ");
        out += htmlf("?: \"?\"", field, scriptString(value));
        first = false;
    };
    for (const char* field : kFormFields) {
        std::string value;
        if (kept == Kept::AsNew && std::string_view(field) == "MKey") value = "-1";
        else if (getFormString(field, value, 1000) == FORM_MISSING) continue;
        put(field, value);
    }
    const std::string baseField = baseFieldOf(kRowStampField);
    if (kept == Kept::AsNow) {
        put(kRowStampField, current.stamp.value_or(""));
        put(baseField, encodeFormValues(current.base));
    } else if (kept == Kept::AsNew) {
        put(kRowStampField, "");
        put(baseField, "");
    } else if (const StampedForm posted = postedForm(); posted.stamp) {
        put(kRowStampField, *posted.stamp);
        put(baseField, encodeFormValues(posted.base));
    }
    out += htmlf("}");
    goodsLogRequest().keptForm = out;
}

Html hiddenField(const char* name, const std::string& value) {
    return htmlf("<input type=\"hidden\" name=\"?\" value=\"?\">\n", name, value);
}

// The posted stamp; one left out, empty or malformed is none: such a save
// is refused against any stored extra.
RowStamp postedStamp() {
    FormCheck check;
    RowStamp stamp = readRowStamp(check);
    return check.ok() ? stamp : RowStamp();
}

// The extra as stored now, with its stamp.
struct StoredExtra {
    RowStamp stamp;
    std::string regDate, article, unit;
    double quantity = 0, price = 0, cost = 0;
};

// 1 found, 0 no such extra, -1 failure.
int loadExtra(int mkey, StoredExtra& e) {
    bool found = false;
    DbResult r = dbQuery(sqlf("SELECT ?, to_char(e.RegDate, 'YYYY-MM-DD'), CASE WHEN COALESCE(e.ArtID, 0) > 0 "
                         "THEN (SELECT a.? FROM KX_ArticlesAndServices a WHERE a.ArtID = e.ArtID) ELSE e.Article END, "
                         "e.Unit, e.Quantity, e.Price, e.Cost FROM NURV_Extra e WHERE e.MKey = ?",
                         xminStamp("e"), languageColumn(), mkey),
                    [&](const DbRow& row) {
                        found = true;
                        e.stamp = row.text(1, 32);
                        e.regDate = row.text(2, 10);
                        e.article = row.text(3, 150);
                        e.unit = row.text(4, kUnitWidth);
                        e.quantity = row.real(5);
                        e.price = row.real(6);
                        e.cost = row.real(7);
                    });
    if (!r.done()) return -1;
    return found ? 1 : 0;
}

// A posted field as the refusal shows it: a number with two decimals, else
// the text as sent; what was not sent (or a number sent empty) shows the
// stored value, which the save keeps.
std::string typedValue(const char* field, const std::string& stored, bool number) {
    std::string value;
    if (getFormString(field, value, 1000) == FORM_MISSING) return stored;
    if (!number) return value;
    if (value.empty()) return stored;
    for (char& c : value)
        if (c == ',') c = '.';
    return strPrintf("%.2f", std::strtod(value.c_str(), nullptr));
}

std::string amount(double v) { return strPrintf("%.2f", v); }

// The hidden fields of a form that repeats a refused request on the page's
// part: the action, the extra's key and the entry form's fields as the
// request holds them (merged with what is stored now, when the runtime
// merged the save).
Html repeatFields(const char* action, const std::string& mkey, bool typed) {
    const GoodsLogRequest& req = goodsLogRequest();
    Html form = hiddenField("Action", action);
    form += hiddenField("Downer", "1");
    form += hiddenField("ProjectID", std::to_string(req.projectId));
    form += hiddenField("PhaseID", std::to_string(req.phaseId));
    form += hiddenField("PartID", std::to_string(req.partId));
    form += hiddenField("UserName", req.userName);
    form += hiddenField("FrameSet", frameNames().FrameSet);
    form += hiddenField("MKey", mkey);
    if (typed)
        for (const char* field : kFormFields) {
            std::string value;
            if (std::string_view(field) != "MKey" && getFormString(field, value, 1000) != FORM_MISSING)
                form += hiddenField(field, value);
        }
    return form;
}

void setStale(const Html& notice, const Html& form, unsigned buttonWord) {
    GoodsLogRequest& req = goodsLogRequest();
    req.stale = notice;
    req.stale += htmlf("<form name=\"StaleForm\" method=\"post\" action=\"Nurv_GoodsLog.exe\">\n?"
                       "<input type=\"submit\" value=\"?\"></form>\n",
                       form, getWord(buttonWord));
}

// Refuses a save or delete of an extra changed since its page was loaded:
// the extra as stored now beside what the save would store (for a delete,
// the extra as stored now), the entry form keeping that with the extra's
// form now, and a form repeating the request.
void refuseStale(int mkey, const StoredExtra& e, const StampedForm& current, bool deleting) {
    StaleRow row;
    row.current = e.stamp;
    row.deleting = deleting;
    auto label = [](unsigned word) { return getWord(word); };
    if (deleting) {
        row.fields = {{label(kQuantityLabel), amount(e.quantity), ""}, {label(kPriceLabel), amount(e.price), ""}};
    } else {
        std::string articleId, otherArticle;
        getFormString("Article", articleId, 20);
        getFormString("OtherArticle", otherArticle, kArticleWidth);
        row.fields = {{label(kDateLabel), e.regDate, typedValue("RegDate", e.regDate, false), {"RegDate"}},
                      {label(kArticleLabel), e.article, articleId == "0" ? otherArticle : e.article,
                       {"Deliverer", "Article", "OtherArticle"}},
                      {label(kQuantityLabel), amount(e.quantity), typedValue("Quantity", amount(e.quantity), true),
                       {"Quantity"}},
                      {label(kUnitLabel), e.unit, typedValue("Unit", e.unit, false), {"Unit"}},
                      {label(kPriceLabel), amount(e.price), typedValue("Price", amount(e.price), true), {"Price"}},
                      {label(kCostLabel), amount(e.cost), typedValue("Cost", amount(e.cost), true), {"Cost"}}};
        keepForm(Kept::AsNow, current);
    }
    Html form = repeatFields(deleting ? "DeleteRow" : "SaveRow", std::to_string(mkey), !deleting);
    form += capturePage([&] { printStampedForm(current); });
    setStale(staleNotice(row), form, deleting ? kStaleDeleteWord : kStaleSaveWord);
}

// A save or delete of an extra deleted since its page was loaded: the
// reason; for a save what was typed, the entry form and a form that store it
// as a new extra.
void refuseDeleted(bool deleting) {
    Html notice = staleNotice(StaleRow{});
    if (deleting) {
        goodsLogRequest().stale = notice;
        return;
    }
    Html lines;
    auto line = [&](unsigned word, const char* field) {
        std::string value;
        if (getFormString(field, value, 1000) != FORM_MISSING)
            lines += htmlf("<tr><th>?</th><td>?</td></tr>", getWord(word), value);
    };
    std::string articleId;
    getFormString("Article", articleId, 20);
    line(kDateLabel, "RegDate");
    if (articleId == "0") line(kArticleLabel, "OtherArticle");
    line(kQuantityLabel, "Quantity");
    line(kUnitLabel, "Unit");
    line(kPriceLabel, "Price");
    line(kCostLabel, "Cost");
    if (!lines.empty())
        notice += htmlf("<table class=\"stale\"><tr><th></th><th>?</th></tr>?</table>", getWord(kWordStaleTyped), lines);
    keepForm(Kept::AsNew);
    setStale(notice, repeatFields("SaveRow", "-1", true), kStaleSaveWord);
}

// Rounds as "%.*f" prints the value, so the stored number is the printed one.
double rounded(double value, int decimals) { return std::strtod(strPrintf("%.*f", decimals, value).c_str(), nullptr); }

bool countsAny(const Sql& query) {
    int count = 0;
    return dbQueryInt(query, count).done() && count > 0;
}

// The condition that limits a change to the extras this user may change:
// open ones, his own unless he leads, and only while the extra's part is one
// the page offers its user (the rule of a new extra).
Sql changeableExtra(int mkey) {
    Sql q = sqlf("MKey = ? AND COALESCE(InvoiceStatus, 0) = 0", mkey);
    if (!canLeadProjects()) q.append(" AND UserName = ?", sessionUser().UserName);
    q.append(" AND ?", offeredPartCondition("NURV_Extra"));
    return q;
}

// After a change that found nothing: no such extra (deleted since the page
// was loaded), one changed since (or a change without its stamp, or one
// whose merge found a field both changed), or one this user may not change.
void explainNothingChanged(int mkey, const RowStamp& posted, bool deleting) {
    StoredExtra e;
    int found = loadExtra(mkey, e);
    if (found == 0) return refuseDeleted(deleting);
    if (found < 0) return setError(kRefusalWord);
    // What the user may not change is refused as such, stale or not.
    const bool stale = saveConflicts() || !posted || e.stamp != posted;
    if (!stale || !countsAny(sqlf("SELECT COUNT(*) FROM NURV_Extra WHERE ?", changeableExtra(mkey))))
        return setError(kRefusalWord);
    std::map<int, StampedForm> now;
    if (readExtraForms(sqlf("MKey = ?", mkey), now).failed() || !now.count(mkey)) return setError(kRefusalWord);
    refuseStale(mkey, e, deleting ? StampedForm{now[mkey].stamp, {}} : now[mkey], deleting);
}

// The user a new extra is written for.
std::string writerName() {
    const std::string& posted = goodsLogRequest().userName;
    if (!posted.empty() && (posted == sessionUser().UserName || canLeadProjects())) return posted;
    return sessionUser().UserName;
}

struct ExtraFields {
    RowStamp stamp;
    int mkey = 0, projectId = 0, phaseId = 0, partId = 0, delivId = 0, artId = 0;
    std::string regDate;
    std::optional<std::string> article, unit;
    std::optional<double> quantity, price, cost;
};

// Reads every field of a save. An update keeps what its page did not send.
ExtraFields readExtra(FormCheck& check) {
    ExtraFields f;
    // -1 a new extra, else the key of the one to change.
    f.mkey = check.integer("MKey", -1, INT_MAX).value_or(0);
    if (f.mkey == 0 && check.ok()) check.fault("MKey", FieldState::OutOfRange);
    f.stamp = postedStamp();
    if (f.mkey == -1) {
        f.projectId = check.integer("ProjectID", 1, INT_MAX).value_or(0);
        f.phaseId = check.integer("PhaseID", 1, INT_MAX).value_or(0);
        f.partId = check.integer("PartID", 1, INT_MAX).value_or(0);
    }
    f.regDate = check.date("RegDate").value_or("");
    // The readers join every extra to its supplier and article: one that
    // names a missing row would vanish from every list. A catalogue article
    // is one of the chosen supplier's; 0 is an article of one's own.
    std::optional<long long> deliv =
        check.keyNumber("Deliverer", sqlIdent("KX_Deliverers"), sqlIdent("DelivID"), Need::Required);
    std::optional<int> art = check.integer("Article", 0, INT_MAX);
    f.delivId = static_cast<int>(deliv.value_or(0));
    f.artId = art.value_or(0);
    if (deliv && art && *art != 0 &&
        !countsAny(sqlf("SELECT COUNT(*) FROM KX_ArticlesAndServices WHERE ArtID = ? AND DelivID = ?", *art, *deliv)))
        check.fault("Article", FieldState::OutOfRange);
    // An article of one's own needs its text; a catalogue article stores none.
    std::optional<std::string> other =
        check.text("OtherArticle", kArticleWidth, art && *art == 0 ? Need::Required : Need::Optional);
    if (art) f.article = *art == 0 ? other : std::string();
    f.unit = check.text("Unit", kUnitWidth, Need::Optional);
    f.quantity = check.decimal("Quantity", 0, kMaxQuantity, Need::Optional);
    if (f.quantity && *f.quantity <= 0) check.fault("Quantity", FieldState::OutOfRange);
    f.price = check.decimal("Price", 0, kMaxPrice, Need::Optional);
    f.cost = check.decimal("Cost", 0, kMaxPrice, Need::Optional);
    return f;
}

void insertExtra(const ExtraFields& f) {
    // Extras on a part follow the rule of registration: the part is one the
    // page offers the user the extra is written for.
    const std::string writer = writerName();
    if (!isOfferedPart(writer, f.projectId, f.phaseId, f.partId)) {
        setError(kRefusalWord);
        return;
    }
    const double quantity = rounded(f.quantity.value_or(1), 6), price = rounded(f.price.value_or(0), 6);
    const std::string& article = *f.article;
    const std::string unit = f.unit.value_or("");
    DbTransaction tx;
    int key = 1;
    if (!tx.started() || !dbNextKey(sqlIdent("NURV_Extra"), sqlIdent("MKey"), Sql(), key).done()) {
        setError(kRefusalWord);
        return;
    }
    // The same extra on the same day: the form was sent twice. Under the
    // next-key lock, so that two sends at once see each other.
    if (countsAny(sqlf("SELECT COUNT(*) FROM NURV_Extra WHERE ProjectID = ? AND PhaseID = ? AND PartID = ? "
                       "AND UserName = ? AND DelivID = ? AND ArtID = ? AND COALESCE(Article, '') = ? AND Quantity = ? "
                       "AND COALESCE(Unit, '') = ? AND Price = ? AND RegDate = ?",
                       f.projectId, f.phaseId, f.partId, writer, f.delivId, f.artId, article, quantity, unit, price,
                       sqlDate(f.regDate)))) {
        setError(kSavedTwiceWord);
        return;
    }
    bool ok = dbExec(sqlf("INSERT INTO NURV_Extra ( MKey, ProjectID, PhaseID, PartID, UserName, DelivID, Article, "
                          "Quantity, Unit, Price, ArtID, RegDate, InvoiceStatus, InvoiceNumber, ExportStatus, "
                          "InvoiceBaseNumber, Cost ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ? )",
                          key, f.projectId, f.phaseId, f.partId, writer, f.delivId, article, quantity, unit, price,
                          f.artId, sqlDate(f.regDate), rounded(f.cost.value_or(0), 6))).done();
    if (!ok || tx.commit().failed()) setError(kRefusalWord);
}

void updateExtra(const ExtraFields& f) {
    Sql update = sqlf("UPDATE NURV_Extra SET DelivID = ?, ArtID = ?, Article = ?, RegDate = ?", f.delivId, f.artId,
                      *f.article, sqlDate(f.regDate));
    if (f.quantity) update.append(", Quantity = ?", rounded(*f.quantity, 2));
    if (f.unit) update.append(", Unit = ?", *f.unit);
    if (f.price) update.append(", Price = ?", rounded(*f.price, 2));
    // The list pages show no cost, so an edit that posts none keeps it.
    if (f.cost) update.append(", Cost = ?", rounded(*f.cost, 2));
    // Without a stamp the save is refused against any stored extra.
    update.append(" WHERE ??", changeableExtra(f.mkey), f.stamp ? rowStampCondition(f.stamp) : sqlf(" AND FALSE"));
    DbResult r = dbExec(update);
    if (r.noRow()) explainNothingChanged(f.mkey, f.stamp, false);
    else if (!r.done()) setError(kRefusalWord);
}
}  // namespace

void saveExtraRow() {
    FormCheck check;
    ExtraFields f = readExtra(check);
    if (!check.ok()) {
        setFaults(check);
        keepForm();
        return;
    }
    if (f.mkey == -1) insertExtra(f);
    else updateExtra(f);
    // A stale refusal kept the form with the extra's form now.
    if (!goodsLogRequest().error.empty()) keepForm();
}

void deleteExtraRow() {
    FormCheck check;
    std::optional<int> mkey = check.integer("MKey", 1, INT_MAX);
    RowStamp stamp = postedStamp();
    if (!check.ok()) {
        setError(formFaultText(check, kRefusalWord));
        return;
    }
    // The highest key is recorded first: the deleted extra's key is never
    // given to a new one. Without a stamp the delete is refused.
    DbTransaction tx;
    if (!tx.started() || !dbKeepKeyHigh(sqlIdent("NURV_Extra"), sqlIdent("MKey"), Sql()).done()) {
        setError(kRefusalWord);
        return;
    }
    DbResult r = dbExec(sqlf("DELETE FROM NURV_Extra WHERE ??", changeableExtra(*mkey),
                             stamp ? rowStampCondition(stamp) : sqlf(" AND FALSE")));
    if (r.done() && tx.commit().done()) return;
    tx.rollback();
    if (r.noRow()) explainNothingChanged(*mkey, stamp, true);
    else setError(kRefusalWord);
}

DbResult readExtraForms(const Sql& where, std::map<int, StampedForm>& out) {
    return dbQuery(sqlf("SELECT MKey, ?, to_char(RegDate, 'YYYY-MM-DD'), DelivID, ArtID, Article, Quantity, Unit, "
                        "Price FROM NURV_Extra WHERE ?",
                        xminStamp(), where),
                   [&](const DbRow& row) {
                       StampedForm& f = out[row.integer(1)];
                       f.stamp = row.text(2, 32);
                       const int artId = row.integer(5);
                       f.base = {{"RegDate", row.text(3, 10)},
                                 {"Deliverer", std::to_string(row.integer(4))},
                                 {"Article", std::to_string(artId)}};
                       // The form sends its own article's text only for an article of one's own.
                       if (artId == 0) f.base.push_back({"OtherArticle", row.text(6, kArticleWidth)});
                       f.base.push_back({"Quantity", amount(row.real(7))});
                       f.base.push_back({"Unit", row.text(8, kUnitWidth)});
                       f.base.push_back({"Price", amount(row.real(9))});
                       f.base.push_back({"Cost", ""});
                   });
}

DbResult loadExtraForm(StampedForm& now) {
    FormCheck check;
    std::optional<int> mkey = check.integer("MKey", 1, INT_MAX);
    if (!check.ok() || !mkey) return DbOutcome::NoRow;
    std::map<int, StampedForm> forms;
    DbResult read = readExtraForms(sqlf("MKey = ?", *mkey), forms);
    if (read.failed()) return read;
    if (!forms.count(*mkey)) return DbOutcome::NoRow;
    now = std::move(forms[*mkey]);
    return DbOutcome::Done;
}
