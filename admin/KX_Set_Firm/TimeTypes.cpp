// KX_Set_Firm: the time types and the result units. Neither is deleted, nor
// a result unit renamed, while other rows use it; a use that cannot be
// counted counts as a use.
#include <algorithm>
#include <climits>
#include <map>

#include "SetFirm.h"

namespace {

// The posted TimeTypeID: -1 for a new type (where allowed) or one that
// exists; nullopt for anything else.
std::optional<int> postedTimeTypeId(bool allowNew) {
    FormCheck key;
    std::optional<int> id = key.integer("TimeTypeID", allowNew ? -1 : 0, INT_MAX);
    if (id && *id >= 0 && !key.keyNumber("TimeTypeID", SqlIdent{"KX_TimeTypes"}, SqlIdent{"TimeTypeID"}))
        return std::nullopt;
    return id;
}

// The posted code of an existing unit in field: nullopt when it is not one.
std::optional<std::string> postedUnit(std::string_view field) {
    FormCheck key;
    return key.keyText(field, SqlIdent{"KX_ResultUnit"}, SqlIdent{"ResultUnit"}, 8);
}

// Rows that carry the result unit: invoice and invoice-base lines, projects
// and users. -1 when the count failed.
int countResultUnitUse(const std::string& code) {
    int count = 0;
    if (!dbQueryInt(sqlf("SELECT (SELECT COUNT(*) FROM KX_Billing_Line WHERE ResultUnit = ?) + "
                        "(SELECT COUNT(*) FROM KX_BillingBase_Line WHERE ResultUnit = ?) + "
                        "(SELECT COUNT(*) FROM KX_Project WHERE ResultUnit = ?) + "
                        "(SELECT COUNT(*) FROM KX_Users WHERE ResultUnit = ?)",
                        code, code, code, code),
                   count).done())
        return -1;
    return count;
}

// Inside a save's or delete's transaction: takes the row that where selects
// if it still holds stamp. Empty when it does, else the refusal.
std::string claimDefinition(const char* table, const char* key, const Sql& where, const RowStamp& stamp) {
    RowClaim claim = claimRow(table, key, where, stamp);
    if (claim == RowClaim::Claimed) return std::string();
    if (claim == RowClaim::Changed) return rowChangedText();
    return claim == RowClaim::Missing ? rowDeletedText() : getWord(kWordFailed);
}

bool resultUnitExists(const std::string& code, bool& exists) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_ResultUnit WHERE ResultUnit = ?", code), n).done()) return false;
    exists = n > 0;
    return true;
}

}  // namespace

void SetFirm::newTimeType() {
    timeType = TimeType{};
    timeType.TimeTypeID = -1;
    timeType.name = getWord(kWordNewTimeType);
    timeType.IsDebitable = 1;
    timeType.OnSalary = 1;
}

void SetFirm::loadTimeType() {
    int id = timeType.TimeTypeID;
    std::vector<TimeType> list;
    noteReadFailure(loadTimeTypes(id, -1, -1, list), errorMsg);
    if (!list.empty()) timeType = list.front();
    timeType.TimeTypeID = id;
    if (formKept) return;
    form = StampedForm{};
    if (loadTimeTypeFormOf(id, form).failed()) {
        form = StampedForm{};
        errorMsg = getWord(kWordFailed);
    }
}

void SetFirm::timeTypeFromForm() {
    int id = timeType.TimeTypeID;
    timeType = TimeType{};
    timeType.TimeTypeID = id;
    // The save's ranges; what does not read is shown back as it was typed.
    FormCheck check;
    timeType.TypeNumber = check.integer("TypeNumber", 0, 999999999, Need::Optional).value_or(0);
    timeType.IsDebitable = check.integer("IsDebitable", 0, 1, Need::Optional).value_or(0);
    timeType.OnSalary = check.integer("OnSalary", 0, 1, Need::Optional).value_or(0);
    timeType.CostPercent = check.decimal("CostPercent", 0, 1000, Need::Optional).value_or(0);
    timeType.CostPerHour = check.decimal("CostPerHour", 0, 1e6, Need::Optional).value_or(0);
    timeType.PricePercent = check.decimal("PricePercent", -100, 1000, Need::Optional).value_or(0);
    timeType.PricePerHour = check.decimal("PricePerHour", -1e6, 1e6, Need::Optional).value_or(0);
    if (!check.ok()) keepInput = true;
}

// The edit page of a refused save: the stored type (or a new one) with the
// posted figures, ticks and names, and the stamp and base they were posted
// with (unless a stale refusal set the form).
void SetFirm::keepTimeTypePage(bool isNew) {
    if (!formKept) {
        form = postedForm();
        formKept = true;
    }
    if (isNew) newTimeType();
    else loadTimeType();
    // The save has named a tick that does not read; it shows unticked.
    FormCheck ticks;
    timeType.IsDebitable = ticks.integer("IsDebitable", 0, 1, Need::Optional).value_or(0);
    timeType.OnSalary = ticks.integer("OnSalary", 0, 1, Need::Optional).value_or(0);
    keepInput = true;
}

// A new type's key, row, names and figures are written together or not at
// all. Every figure is required (the page always sends them); a tick the
// page leaves out is 0. No two types have the same name in a language.
bool SetFirm::saveTimeType() {
    std::optional<int> id = postedTimeTypeId(true);
    if (!id) {
        errorMsg = getWord(kWordNotFound);
        return false;
    }
    const bool isNew = *id < 0;
    timeType.TimeTypeID = *id;
    static const FieldLabels labels = {{"TypeNumber", 58},   {"OnSalary", 62},     {"IsDebitable", 59},
                                       {"CostPercent", 63},  {"CostPerHour", 64},  {"PricePercent", 65},
                                       {"PricePerHour", 66}};
    FormCheck check;
    if (!isNew) pageStamp = readRowStamp(check);
    std::optional<int> typeNumber = check.integer("TypeNumber", 0, 999999999);
    std::optional<std::string> debitable = check.choice("IsDebitable", {"0", "1"}, Need::Optional);
    std::optional<std::string> onSalary = check.choice("OnSalary", {"0", "1"}, Need::Optional);
    // A price percent is a surcharge: -100 makes the price 0.
    std::optional<double> costPercent = check.decimal("CostPercent", 0, 1000, Need::Required, 2);
    std::optional<double> costPerHour = check.decimal("CostPerHour", 0, 1e6, Need::Required, 2);
    std::optional<double> pricePercent = check.decimal("PricePercent", -100, 1000, Need::Required, 2);
    std::optional<double> pricePerHour = check.decimal("PricePerHour", -1e6, 1e6, Need::Required, 2);
    PostedNames names = readPostedNames(check, "TimeName", isNew, kWordNames);
    if (!check.ok()) {
        inputFaults(check, labels);
        keepTimeTypePage(isNew);
        return true;
    }
    auto refuse = [&](unsigned word) {
        errorMsg = getWord(word);
        keepTimeTypePage(isNew);
        return true;
    };
    DbTransaction tx;
    if (!tx.started()) return refuse(kWordFailed);
    int taken = 0;
    if (isNew) {
        // The key's lock is held to the commit, so a second submit waits and
        // then finds the name taken.
        int newId = 0, order = 0;
        if (!dbNextKey(SqlIdent{"KX_TimeTypes"}, SqlIdent{"TimeTypeID"}, Sql{}, newId).done() ||
            !dbNextKey(SqlIdent{"KX_TimeTypes"}, SqlIdent{"OrderBy"}, Sql{}, order).done())
            return refuse(kWordFailed);
        taken = countTakenNames(SqlIdent{"KX_TimeTypes"}, Sql{}, names, true);
        if (taken != 0) return refuse(taken < 0 ? kWordFailed : kWordTimeTypeExists);
        Sql columns, values;
        appendNewRowNames(names, columns, values);
        if (dbExec(sqlf("INSERT INTO KX_TimeTypes (TimeTypeID, OrderBy?) VALUES (?, ? ?)", columns, newId, order,
                        values)).failed())
            return refuse(kWordFailed);
        timeType.TimeTypeID = newId;
    } else {
        // A type changed since the page read it is left as it is.
        std::string why = claimDefinition("KX_TimeTypes", "TimeTypeID", sqlf("TimeTypeID = ?", *id), pageStamp);
        if (!why.empty()) {
            tx.rollback();
            std::vector<TimeType> stored;
            DbResult read = loadTimeTypes(*id, -1, -1, stored);
            const bool changed = why == rowChangedText() && !read.failed();
            std::vector<StaleField> fields;
            if (changed && !stored.empty()) {
                const TimeType& t = stored.front();
                fields = staleNameFields(SqlIdent{"KX_TimeTypes"}, sqlf("TimeTypeID = ?", *id), names, "TimeName");
                addStaleField(fields, "TypeNumber", 58, std::to_string(t.TypeNumber));
                addStaleField(fields, "CostPercent", 63, strPrintf("%.2f", t.CostPercent));
                addStaleField(fields, "CostPerHour", 64, strPrintf("%.2f", t.CostPerHour));
                addStaleField(fields, "PricePercent", 65, strPrintf("%.2f", t.PricePercent));
                addStaleField(fields, "PricePerHour", 66, strPrintf("%.2f", t.PricePerHour));
            }
            if (changed) {
                refuseStale(loadTimeTypeForm, std::move(fields));
                keepTimeTypePage(false);
            } else {
                keepTimeTypePage(false);
                errorMsg = read.failed() ? failureText(kRefusalWord) : why;
            }
            return true;
        }
        taken = countTakenNames(SqlIdent{"KX_TimeTypes"}, sqlf("TimeTypeID <> ?", *id), names, false);
        if (taken != 0) return refuse(taken < 0 ? kWordFailed : kWordTimeTypeExists);
        Sql set = postedNamesSet(names);
        if (!set.empty() && dbExec(sqlf("UPDATE KX_TimeTypes SET ? WHERE TimeTypeID = ?", set, *id)).failed())
            return refuse(kWordFailed);
    }
    if (dbExec(sqlf("UPDATE KX_TimeTypes SET TypeNumber = ?, CostPercent = ?, CostPerHour = ?, PricePercent = ?, "
                    "PricePerHour = ?, IsDebitable = ?, OnSalary = ? WHERE TimeTypeID = ?",
                    *typeNumber, *costPercent, *costPerHour, *pricePercent, *pricePerHour,
                    debitable && *debitable == "1" ? 1 : 0, onSalary && *onSalary == "1" ? 1 : 0,
                    timeType.TimeTypeID)).failed() ||
        tx.commit().failed()) {
        timeType.TimeTypeID = *id;
        return refuse(kWordFailed);
    }
    loadTimeType();
    return true;
}

// Type 0 stays: the database check gives it to rows without a type.
void SetFirm::deleteTimeType() {
    std::optional<int> id = postedTimeTypeId(false);
    if (!id) {
        errorMsg = getWord(kWordNotFound);
        return;
    }
    if (*id == 0) {
        errorMsg = getWord(kWordTimeTypeInUse);
        return;
    }
    FormCheck check;
    RowStamp stamp = readRowStamp(check);
    if (!check.ok()) return inputFaults(check, {});
    DbTransaction tx;
    int used = 0;
    if (!tx.started()) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    // Only the type as the page showed it is deleted.
    errorMsg = claimDefinition("KX_TimeTypes", "TimeTypeID", sqlf("TimeTypeID = ?", *id), stamp);
    if (!errorMsg.empty()) return;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE TimeTypeID = ?", *id), used).done()) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    if (used > 0) {
        errorMsg = getWord(kWordTimeTypeInUse);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_TimeTypes WHERE TimeTypeID = ?", *id)).failed() || tx.commit().failed())
        errorMsg = getWord(kWordFailed);
}

// Each order is a whole number 0-999 for a type that exists; one bad order
// or an unknown type saves none.
void SetFirm::saveTimeOrder() {
    const std::string prefix = "TimeTypeOrder#";
    std::vector<TimeType> types;
    if (noteReadFailure(loadTimeTypes(-1, -1, -1, types), errorMsg)) return;
    for (const FormEntry& e : formEntries()) {
        if (e.name.compare(0, prefix.size(), prefix) != 0) continue;
        long long id = -1;
        parseWhole(std::string_view(e.name).substr(prefix.size()), INT_MIN, INT_MAX, id);
        if (std::none_of(types.begin(), types.end(), [&](const TimeType& t) { return t.TimeTypeID == id; })) {
            errorMsg = getWord(kWordNotFound);
            return;
        }
    }
    FormCheck check;
    pageStamp = readRowStamp(check);
    Sql rows;
    std::vector<StaleField> fields;
    for (const TimeType& t : types) {
        FormCheck one;
        std::optional<int> order = one.integer(prefix + std::to_string(t.TimeTypeID), 0, 999, Need::Optional);
        // The fault's label: "Order (Overtime)".
        if (!one.ok()) check.fault(getWord(67) + " (" + t.name + ")", one.faults().front().state);
        if (!order) continue;
        fields.push_back({t.name, std::to_string(t.TimeTypeID), std::to_string(*order),
                          {prefix + std::to_string(t.TimeTypeID)}});
        if (!rows.empty()) rows.appendTrusted(", ");
        rows.append("(?, ?)", t.TimeTypeID, *order);
    }
    if (!check.ok()) return inputFaults(check, {});
    if (rows.empty()) return;
    DbTransaction tx;
    bool stale = false;
    if (tx.started() && claimRows(FirmRows::TimeOrder, pageStamp, stale) &&
        !dbExec(sqlf("UPDATE KX_TimeTypes t SET OrderBy = v.n FROM (VALUES ?) AS v (id, n) WHERE t.TimeTypeID = v.id",
                    rows)).failed() &&
        tx.commit().done())
        return;
    if (!stale) {
        orderError = failureText(kRefusalWord);
        return;
    }
    // The orders stored now beside the typed ones (stored holds the key until then).
    tx.rollback();
    std::map<std::string, std::string> stored;
    if (dbQuery(sqlf("SELECT TimeTypeID, OrderBy FROM KX_TimeTypes"), [&](const DbRow& row) {
            stored[std::to_string(row.integer(1))] = std::to_string(row.integer(2));
        }).failed())
        stored.clear();
    for (StaleField& f : fields) f.stored = stored[f.stored];
    refuseStale(loadTimeOrderForm, std::move(fields));
}

void SetFirm::printTimeTypeList() {
    printHtml(orderError);
    std::string search;
    getFormString("SearchText", search, 50);
    SqlIdent lang = languageColumn();
    Sql q = sqlf("SELECT TimeTypeID, TypeNumber, ?, PricePercent, PricePerHour, IsDebitable, OrderBy FROM KX_TimeTypes",
                 lang);
    if (!search.empty()) q.append(" WHERE ?", sqlContains(lang, search));
    q.append(" ORDER BY OrderBy, TimeTypeID");
    int line = 0;
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        int id = row.integer(1);
        std::string order = std::to_string(row.integer(7));
        if (keepInput) getFormString(strPrintf("TimeTypeOrder#%d", id), order, 10);
        outPrintf("<tr class=\"listLine%d\">\n", line++ % 2 + 1);
        outHtml(htmlf("<td align=\"center\"><input type=\"text\" class=\"bold\" Name=\"TimeTypeOrder#?\" size=\"1\"  "
                      "maxlength=\"3\" value=\"?\" onKeyPress=\"evalNumeric(this,event)\" "
                      "onchange=\"setTimeTypeOrder(this)\"> </td> \n",
                      id, order));
        outPrintf("<td align=\"right\">%d</td>\n<td nowrap><a href=\"javascript:void(0)\" onClick=\"return "
                  "editTimeType(%d)\">",
                  row.integer(2), id);
        printHtml(row.text(3, 50));
        outWrite("</a></td>\n");
        if (row.integer(6) == 1) {
            outPrintf("<td align=\"right\">%.2f</td>\n<td align=\"right\">%.2f</td>\n</tr>\n", row.real(4), row.real(5));
        } else {
            outWrite("<td colspan=\"2\" align=\"right\">");
            printHtml(getWord(kWordNotDebitable));
            outWrite("</td>\n</tr>\n");
        }
    });
    // A list cut short would be saved back in another order: it says so.
    if (read.failed()) printHtml(getWord(kWordFailed));
}

void SetFirm::printTimeTypeLanguages() {
    Sql where;
    if (timeType.TimeTypeID >= 0) where = sqlf("TimeTypeID = ?", timeType.TimeTypeID);
    printLanguageNameRows(SqlIdent{"KX_TimeTypes"}, where, "TimeName", 28, keepInput);
}

void SetFirm::printCalculatePrice() {
    std::string text;
    if (loadTemplate(timeType.IsDebitable ? "KX_Adm_TimeTypes_edit_1.htm" : "KX_Adm_TimeTypes_edit_0.htm", text))
        fillTemplateText(text, markers());
}

// A rename or a new code never takes a code that exists, and a used unit
// keeps its code. The code is required, at most 8 characters, without blanks
// around it; every posted name is required.
bool SetFirm::saveResultUnit() {
    std::optional<std::string> old;
    const FormEntry* oldEntry = findFormEntry("OldUnit");
    if (oldEntry && !oldEntry->value.empty()) {
        old = postedUnit("OldUnit");
        if (!old) {
            errorMsg = getWord(kWordNotFound);
            return false;
        }
    }
    const bool isNew = !old;
    shownUnit = old.value_or("");
    FormCheck check;
    if (!isNew) pageStamp = readRowStamp(check);
    std::optional<std::string> code = check.text("ResultUnit", 8);
    if (code && (code->front() == ' ' || code->back() == ' ')) check.fault("ResultUnit", FieldState::Malformed);
    PostedNames names = readPostedNames(check, "ResultUnit", isNew, kWordNames);
    auto refuse = [&](unsigned word) {
        if (errorMsg.empty()) errorMsg = getWord(word);
        getFormString("ResultUnit", resultUnit, 100);
        keepInput = true;
        if (!formKept) {
            form = postedForm();
            formKept = true;
        }
        return true;
    };
    if (!check.ok()) {
        inputFaults(check, {{"ResultUnit", 54}});
        return refuse(kWordFailed);
    }
    DbTransaction tx;
    if (!tx.started()) return refuse(kWordFailed);
    bool exists = false;
    if (!isNew) {
        // A unit changed since the page read it is left as it is.
        errorMsg = claimDefinition("KX_ResultUnit", "ResultUnit", sqlf("ResultUnit = ?", *old), pageStamp);
        if (errorMsg == rowChangedText()) {
            // The form takes the unit as stored now: saving it again stores what was typed.
            tx.rollback();
            std::vector<StaleField> fields =
                staleNameFields(SqlIdent{"KX_ResultUnit"}, sqlf("ResultUnit = ?", *old), names, "ResultUnit");
            addStaleField(fields, "ResultUnit", 54, *old);
            refuseStale(loadResultUnitForm, std::move(fields));
            getFormString("ResultUnit", resultUnit, 100);
            return true;
        }
        if (!errorMsg.empty()) return refuse(kWordFailed);
        if (*code != *old) {
            int used = countResultUnitUse(*old);
            if (used != 0) return refuse(used < 0 ? kWordFailed : kWordUnitCodeInUse);
            if (!resultUnitExists(*code, exists) || exists) return refuse(exists ? kWordCodeTaken : kWordFailed);
            if (dbExec(sqlf("UPDATE KX_ResultUnit SET ResultUnit = ? WHERE ResultUnit = ?", *code, *old)).failed())
                return refuse(kWordFailed);
        }
        Sql set = postedNamesSet(names);
        if (!set.empty() && dbExec(sqlf("UPDATE KX_ResultUnit SET ? WHERE ResultUnit = ?", set, *code)).failed())
            return refuse(kWordFailed);
    } else {
        if (!resultUnitExists(*code, exists) || exists) return refuse(exists ? kWordUnitExists : kWordFailed);
        Sql columns, values;
        appendNewRowNames(names, columns, values);
        if (dbExec(sqlf("INSERT INTO KX_ResultUnit (ResultUnit?) VALUES (? ?)", columns, *code, values)).failed())
            return refuse(kWordFailed);
    }
    if (tx.commit().failed()) return refuse(kWordFailed);
    resultUnit = shownUnit = *code;
    showResultUnitForm();
    return true;
}

void SetFirm::deleteResultUnit() {
    std::optional<std::string> code = postedUnit("ResultUnit");
    if (!code) {
        errorMsg = getWord(kWordNotFound);
        return;
    }
    FormCheck check;
    RowStamp stamp = readRowStamp(check);
    if (!check.ok()) return inputFaults(check, {});
    DbTransaction tx;
    if (!tx.started()) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    // Only the unit as the page showed it is deleted.
    errorMsg = claimDefinition("KX_ResultUnit", "ResultUnit", sqlf("ResultUnit = ?", *code), stamp);
    if (!errorMsg.empty()) return;
    int used = countResultUnitUse(*code);
    if (used != 0) {
        errorMsg = getWord(used < 0 ? kWordFailed : kWordUnitInUse);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_ResultUnit WHERE ResultUnit = ?", *code)).failed() || tx.commit().failed())
        errorMsg = getWord(kWordFailed);
}

void SetFirm::showResultUnitForm() {
    if (formKept) return;
    form = StampedForm{};
    if (loadResultUnitFormOf(shownUnit, form).failed()) {
        form = StampedForm{};
        errorMsg = getWord(kWordFailed);
    }
}

DbResult loadTimeTypeForm(StampedForm& now) {
    // A new type (-1) or a key that does not read has no row to merge with.
    FormCheck key;
    std::optional<int> id = key.integer("TimeTypeID", 0, INT_MAX);
    if (!id) return DbResult(DbOutcome::NoRow);
    return loadTimeTypeFormOf(*id, now);
}

DbResult loadTimeTypeFormOf(int timeTypeId, StampedForm& now) {
    if (timeTypeId < 0) return DbResult(DbOutcome::NoRow);
    const Sql where = sqlf("TimeTypeID = ?", timeTypeId);
    DbResult stamp = loadRowStamp("KX_TimeTypes", where, now.stamp);
    if (!stamp.done()) return stamp;
    DbResult names = loadLanguageNameValues(SqlIdent{"KX_TimeTypes"}, where, "TimeName", now.base);
    if (!names.done()) return names;
    bool found = false;
    DbResult read = dbQuery(sqlf("SELECT TypeNumber, OnSalary, IsDebitable, CostPercent, CostPerHour, PricePercent, "
                                 "PricePerHour FROM KX_TimeTypes WHERE ?",
                                 where),
                            [&](const DbRow& row) {
                                if (found) return;
                                found = true;
                                now.base.push_back({"TypeNumber", std::to_string(row.integer(1))});
                                now.base.push_back({"OnSalary", row.integer(2) ? "1" : ""});
                                now.base.push_back({"IsDebitable", row.integer(3) ? "1" : ""});
                                now.base.push_back({"CostPercent", strPrintf("%.2f", row.real(4))});
                                now.base.push_back({"CostPerHour", strPrintf("%.2f", row.real(5))});
                                now.base.push_back({"PricePercent", strPrintf("%.2f", row.real(6))});
                                now.base.push_back({"PricePerHour", strPrintf("%.2f", row.real(7))});
                            });
    if (read.failed()) return read;
    now.boxes = {"OnSalary", "IsDebitable"};
    return found ? stamp : DbResult(DbOutcome::NoRow);
}

DbResult loadResultUnitForm(StampedForm& now) {
    // A save names the unit it edits by OldUnit (empty for a new one), the
    // edit page by ResultUnit.
    std::string code;
    const FormEntry* old = findFormEntry("OldUnit");
    if (old ? getFormString("OldUnit", code, 9) != FORM_OK : getFormString("ResultUnit", code, 9) != FORM_OK)
        return DbResult(DbOutcome::NoRow);
    return loadResultUnitFormOf(code, now);
}

DbResult loadResultUnitFormOf(const std::string& code, StampedForm& now) {
    if (code.empty() || code.size() > 8) return DbResult(DbOutcome::NoRow);
    const Sql where = sqlf("ResultUnit = ?", code);
    DbResult stamp = loadRowStamp("KX_ResultUnit", where, now.stamp);
    if (!stamp.done()) return stamp;
    now.base.push_back({"ResultUnit", code});
    DbResult names = loadLanguageNameValues(SqlIdent{"KX_ResultUnit"}, where, "ResultUnit", now.base);
    return names.done() ? stamp : names;
}

void SetFirm::printResultUnitList() {
    std::string search;
    getFormString("SearchText", search, 200);
    SqlIdent lang = languageColumn();
    Sql q = sqlf("SELECT ResultUnit, ? FROM KX_ResultUnit", lang);
    if (!search.empty())
        q.append(" WHERE ? OR ?", sqlContains(SqlIdent{"ResultUnit"}, search), sqlContains(lang, search));
    q.append(" ORDER BY ResultUnit");
    int line = 0;
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        std::string code = row.text(1, 8);
        outHtml(htmlf("<tr class=\"listLine?\"><td><a href=\"javscript:void(0)\" onClick=\"return editResultUnit('?')\">",
                      line++ % 2 + 1, scriptQuote(code)));
        printHtml(code);
        outWrite("</a></td>\n<td>");
        printHtml(row.text(2, 50));
        outWrite("</td></tr>\n");
    });
    if (read.failed()) printHtml(getWord(kWordFailed));
}

void SetFirm::printResultUnitLanguages() {
    Sql where;
    if (!shownUnit.empty()) where = sqlf("ResultUnit = ?", shownUnit);
    printLanguageNameRows(SqlIdent{"KX_ResultUnit"}, where, "ResultUnit", 30, keepInput);
}
