// KX_Set_Firm: the company row, the number series, the accounts, the
// languages, the minute step and the folder lists.
#include <algorithm>
#include <cstdlib>

#include "Upload.h"
#include "SetFirm.h"

namespace {

// Field name, width and label word of each company column, in table order.
struct CompanyField {
    const char* name;
    int width;
    unsigned label;
    std::string CompanyData::*member;
};
const CompanyField kCompanyFields[] = {
    {"CompanyName", 75, 2, &CompanyData::CompanyName},   {"Address", 100, 3, &CompanyData::Address},
    {"ZipCode", 20, 4, &CompanyData::ZipCode},           {"City", 50, 5, &CompanyData::City},
    {"Country", 50, 6, &CompanyData::Country},           {"VisitAddress", 100, 7, &CompanyData::VisitAddress},
    {"Phone", 25, 8, &CompanyData::Phone},               {"Fax", 25, 9, &CompanyData::Fax},
    {"Email", 150, 10, &CompanyData::Email},             {"WWWAddress", 150, 11, &CompanyData::WWWAddress},
    {"PostGiro", 25, 12, &CompanyData::PostGiro},        {"BankGiro", 25, 13, &CompanyData::BankGiro},
    {"TaxNumber", 25, 14, &CompanyData::TaxNumber},
};

// The account grid: one form field per column, one value per row; the
// labels of its columns and rows.
const char* const kAccountFields[] = {"InsideSE", "InsideEU", "OutsideEU"};
const unsigned kAccountColumnWords[] = {16, 17, 18};
const unsigned kAccountRowWords[] = {19, 20, 21, 22, 23, 24, 25};
constexpr size_t kAccountRows = 7;
constexpr size_t kAccountWidth = 8;  // KX_ContoNumbers columns; the export reads them as they are

// An account number: digits only, at most the column's width. Blanks around
// it are not part of it.
FieldState parseAccount(std::string_view text, std::string& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return FieldState::Absent;
    for (char c : text)
        if (c < '0' || c > '9') return FieldState::Malformed;
    if (text.size() > kAccountWidth) return FieldState::OutOfRange;
    out.assign(text);
    return FieldState::Good;
}

// The minute steps the page offers; 1 is free input.
const std::vector<std::string_view> kMinuteSteps = {"1", "5", "6", "10", "15", "30"};

// The folder table of a list, and the label of its names.
SqlIdent folderTable(bool customerFolders) {
    return SqlIdent{customerFolders ? "KX_Customer_Folders" : "KX_Project_Folders"};
}
unsigned folderLabel(bool customerFolders) { return customerFolders ? 42 : 44; }
constexpr size_t kFolderNameWidth = 50;
constexpr size_t kProductionPathWidth = 255;

// An empty root, or an absolute path without "." or ".." components.
bool isSafeRoot(const std::string& path) {
    if (path.empty()) return true;
    if (path.front() != '/') return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool isBlankText(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

void SetFirm::loadCompany() {
    company = CompanyData{};
    bool found = false;
    DbResult read = dbQuery(
        sqlf("SELECT CompanyName, Address, ZipCode, City, Country, VisitAddress, Phone, Fax, Email, WWWAddress, "
             "PostGiro, BankGiro, TaxNumber FROM KX_CompanyInfo"),
        [&](const DbRow& row) {
            if (found) return;
            found = true;
            int column = 1;
            for (const CompanyField& f : kCompanyFields) company.*f.member = row.text(column++, f.width);
        });
    // The row is made on first sight; a failed read or insert says so.
    if (read.failed() || (!found && dbExec(sqlf("INSERT INTO KX_CompanyInfo (CompanyName) VALUES ('')")).failed()))
        errorMsg = getWord(kWordFailed);
}

// A field the page did not send keeps its value; a blank one clears it.
void SetFirm::saveCompany() {
    FormCheck check;
    FieldLabels labels;
    Sql set;
    pageStamp = readRowStamp(check);
    for (const CompanyField& f : kCompanyFields) {
        labels.emplace(f.name, f.label);
        std::optional<std::string> value = check.text(f.name, static_cast<size_t>(f.width), Need::Optional);
        if (!value) continue;
        if (!set.empty()) set.appendTrusted(", ");
        set.append("? = ?", sqlIdent(f.name), *value);
    }
    if (!check.ok()) return inputFaults(check, labels);
    if (set.empty()) return;
    // Check and write in one statement: a row changed since the page read it
    // is left as it is.
    DbResult r = dbExec(sqlf("UPDATE KX_CompanyInfo SET ? WHERE TRUE?", set, rowStampCondition(pageStamp)));
    if (r.failed()) {
        errorMsg = getWord(kWordFailed);
    } else if (r.noRow() && pageStamp) {
        loadCompany();
        std::vector<StaleField> fields;
        for (const CompanyField& f : kCompanyFields) addStaleField(fields, f.name, f.label, company.*f.member);
        refuseStale(loadBasicForm, std::move(fields));
    }
}

void SetFirm::loadNumbering() {
    numbering = Numbering{};
    bool found = false;
    DbResult read = dbQuery(
        sqlf("SELECT LastBaseNumber, BasePrefix, LastInvoiceNumber, InvoicePrefix, LastJournalNumber, JournalPrefix, "
             "PaymentTerms, DeliveryTerms, VATPercent, ShipVia, OverdueInterest FROM KX_BillingInfo"),
        [&](const DbRow& row) {
            if (found) return;
            found = true;
            Numbering& n = numbering;
            n.LastBaseNumber = row.integer(1);
            n.BasePrefix = row.text(2, 15);
            n.LastInvoiceNumber = row.integer(3);
            n.InvoicePrefix = row.text(4, 15);
            n.LastJournalNumber = row.integer(5);
            n.JournalPrefix = row.text(6, 15);
            n.PaymentTerms = row.integer(7, 30);
            n.DeliveryTerms = row.text(8, 100);
            n.VATPercent = row.real(9);
            n.ShipVia = row.text(10, 100);
            n.OverdueInterest = row.real(11);
        });
    // The row is made on first sight; a failed read or insert says so.
    if (read.failed() ||
        (!found &&
         dbExec(sqlf("INSERT INTO KX_BillingInfo (LastBaseNumber, LastInvoiceNumber) VALUES (0, 0)")).failed()))
        errorMsg = getWord(kWordFailed);
}

// The numbers entered are the numbers the next documents get: each must be
// 1 or more and above every number its series has given; each number is
// required (the page always sends them). A prefix or term the page did not
// send keeps its value.
void SetFirm::saveNumbering() {
    static const FieldLabels labels = {
        {"BasePrefix", 111},    {"BaseSuffix", 112},    {"InvoicePrefix", 113}, {"InvoiceSuffix", 114},
        {"JournalPrefix", 115}, {"JournalSuffix", 116}, {"PaymentTerms", 32},   {"DeliveryTerms", 33},
        {"VATPercent", 34},     {"ShipVia", 35},        {"OverdueInterest", 36},
    };
    FormCheck check;
    pageStamp = readRowStamp(check);
    Sql set;
    auto add = [&set](const char* column, const Sql& value) {
        if (!set.empty()) set.appendTrusted(", ");
        set.append("? = ?", sqlIdent(column), value);
    };
    for (const auto& [field, width] : {std::pair{"BasePrefix", 15}, std::pair{"InvoicePrefix", 15},
                                       std::pair{"JournalPrefix", 15}, std::pair{"DeliveryTerms", 100},
                                       std::pair{"ShipVia", 100}}) {
        std::optional<std::string> text = check.text(field, width, Need::Optional);
        if (text) add(field, sqlf("?", *text));
    }
    std::optional<int> baseNext = check.integer("BaseSuffix", 1, 999999999);
    std::optional<int> invoiceNext = check.integer("InvoiceSuffix", 1, 999999999);
    std::optional<int> journalNext = check.integer("JournalSuffix", 1, 999999999);
    std::optional<int> paymentTerms = check.integer("PaymentTerms", 0, 365);
    std::optional<double> vat = check.decimal("VATPercent", 0, 100);
    std::optional<double> interest = check.decimal("OverdueInterest", 0, 100);
    if (!check.ok()) return inputFaults(check, labels);
    if (baseNext) add("LastBaseNumber", sqlf("?", *baseNext - 1));
    if (invoiceNext) add("LastInvoiceNumber", sqlf("?", *invoiceNext - 1));
    if (journalNext) add("LastJournalNumber", sqlf("?", *journalNext - 1));
    if (paymentTerms) add("PaymentTerms", sqlf("?", *paymentTerms));
    if (vat) add("VATPercent", sqlf("?", *vat));
    if (interest) add("OverdueInterest", sqlf("?", *interest));
    if (set.empty()) return;

    DbTransaction tx;
    int baseHigh = 0, invoiceHigh = 0, journalHigh = 0;
    bool stale = false;
    if (!tx.started() || !claimRows(FirmRows::Numbering, pageStamp, stale)) {
        if (!stale) {
            errorMsg = getWord(kWordFailed);
            return;
        }
        tx.rollback();
        loadNumbering();
        const Numbering& n = numbering;
        std::vector<StaleField> fields;
        addStaleField(fields, "BasePrefix", 111, n.BasePrefix);
        addStaleField(fields, "BaseSuffix", 112, std::to_string(n.LastBaseNumber + 1));
        addStaleField(fields, "InvoicePrefix", 113, n.InvoicePrefix);
        addStaleField(fields, "InvoiceSuffix", 114, std::to_string(n.LastInvoiceNumber + 1));
        addStaleField(fields, "JournalPrefix", 115, n.JournalPrefix);
        addStaleField(fields, "JournalSuffix", 116, std::to_string(n.LastJournalNumber + 1));
        addStaleField(fields, "PaymentTerms", 32, std::to_string(n.PaymentTerms));
        addStaleField(fields, "DeliveryTerms", 33, n.DeliveryTerms);
        addStaleField(fields, "VATPercent", 34, strPrintf("%g", n.VATPercent));
        addStaleField(fields, "ShipVia", 35, n.ShipVia);
        addStaleField(fields, "OverdueInterest", 36, strPrintf("%g", n.OverdueInterest));
        return refuseStale(loadInvoicesForm, std::move(fields));
    }
    if (
        !dbQueryInt(sqlf("SELECT MAX(InvoiceBaseNumber) FROM KX_BillingBase_Header"), baseHigh).done() ||
        !dbQueryInt(sqlf("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header"), invoiceHigh).done() ||
        !dbQueryInt(sqlf("SELECT MAX(JournalNumber) FROM KX_Billing_Header"), journalHigh).done()) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    if (baseNext && *baseNext <= baseHigh) check.fault("BaseSuffix", FieldState::OutOfRange);
    if (invoiceNext && *invoiceNext <= invoiceHigh) check.fault("InvoiceSuffix", FieldState::OutOfRange);
    if (journalNext && *journalNext <= journalHigh) check.fault("JournalSuffix", FieldState::OutOfRange);
    if (!check.ok()) return inputFaults(check, labels);
    if (dbExec(sqlf("UPDATE KX_BillingInfo SET ?", set)).failed() || tx.commit().failed())
        errorMsg = getWord(kWordFailed);
}

void SetFirm::loadAccounts() {
    for (auto& row : accounts)
        for (auto& a : row) a.clear();
    int n = 0;
    DbResult read = dbQuery(sqlf("SELECT InsideSE, InsideEU, OutsideEU FROM KX_ContoNumbers ORDER BY ContoID"),
                            [&](const DbRow& row) {
                                if (n >= 7) return;
                                for (int c = 0; c < 3; ++c) accounts[n][c] = row.text(c + 1, 8);
                                ++n;
                            });
    if (read.failed()) errorMsg = getWord(kWordFailed);
}

// Row i of the grid is ContoID i + 1; a column without an i-th posted value
// keeps its account. Every posted account is a number of at most the
// column's width: a longer one is refused, never cut.
void SetFirm::saveAccounts() {
    FormCheck check;
    pageStamp = readRowStamp(check);
    Sql sets[kAccountRows];
    for (size_t c = 0; c < 3; ++c) {
        std::vector<std::string> values;
        getFormStringMultiple(kAccountFields[c], values);
        if (values.size() > kAccountRows) check.fault(getWord(kAccountColumnWords[c]), FieldState::Malformed);
        for (size_t i = 0; i < values.size() && i < kAccountRows; ++i) {
            std::string account;
            FieldState state = parseAccount(values[i], account);
            if (state != FieldState::Good) {
                // The cell's label: "Time (Domestic)".
                check.fault(getWord(kAccountRowWords[i]) + " (" + getWord(kAccountColumnWords[c]) + ")", state);
                continue;
            }
            if (!sets[i].empty()) sets[i].appendTrusted(", ");
            sets[i].append("? = ?", sqlIdent(kAccountFields[c]), account);
        }
    }
    if (!check.ok()) return inputFaults(check, {});
    DbTransaction tx;
    bool stale = false;
    bool ok = tx.started() && claimRows(FirmRows::Accounts, pageStamp, stale);
    if (stale) {
        tx.rollback();
        loadAccounts();
        std::vector<StaleField> fields;
        for (size_t c = 0; c < 3; ++c) {
            std::vector<std::string> values;
            getFormStringMultiple(kAccountFields[c], values);
            for (size_t i = 0; i < values.size() && i < kAccountRows; ++i)
                fields.push_back({getWord(kAccountRowWords[i]) + " (" + getWord(kAccountColumnWords[c]) + ")",
                                  accounts[i][c], values[i].substr(0, 50), {kAccountFields[c]}});
        }
        return refuseStale(loadAccountsForm, std::move(fields));
    }
    for (size_t i = 0; ok && i < kAccountRows; ++i)
        if (!sets[i].empty())
            ok = !dbExec(sqlf("UPDATE KX_ContoNumbers SET ? WHERE ContoID = ?", sets[i], static_cast<int>(i + 1))).failed();
    if (!ok || tx.commit().failed()) errorMsg = getWord(kWordFailed);
}

// The grid as it was posted, over the stored accounts.
void SetFirm::keepPostedAccounts() {
    for (size_t c = 0; c < 3; ++c) {
        std::vector<std::string> values;
        getFormStringMultiple(kAccountFields[c], values);
        for (size_t i = 0; i < values.size() && i < kAccountRows; ++i) accounts[i][c] = values[i].substr(0, 50);
    }
}


namespace {
std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}
}  // namespace

// The notice's lines of the language page: each language whose tick was
// changed, stored beside typed ("Active" or nothing), and the default
// language's name.
std::vector<StaleField> SetFirm::languageFields(const std::vector<std::string>& ticked,
                                                const std::optional<std::string>& newDefault) {
    std::vector<StaleField> fields;
    StaleField defaultLine{getWord(39), "", "", {"IsDefault"}};
    DbResult read = dbQuery(
        sqlf("SELECT LanguageID, ?, Is_Active, Is_Default FROM ELQ_Languages ORDER BY ?", languageColumn(),
             languageColumn()),
        [&](const DbRow& row) {
            std::string id = row.text(1, 10), name = row.text(2, 259);
            bool active = std::find(ticked.begin(), ticked.end(), id) != ticked.end();
            fields.push_back({name, row.integer(3) == 1 ? getWord(38) : "", active ? getWord(38) : "", {"IsActive"}});
            if (row.integer(4) == 1) defaultLine.stored = name;
            if (newDefault ? *newDefault == id : row.integer(4) == 1) defaultLine.typed = name;
        });
    if (read.failed()) fields.clear();
    else fields.push_back(std::move(defaultLine));
    return fields;
}

// The stored choices, or the posted ones while the page keeps a refused input.
void SetFirm::printLanguageChoices() {
    std::vector<std::string> ticked;
    std::string postedDefault;
    if (keepInput) {
        getFormStringMultiple("IsActive", ticked);
        getFormString("IsDefault", postedDefault, 11);
    }
    DbResult read = dbQuery(
        sqlf("SELECT LanguageID, ?, Is_Active, Is_Default FROM ELQ_Languages ORDER BY ?", languageColumn(),
             languageColumn()),
            [&](const DbRow& row) {
                std::string rawId = row.text(1, 10);
                bool active = row.integer(3) == 1, isDefault = row.integer(4) == 1;
                if (keepInput) {
                    active = std::find(ticked.begin(), ticked.end(), rawId) != ticked.end();
                    isDefault = rawId == postedDefault;
                }
                outHtml(htmlf("<tr><td align=\"center\"><input type=\"checkbox\" name=\"IsActive\" value=\"?\"?></td>\n"
                              "<td align=\"center\"><input type=\"radio\" name=\"IsDefault\" value=\"?\"?></td>\n<td>",
                              rawId, active ? " checked" : "", rawId, isDefault ? " checked" : ""));
                printHtml(row.text(2, 259));
                outWrite("</td></tr>\n");
            });
    // Not the whole list: the page says so where the list stands.
    if (read.failed()) printHtml(getWord(kWordFailed));
}

// A language stays active while an active user has it; the default changes
// only to a posted language. Every posted language must exist.
void SetFirm::saveLanguages() {
    FormCheck check;
    pageStamp = readRowStamp(check);
    std::optional<std::string> newDefault =
        check.keyText("IsDefault", SqlIdent{"ELQ_Languages"}, SqlIdent{"LanguageID"}, 10, Need::Optional);
    std::vector<std::string> ticked;
    getFormStringMultiple("IsActive", ticked);
    for (const std::string& id : ticked)
        if (!isKnownLanguage(id)) check.fault("IsActive", FieldState::OutOfRange);
    if (!check.ok()) return inputFaults(check, {{"IsActive", 38}, {"IsDefault", 39}});

    DbTransaction tx;
    bool stale = false;
    bool ok = tx.started() && claimRows(FirmRows::Languages, pageStamp, stale);
    if (stale) {
        tx.rollback();
        return refuseStale(loadLanguagesForm, languageFields(ticked, newDefault));
    }
    Sql set = sqlf("Is_Active = CASE WHEN EXISTS (SELECT 1 FROM vw_ELQ_KX_Users u WHERE u.Language = "
                   "ELQ_Languages.LanguageID AND u.Active_Status > 0) THEN 1 ELSE 0 END");
    if (newDefault) set.append(", Is_Default = CASE WHEN LanguageID = ? THEN 1 ELSE 0 END", *newDefault);
    ok = ok && !dbExec(sqlf("UPDATE ELQ_Languages SET ?", set)).failed();
    if (ok && !ticked.empty()) {
        Sql list;
        for (const std::string& id : ticked) {
            if (!list.empty()) list.appendTrusted(", ");
            list.append("?", id);
        }
        ok = !dbExec(sqlf("UPDATE ELQ_Languages SET Is_Active = 1 WHERE LanguageID IN (?)", list)).failed();
    }
    if (!ok || tx.commit().failed()) errorMsg = getWord(kWordFailed);
    resetLanguageCache();
}

// Only a step the page offers.
void SetFirm::saveMinuteSettings() {
    FormCheck check;
    pageStamp = readRowStamp(check);
    std::optional<std::string> step = check.choice("MinuteInterval", kMinuteSteps);
    if (!check.ok()) return inputFaults(check, {{"MinuteInterval", 40}});
    DbTransaction tx;
    bool stale = false;
    if (tx.started() && claimRows(FirmRows::Minutes, pageStamp, stale) && setSetting("MinuteInterval", *step) == 0 &&
        tx.commit().done())
        return;
    if (!stale) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    tx.rollback();
    std::vector<StaleField> fields;
    addStaleField(fields, "MinuteInterval", 40, std::to_string(getSettingInt("MinuteInterval")));
    refuseStale(loadMinutesForm, std::move(fields));
}

// The stored list, or the posted one while the page keeps a refused input.
void SetFirm::printFolders(bool customerFolders) {
    std::vector<std::string> names;
    if (keepInput) {
        std::vector<std::string> posted;
        getFormStringMultiple("FolderName", posted);
        for (const std::string& name : posted)
            if (!isBlankText(name)) names.push_back(name.substr(0, 100));
    } else {
        DbResult read = dbQuery(sqlf("SELECT FolderName FROM ? ORDER BY FolderName", folderTable(customerFolders)),
                                [&](const DbRow& row) {
                                    std::string name = row.text(1, 100);
                                    if (!customerFolders) name.erase(name.find_last_not_of(' ') + 1);
                                    names.push_back(name);
                                });
        // A list that is not whole would be saved back short: no list then.
        if (read.failed()) {
            printHtml(getWord(kWordFailed));
            return;
        }
    }
    int n = 0;
    for (const std::string& name : names) {
        if (n++ > 0) outWrite("<tr><td>&nbsp;</td>\n");
        outWrite("<td><input type=\"text\" name=\"FolderName\" value=\"");
        printHtml(name);
        outWrite("\" size=20 maxlength=50></td></tr>\n");
    }
}

// The list is replaced whole. Empty rows of the page are skipped; blanks in
// a name become underscores. A name that is longer than 50 characters, is not
// one plain folder name or comes twice refuses the whole save, and so does a
// server path that is not absolute or has parent steps. A path the page did
// not send keeps its value.
void SetFirm::saveFolders(bool customerFolders) {
    FormCheck check;
    pageStamp = readRowStamp(check);
    std::vector<std::string> posted;
    getFormStringMultiple("FolderName", posted);
    std::vector<std::string> names;
    for (const std::string& value : posted) {
        if (isBlankText(value)) continue;
        std::string name;
        FieldState state = parseText(value, kFolderNameWidth, false, name);
        std::replace(name.begin(), name.end(), ' ', '_');
        if (state == FieldState::Good && !isPlainFileName(name)) state = FieldState::Malformed;
        if (state == FieldState::Good && std::find(names.begin(), names.end(), name) != names.end())
            state = FieldState::Malformed;
        if (state != FieldState::Good) check.fault("FolderName", state);
        else names.push_back(name);
    }
    std::optional<std::string> server, user;
    if (customerFolders) {
        server = check.text("ProductionPath_Server", kProductionPathWidth, Need::Optional);
        user = check.text("ProductionPath_User", kProductionPathWidth, Need::Optional);
        if (server && !isSafeRoot(*server)) check.fault("ProductionPath_Server", FieldState::Malformed);
    }
    if (!check.ok())
        return inputFaults(check, {{"FolderName", folderLabel(customerFolders)},
                                   {"ProductionPath_Server", 45},
                                   {"ProductionPath_User", 46}});

    const FirmRows rows = customerFolders ? FirmRows::CustomerFolders : FirmRows::ProjectFolders;
    DbTransaction tx;
    bool stale = false;
    bool ok = tx.started() && claimRows(rows, pageStamp, stale);
    if (stale) {
        tx.rollback();
        std::vector<std::string> stored;
        if (dbQuery(sqlf("SELECT FolderName FROM ? ORDER BY FolderName", folderTable(customerFolders)),
                    [&](const DbRow& row) { stored.push_back(row.text(1, 100)); })
                .failed())
            stored.clear();
        std::vector<StaleField> fields;
        fields.push_back({getWord(folderLabel(customerFolders)), joinNames(stored), joinNames(names), {"FolderName"}});
        if (customerFolders) {
            std::string value;
            getSetting("ProductionPath_Server", value);
            addStaleField(fields, "ProductionPath_Server", 45, value);
            getSetting("ProductionPath_User", value);
            addStaleField(fields, "ProductionPath_User", 46, value);
        }
        return refuseStale(customerFolders ? loadCustomerFoldersForm : loadProjectFoldersForm, std::move(fields));
    }
    if (ok && server) ok = setSetting("ProductionPath_Server", *server) == 0;
    if (ok && user) ok = setSetting("ProductionPath_User", *user) == 0;
    ok = ok && !dbExec(sqlf("DELETE FROM ?", folderTable(customerFolders))).failed();
    if (ok && !names.empty()) {
        Sql rows;
        for (const std::string& name : names) {
            if (!rows.empty()) rows.appendTrusted(", ");
            rows.append("(?)", name);
        }
        ok = !dbExec(sqlf("INSERT INTO ? (FolderName) VALUES ?", folderTable(customerFolders), rows)).failed();
    }
    if (!ok || tx.commit().failed()) errorMsg = getWord(kWordFailed);
}

namespace {

// The table of a page's rows and the stamp over them.
struct PageRows {
    const char* table;
    Sql where;
    Sql of;
};

PageRows pageRows(FirmRows rows) {
    switch (rows) {
        case FirmRows::Numbering:
            return {"KX_BillingInfo", sqlf("TRUE"),
                    columnsStamp({"LastBaseNumber", "BasePrefix", "LastInvoiceNumber", "InvoicePrefix",
                                  "LastJournalNumber", "JournalPrefix", "PaymentTerms", "DeliveryTerms", "VATPercent",
                                  "ShipVia", "OverdueInterest"})};
        case FirmRows::Accounts:
            return {"KX_ContoNumbers", sqlf("TRUE"),
                    rowsStamp({"ContoID", "InsideSE", "InsideEU", "OutsideEU"}, {"ContoID"})};
        case FirmRows::Languages:
            return {"ELQ_Languages", sqlf("TRUE"),
                    rowsStamp({"LanguageID", "Is_Active", "Is_Default"}, {"LanguageID"})};
        case FirmRows::Minutes:
            return {"KX_Settings", sqlf("SettingName = 'MinuteInterval'"), rowsStamp({"SettingValue"}, {"SettingName"})};
        case FirmRows::TimeOrder:
            return {"KX_TimeTypes", sqlf("TRUE"), rowsStamp({"TimeTypeID", "OrderBy"}, {"TimeTypeID"})};
        case FirmRows::CustomerFolders:
            return {"KX_Customer_Folders", sqlf("TRUE"),
                    sqlf("md5(COALESCE(string_agg(FolderName, '/' ORDER BY FolderName), '') || '|' || "
                         "(SELECT COALESCE(string_agg(COALESCE(SettingValue, ''), '|' ORDER BY SettingName), '') "
                         "FROM KX_Settings WHERE SettingName IN ('ProductionPath_Server', 'ProductionPath_User')))")};
        case FirmRows::ProjectFolders:
            break;
    }
    return {"KX_Project_Folders", sqlf("TRUE"), rowsStamp({"FolderName"}, {"FolderName"})};
}

}  // namespace

bool SetFirm::claimRows(FirmRows rows, const RowStamp& posted, bool& stale) {
    PageRows r = pageRows(rows);
    RowClaim claim = ::claimRows(r.table, r.where, posted, r.of);
    stale = claim == RowClaim::Changed;
    if (claim == RowClaim::Claimed) return true;
    if (!stale) errorMsg = getWord(kWordFailed);
    return false;
}

// The notice stands before the page (never inside its error paragraph).
void SetFirm::refuseStale(FirmFormLoader loader, std::vector<StaleField> fields) {
    keepInput = true;
    formKept = true;
    errorMsg.clear();
    form = StampedForm{};
    if (loader(form).failed()) {
        form = StampedForm{};
        errorMsg = getWord(kWordFailed);
        return;
    }
    setPageNotice(staleNotice(StaleRow{form.stamp, "", "", std::move(fields)}));
}

void SetFirm::addStaleField(std::vector<StaleField>& fields, const char* field, unsigned label,
                            const std::string& stored) {
    if (!findFormEntry(field)) return;
    fields.push_back({getWord(label), stored, typedFormText(field, 300), {field}});
}

namespace {

// The stamp of a page's rows.
DbResult loadPageStamp(FirmRows rows, StampedForm& now) {
    PageRows r = pageRows(rows);
    return loadRowStamp(r.table, r.where, now.stamp, r.of);
}

// A setting as getSetting reads it (its first row), with the read's outcome.
DbResult readSetting(const char* name, std::string& value) {
    value.clear();
    bool first = true;
    return dbQuery(sqlf("SELECT SettingValue FROM KX_Settings WHERE SettingName = ?", name), [&](const DbRow& row) {
        if (first) value = row.text(1, 259);
        first = false;
    });
}

// Several values of one field as the base holds them.
std::string joinedValues(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += kValueSeparator;
        out += values[i];
    }
    return out;
}

// A folder list's base: its names as the page prints them.
DbResult loadFolderNames(bool customerFolders, StampedForm& now) {
    std::vector<std::string> names;
    DbResult read = dbQuery(sqlf("SELECT FolderName FROM ? ORDER BY FolderName", folderTable(customerFolders)),
                            [&](const DbRow& row) {
                                std::string name = row.text(1, 100);
                                if (!customerFolders) name.erase(name.find_last_not_of(' ') + 1);
                                names.push_back(name);
                            });
    if (read.failed()) return read;
    // The save takes a list without names as empty.
    now.base.push_back({"FolderName", joinedValues(names)});
    now.boxes.push_back("FolderName");
    return DbResult(DbOutcome::Done);
}

}  // namespace

DbResult loadBasicForm(StampedForm& now) {
    Sql columns;
    for (const CompanyField& f : kCompanyFields) columns.append(", ?", sqlIdent(f.name));
    DbResult read = dbQuery(sqlf("SELECT ?? FROM KX_CompanyInfo", xminStamp(), columns), [&](const DbRow& row) {
        if (now.stamp) return;
        now.stamp = row.text(1, 32);
        int column = 2;
        for (const CompanyField& f : kCompanyFields) now.base.push_back({f.name, row.text(column++, f.width)});
    });
    if (read.failed()) return read;
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

DbResult loadInvoicesForm(StampedForm& now) {
    DbResult read = dbQuery(
        sqlf("SELECT ?, LastBaseNumber, BasePrefix, LastInvoiceNumber, InvoicePrefix, LastJournalNumber, "
             "JournalPrefix, PaymentTerms, DeliveryTerms, VATPercent, ShipVia, OverdueInterest FROM KX_BillingInfo",
             pageRows(FirmRows::Numbering).of),
        [&](const DbRow& row) {
            if (now.stamp) return;
            now.stamp = row.text(1, 32);
            now.base = {{"BasePrefix", row.text(3, 15)},
                        {"BaseSuffix", std::to_string(row.integer(2) + 1)},
                        {"InvoicePrefix", row.text(5, 15)},
                        {"InvoiceSuffix", std::to_string(row.integer(4) + 1)},
                        {"JournalPrefix", row.text(7, 15)},
                        {"JournalSuffix", std::to_string(row.integer(6) + 1)},
                        {"PaymentTerms", std::to_string(row.integer(8, 30))},
                        {"DeliveryTerms", row.text(9, 100)},
                        {"VATPercent", strPrintf("%g", row.real(10))},
                        {"ShipVia", row.text(11, 100)},
                        {"OverdueInterest", strPrintf("%g", row.real(12))}};
        });
    if (read.failed()) return read;
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// The grid sends each column's seven cells under one name.
DbResult loadAccountsForm(StampedForm& now) {
    DbResult stamp = loadPageStamp(FirmRows::Accounts, now);
    if (!stamp.done()) return stamp;
    std::vector<std::string> columns[3];
    for (auto& c : columns) c.resize(kAccountRows);
    size_t n = 0;
    DbResult read = dbQuery(sqlf("SELECT InsideSE, InsideEU, OutsideEU FROM KX_ContoNumbers ORDER BY ContoID"),
                            [&](const DbRow& row) {
                                if (n >= kAccountRows) return;
                                for (int c = 0; c < 3; ++c) columns[c][n] = row.text(c + 1, 8);
                                ++n;
                            });
    if (read.failed()) return read;
    for (size_t c = 0; c < 3; ++c) now.base.push_back({kAccountFields[c], joinedValues(columns[c])});
    return stamp;
}

DbResult loadLanguagesForm(StampedForm& now) {
    DbResult stamp = loadPageStamp(FirmRows::Languages, now);
    if (!stamp.done()) return stamp;
    std::vector<std::string> active;
    std::string isDefault;
    DbResult read = dbQuery(sqlf("SELECT LanguageID, Is_Active, Is_Default FROM ELQ_Languages ORDER BY ?",
                                 languageColumn()),
                            [&](const DbRow& row) {
                                std::string id = row.text(1, 10);
                                if (row.integer(2) == 1) active.push_back(id);
                                if (row.integer(3) == 1) isDefault = id;
                            });
    if (read.failed()) return read;
    now.base = {{"IsActive", joinedValues(active)}, {"IsDefault", isDefault}};
    // No tick sends no IsActive: no language ticked.
    now.boxes = {"IsActive"};
    return stamp;
}

DbResult loadMinutesForm(StampedForm& now) {
    DbResult stamp = loadPageStamp(FirmRows::Minutes, now);
    if (!stamp.done()) return stamp;
    std::string value;
    DbResult read = readSetting("MinuteInterval", value);
    if (read.failed()) return read;
    value = std::to_string(std::atoi(value.c_str()));
    // The page checks no step it does not offer.
    if (std::find(kMinuteSteps.begin(), kMinuteSteps.end(), value) == kMinuteSteps.end()) value.clear();
    now.base = {{"MinuteInterval", value}};
    return stamp;
}

DbResult loadTimeOrderForm(StampedForm& now) {
    DbResult stamp = loadPageStamp(FirmRows::TimeOrder, now);
    if (!stamp.done()) return stamp;
    DbResult read = dbQuery(sqlf("SELECT TimeTypeID, OrderBy FROM KX_TimeTypes ORDER BY OrderBy, TimeTypeID"),
                            [&](const DbRow& row) {
                                now.base.push_back({strPrintf("TimeTypeOrder#%d", row.integer(1)),
                                                    std::to_string(row.integer(2))});
                            });
    return read.failed() ? read : stamp;
}

DbResult loadCustomerFoldersForm(StampedForm& now) {
    DbResult stamp = loadPageStamp(FirmRows::CustomerFolders, now);
    if (!stamp.done()) return stamp;
    DbResult names = loadFolderNames(true, now);
    if (names.failed()) return names;
    for (const char* name : {"ProductionPath_Server", "ProductionPath_User"}) {
        std::string value;
        DbResult read = readSetting(name, value);
        if (read.failed()) return read;
        now.base.push_back({name, value});
    }
    return stamp;
}

DbResult loadProjectFoldersForm(StampedForm& now) {
    DbResult stamp = loadPageStamp(FirmRows::ProjectFolders, now);
    if (!stamp.done()) return stamp;
    DbResult names = loadFolderNames(false, now);
    return names.failed() ? names : stamp;
}
