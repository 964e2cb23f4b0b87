// KX_Set_Firm: the time types and the result units. Neither is deleted, nor
// a result unit renamed, while other rows use it; a use that cannot be
// counted counts as a use.
#include "SetFirm.h"

namespace {

// Rows that carry the result unit: invoice and invoice-base lines, projects
// and users. -1 when the count failed.
int countResultUnitUse(const std::string& code) {
    int count = 0;
    if (dbQueryInt(sqlf("SELECT (SELECT COUNT(*) FROM KX_Billing_Line WHERE ResultUnit = ?) + "
                        "(SELECT COUNT(*) FROM KX_BillingBase_Line WHERE ResultUnit = ?) + "
                        "(SELECT COUNT(*) FROM KX_Project WHERE ResultUnit = ?) + "
                        "(SELECT COUNT(*) FROM KX_Users WHERE ResultUnit = ?)",
                        code, code, code, code),
                   count) != 0)
        return -1;
    return count;
}

bool resultUnitExists(const std::string& code, bool& exists) {
    int n = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_ResultUnit WHERE ResultUnit = ?", code), n) != 0) return false;
    exists = n > 0;
    return true;
}

// Every language column of a table with the same value.
Sql everyLanguage(const std::string& value, bool columns) {
    Sql out;
    for (const LanguageRecord& l : getLanguages("", false, false)) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        if (columns) out.append(", ?", sqlIdent(l.LanguageID));
        else out.append(", ?", value);
    }
    return out;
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
    std::vector<TimeType> list = loadTimeTypes(id, -1, -1);
    if (!list.empty()) timeType = list.front();
    timeType.TimeTypeID = id;
}

void SetFirm::timeTypeFromForm() {
    int id = timeType.TimeTypeID;
    timeType = TimeType{};
    timeType.TimeTypeID = id;
    getFormInteger("TypeNumber", timeType.TypeNumber, 0);
    getFormInteger("IsDebitable", timeType.IsDebitable, 0);
    getFormInteger("OnSalary", timeType.OnSalary, 0);
    getFormDouble("CostPercent", timeType.CostPercent, 0);
    getFormDouble("CostPerHour", timeType.CostPerHour, 0);
    getFormDouble("PricePercent", timeType.PricePercent, 0);
    getFormDouble("PricePerHour", timeType.PricePerHour, 0);
}

// A new type's key, row, names and figures are written together or not at all.
void SetFirm::saveTimeType() {
    timeTypeFromForm();
    const bool isNew = timeType.TimeTypeID < 0;
    auto fail = [&] {
        errorMsg = getWord(kWordFailed);
        if (isNew) timeType.TimeTypeID = -1;
    };
    DbTransaction tx;
    if (!tx.started()) return fail();
    if (isNew) {
        int id = 0, order = 0;
        std::string name;
        getFormString("TimeName#" + languageColumn().text, name, 51);
        if (dbNextKey(SqlIdent{"KX_TimeTypes"}, SqlIdent{"TimeTypeID"}, Sql{}, id) != 0 ||
            dbNextKey(SqlIdent{"KX_TimeTypes"}, SqlIdent{"OrderBy"}, Sql{}, order) != 0 ||
            dbExec(sqlf("INSERT INTO KX_TimeTypes (TimeTypeID, OrderBy?) VALUES (?, ? ?)", everyLanguage(name, true),
                        id, order, everyLanguage(name, false))) < 0)
            return fail();
        timeType.TimeTypeID = id;
    }
    if (dbExec(sqlf("UPDATE KX_TimeTypes SET TypeNumber = ?, CostPercent = ?, CostPerHour = ?, PricePercent = ?, "
                    "PricePerHour = ?, IsDebitable = ?, OnSalary = ? WHERE TimeTypeID = ?",
                    timeType.TypeNumber, timeType.CostPercent, timeType.CostPerHour, timeType.PricePercent,
                    timeType.PricePerHour, timeType.IsDebitable, timeType.OnSalary, timeType.TimeTypeID)) < 0)
        return fail();
    Sql names = postedLanguageNames("TimeName", 50);
    if (!names.empty() &&
        dbExec(sqlf("UPDATE KX_TimeTypes SET ? WHERE TimeTypeID = ?", names, timeType.TimeTypeID)) < 0)
        return fail();
    if (tx.commit() != 0) return fail();
    getFormString("TimeName#" + languageColumn().text, timeType.name, 51);
}

// Type 0 stays: the database check gives it to rows without a type.
void SetFirm::deleteTimeType() {
    int id = timeType.TimeTypeID;
    if (id == 0) {
        errorMsg = getWord(kWordTimeTypeInUse);
        return;
    }
    DbTransaction tx;
    int used = 0;
    if (!tx.started() || dbQueryInt(sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE TimeTypeID = ?", id), used) != 0) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    if (used > 0) {
        errorMsg = getWord(kWordTimeTypeInUse);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_TimeTypes WHERE TimeTypeID = ?", id)) < 0 || tx.commit() != 0)
        errorMsg = getWord(kWordFailed);
}

void SetFirm::saveTimeOrder() {
    Sql rows;
    for (const TimeType& t : loadTimeTypes(-1, -1, -1)) {
        int order = 0;
        if (getFormInteger(strPrintf("TimeTypeOrder#%d", t.TimeTypeID), order, 0) != FORM_OK) continue;
        if (!rows.empty()) rows.appendTrusted(", ");
        rows.append("(?, ?)", t.TimeTypeID, order);
    }
    if (rows.empty()) return;
    if (dbExec(sqlf("UPDATE KX_TimeTypes t SET OrderBy = v.n FROM (VALUES ?) AS v (id, n) WHERE t.TimeTypeID = v.id",
                    rows)) < 0)
        orderError = "ERROR in function saveTimeOrder()";
}

void SetFirm::printTimeTypeList() {
    outWrite(orderError);
    std::string search;
    getFormString("SearchText", search, 50);
    SqlIdent lang = languageColumn();
    Sql q = sqlf("SELECT TimeTypeID, TypeNumber, ?, PricePercent, PricePerHour, IsDebitable, OrderBy FROM KX_TimeTypes",
                 lang);
    if (!search.empty()) q.append(" WHERE ?", sqlContains(dbmsName(), lang, search));
    q.append(" ORDER BY OrderBy, TimeTypeID");
    int line = 0;
    dbQuery(q, [&](const DbRow& row) {
        int id = row.integer(1);
        outPrintf("<tr class=\"listLine%d\">\n", line++ % 2 + 1);
        outPrintf("<td align=\"center\"><input type=\"text\" class=\"bold\" Name=\"TimeTypeOrder#%d\" size=\"1\"  "
                  "maxlength=\"3\" value=\"%d\" onKeyPress=\"evalNumeric(this,event)\" "
                  "onchange=\"setTimeTypeOrder(this)\"> </td> \n",
                  id, row.integer(7));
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
}

void SetFirm::printTimeTypeLanguages() {
    Sql where;
    if (timeType.TimeTypeID >= 0) where = sqlf("TimeTypeID = ?", timeType.TimeTypeID);
    printLanguageNameRows(SqlIdent{"KX_TimeTypes"}, where, "TimeName", 28);
}

void SetFirm::printCalculatePrice() {
    std::string text;
    if (loadTemplate(timeType.IsDebitable ? "KX_Adm_TimeTypes_edit_1.htm" : "KX_Adm_TimeTypes_edit_0.htm", text))
        fillTemplateText(text, markers());
}

// A rename or a new code never takes a code that exists, and a used unit
// keeps its code.
void SetFirm::saveResultUnit() {
    DbTransaction tx;
    if (!tx.started()) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    bool exists = false;
    if (!oldUnit.empty()) {
        if (resultUnit != oldUnit) {
            int used = countResultUnitUse(oldUnit);
            if (used != 0) {
                errorMsg = getWord(used < 0 ? kWordFailed : kWordUnitCodeInUse);
                resultUnit = oldUnit;
                return;
            }
            if (!resultUnitExists(resultUnit, exists) || exists) {
                errorMsg = getWord(exists ? kWordCodeTaken : kWordFailed);
                resultUnit = oldUnit;
                return;
            }
            if (dbExec(sqlf("UPDATE KX_ResultUnit SET ResultUnit = ? WHERE ResultUnit = ?", resultUnit, oldUnit)) < 0) {
                errorMsg = getWord(kWordFailed);
                resultUnit = oldUnit;
                return;
            }
        }
    } else {
        if (!resultUnitExists(resultUnit, exists) || exists) {
            errorMsg = getWord(exists ? kWordUnitExists : kWordFailed);
            resultUnit.clear();
            return;
        }
        std::string name;
        getFormString("ResultUnit#" + languageColumn().text, name, 51);
        if (dbExec(sqlf("INSERT INTO KX_ResultUnit (ResultUnit?) VALUES (? ?)", everyLanguage(name, true), resultUnit,
                        everyLanguage(name, false))) < 0) {
            errorMsg = getWord(kWordFailed);
            resultUnit.clear();
            return;
        }
    }
    Sql names = postedLanguageNames("ResultUnit", 50);
    if ((!names.empty() && dbExec(sqlf("UPDATE KX_ResultUnit SET ? WHERE ResultUnit = ?", names, resultUnit)) < 0) ||
        tx.commit() != 0) {
        errorMsg = getWord(kWordFailed);
        resultUnit = oldUnit;
    }
}

void SetFirm::deleteResultUnit() {
    DbTransaction tx;
    int used = tx.started() ? countResultUnitUse(resultUnit) : -1;
    if (used != 0) {
        errorMsg = getWord(used < 0 ? kWordFailed : kWordUnitInUse);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_ResultUnit WHERE ResultUnit = ?", resultUnit)) < 0 || tx.commit() != 0)
        errorMsg = getWord(kWordFailed);
}

void SetFirm::printResultUnitList() {
    std::string search;
    getFormString("SearchText", search, 200);
    SqlIdent lang = languageColumn();
    Sql q = sqlf("SELECT ResultUnit, ? FROM KX_ResultUnit", lang);
    if (!search.empty())
        q.append(" WHERE ? OR ?", sqlContains(dbmsName(), SqlIdent{"ResultUnit"}, search),
                 sqlContains(dbmsName(), lang, search));
    q.append(" ORDER BY ResultUnit");
    int line = 0;
    dbQuery(q, [&](const DbRow& row) {
        std::string code = row.text(1, 8);
        outPrintf("<tr class=\"listLine%d\"><td><a href=\"javscript:void(0)\" onClick=\"return editResultUnit('",
                  line++ % 2 + 1);
        outWrite(htmlQuote(scriptQuote(code)));
        outWrite("')\">");
        printHtml(code);
        outWrite("</a></td>\n<td>");
        printHtml(row.text(2, 50));
        outWrite("</td></tr>\n");
    });
}

void SetFirm::printResultUnitLanguages() {
    Sql where;
    if (!resultUnit.empty()) where = sqlf("ResultUnit = ?", resultUnit);
    printLanguageNameRows(SqlIdent{"KX_ResultUnit"}, where, "ResultUnit", 30);
}
