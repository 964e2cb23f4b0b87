// KX_Set_Firm: the company row, the number series, the accounts, the
// languages, the minute step and the folder lists.
#include <algorithm>

#include "Upload.h"
#include "SetFirm.h"

namespace {

// Field name and width of each company column, in table order.
struct CompanyField {
    const char* name;
    int width;
    std::string CompanyData::*member;
};
const CompanyField kCompanyFields[] = {
    {"CompanyName", 75, &CompanyData::CompanyName}, {"Address", 100, &CompanyData::Address},
    {"ZipCode", 20, &CompanyData::ZipCode},         {"City", 50, &CompanyData::City},
    {"Country", 50, &CompanyData::Country},         {"VisitAddress", 100, &CompanyData::VisitAddress},
    {"Phone", 25, &CompanyData::Phone},             {"Fax", 25, &CompanyData::Fax},
    {"Email", 150, &CompanyData::Email},            {"WWWAddress", 150, &CompanyData::WWWAddress},
    {"PostGiro", 25, &CompanyData::PostGiro},       {"BankGiro", 25, &CompanyData::BankGiro},
    {"TaxNumber", 25, &CompanyData::TaxNumber},
};

const char* const kAccountFields[] = {"InsideSE", "InsideEU", "OutsideEU"};

// The folder table of a list.
SqlIdent folderTable(bool customerFolders) {
    return SqlIdent{customerFolders ? "KX_Customer_Folders" : "KX_Project_Folders"};
}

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

}  // namespace

void SetFirm::loadCompany() {
    company = CompanyData{};
    bool found = false;
    dbQuery(sqlf("SELECT CompanyName, Address, ZipCode, City, Country, VisitAddress, Phone, Fax, Email, WWWAddress, "
                 "PostGiro, BankGiro, TaxNumber FROM KX_CompanyInfo"),
            [&](const DbRow& row) {
                if (found) return;
                found = true;
                int column = 1;
                for (const CompanyField& f : kCompanyFields) company.*f.member = row.text(column++, f.width);
            });
    if (!found) dbExec(sqlf("INSERT INTO KX_CompanyInfo (CompanyName) VALUES ('')"));
}

void SetFirm::saveCompany() {
    Sql set;
    for (const CompanyField& f : kCompanyFields) {
        std::string value;
        getFormString(f.name, value, f.width + 1);
        if (!set.empty()) set.appendTrusted(", ");
        set.append("? = ?", sqlIdent(f.name), value);
    }
    if (dbExec(sqlf("UPDATE KX_CompanyInfo SET ?", set)) < 0) errorMsg = getWord(kWordFailed);
}

void SetFirm::loadNumbering() {
    numbering = Numbering{};
    bool found = false;
    dbQuery(sqlf("SELECT LastBaseNumber, BasePrefix, LastInvoiceNumber, InvoicePrefix, LastJournalNumber, "
                 "JournalPrefix, PaymentTerms, DeliveryTerms, VATPercent, ShipVia, OverdueInterest FROM KX_BillingInfo"),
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
    if (!found) dbExec(sqlf("INSERT INTO KX_BillingInfo (LastBaseNumber, LastInvoiceNumber) VALUES (0, 0)"));
}

// The numbers entered are the numbers the next documents get: each must be
// 1 or more and above every number its series has given.
void SetFirm::saveNumbering() {
    std::string basePrefix, invoicePrefix, journalPrefix, deliveryTerms, shipVia;
    int baseNext = 0, invoiceNext = 0, journalNext = 0, paymentTerms = 0;
    double vat = 0, interest = 0;
    getFormString("InvoicePrefix", invoicePrefix, 16);
    getFormInteger("InvoiceSuffix", invoiceNext, 0);
    getFormString("JournalPrefix", journalPrefix, 16);
    getFormInteger("JournalSuffix", journalNext, 0);
    getFormString("BasePrefix", basePrefix, 16);
    getFormInteger("BaseSuffix", baseNext, 0);
    getFormInteger("PaymentTerms", paymentTerms, 0);
    getFormString("DeliveryTerms", deliveryTerms, 101);
    getFormDouble("VATPercent", vat, 0);
    getFormString("ShipVia", shipVia, 101);
    getFormDouble("OverdueInterest", interest, 0);

    DbTransaction tx;
    int baseHigh = 0, invoiceHigh = 0, journalHigh = 0;
    if (!tx.started() ||
        dbQueryInt(sqlf("SELECT MAX(InvoiceBaseNumber) FROM KX_BillingBase_Header"), baseHigh) != 0 ||
        dbQueryInt(sqlf("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header"), invoiceHigh) != 0 ||
        dbQueryInt(sqlf("SELECT MAX(JournalNumber) FROM KX_Billing_Header"), journalHigh) != 0) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    if (baseNext < 1 || invoiceNext < 1 || journalNext < 1 || baseNext <= baseHigh || invoiceNext <= invoiceHigh ||
        journalNext <= journalHigh) {
        errorMsg = getWord(kWordFailed);
        return;
    }
    if (dbExec(sqlf("UPDATE KX_BillingInfo SET LastBaseNumber = ?, LastInvoiceNumber = ?, LastJournalNumber = ?, "
                    "BasePrefix = ?, InvoicePrefix = ?, JournalPrefix = ?, PaymentTerms = ?, DeliveryTerms = ?, "
                    "VATPercent = ?, ShipVia = ?, OverdueInterest = ?",
                    baseNext - 1, invoiceNext - 1, journalNext - 1, basePrefix, invoicePrefix, journalPrefix,
                    paymentTerms, deliveryTerms, vat, shipVia, interest)) < 0 ||
        tx.commit() != 0)
        errorMsg = getWord(kWordFailed);
}

void SetFirm::loadAccounts() {
    for (auto& row : accounts)
        for (auto& a : row) a.clear();
    int n = 0;
    dbQuery(sqlf("SELECT InsideSE, InsideEU, OutsideEU FROM KX_ContoNumbers ORDER BY ContoID"), [&](const DbRow& row) {
        if (n >= 7) return;
        for (int c = 0; c < 3; ++c) accounts[n][c] = row.text(c + 1, 8);
        ++n;
    });
}

// Row i of the grid is ContoID i + 1; a column without an i-th posted value
// keeps its account.
void SetFirm::saveAccounts() {
    std::vector<std::string> values[3];
    for (int c = 0; c < 3; ++c) getFormStringMultiple(kAccountFields[c], values[c]);
    for (int i = 0; i < 7; ++i) {
        Sql set;
        for (int c = 0; c < 3; ++c) {
            if (static_cast<size_t>(i) >= values[c].size()) continue;
            std::string account = values[c][static_cast<size_t>(i)].substr(0, 8);
            if (!set.empty()) set.appendTrusted(", ");
            set.append("? = ?", sqlIdent(kAccountFields[c]), account);
        }
        if (set.empty()) continue;
        if (dbExec(sqlf("UPDATE KX_ContoNumbers SET ? WHERE ContoID = ?", set, i + 1)) < 0)
            errorMsg = getWord(kWordFailed);
    }
}

void SetFirm::printLanguageChoices() {
    dbQuery(sqlf("SELECT LanguageID, ?, Is_Active, Is_Default FROM ELQ_Languages ORDER BY ?", languageColumn(),
                 languageColumn()),
            [](const DbRow& row) {
                std::string id = htmlQuote(row.text(1, 10));
                outPrintf("<tr><td align=\"center\"><input type=\"checkbox\" name=\"IsActive\" value=\"%s\"%s></td>\n"
                          "<td align=\"center\"><input type=\"radio\" name=\"IsDefault\" value=\"%s\"%s></td>\n<td>",
                          id.c_str(), row.integer(3) == 1 ? " checked" : "", id.c_str(),
                          row.integer(4) == 1 ? " checked" : "");
                printHtml(row.text(2, 259));
                outWrite("</td></tr>\n");
            });
}

// A language stays active while an active user has it; the default changes
// only to a posted language that exists.
void SetFirm::saveLanguages() {
    std::string newDefault;
    getFormString("IsDefault", newDefault, 11);
    std::vector<std::string> ticked;
    getFormStringMultiple("IsActive", ticked);
    bool defaultKnown = isKnownLanguage(newDefault);

    DbTransaction tx;
    bool ok = tx.started();
    Sql set = sqlf("Is_Active = CASE WHEN EXISTS (SELECT 1 FROM vw_ELQ_KX_Users u WHERE u.Language = "
                   "ELQ_Languages.LanguageID AND u.Active_Status > 0) THEN 1 ELSE 0 END");
    if (defaultKnown) set.append(", Is_Default = CASE WHEN LanguageID = ? THEN 1 ELSE 0 END", newDefault);
    ok = ok && dbExec(sqlf("UPDATE ELQ_Languages SET ?", set)) >= 0;
    if (ok && !ticked.empty()) {
        Sql list;
        for (const std::string& id : ticked) {
            if (!list.empty()) list.appendTrusted(", ");
            list.append("?", id.substr(0, 10));
        }
        ok = dbExec(sqlf("UPDATE ELQ_Languages SET Is_Active = 1 WHERE LanguageID IN (?)", list)) >= 0;
    }
    if (!ok || tx.commit() != 0) errorMsg = getWord(kWordFailed);
    resetLanguageCache();
}

void SetFirm::saveMinuteSettings() {
    std::string value;
    getFormString("MinuteInterval", value, 10);
    if (setSetting("MinuteInterval", value) != 0) errorMsg = getWord(kWordFailed);
}

void SetFirm::printFolders(bool customerFolders) {
    int n = 0;
    dbQuery(sqlf("SELECT FolderName FROM ? ORDER BY FolderName", folderTable(customerFolders)), [&](const DbRow& row) {
        std::string name = row.text(1, 100);
        if (!customerFolders) name.erase(name.find_last_not_of(' ') + 1);
        if (n++ > 0) outWrite("<tr><td>&nbsp;</td>\n");
        outWrite("<td><input type=\"text\" name=\"FolderName\" value=\"");
        printHtml(name);
        outWrite("\" size=20 maxlength=50></td></tr>\n");
    });
}

// The list is replaced whole; a name that is not one plain folder name
// refuses the whole save.
void SetFirm::saveFolders(bool customerFolders) {
    std::vector<std::string> posted;
    getFormStringMultiple("FolderName", posted);
    std::vector<std::string> names;
    for (std::string name : posted) {
        if (name.empty()) continue;
        name = name.substr(0, 50);
        std::replace(name.begin(), name.end(), ' ', '_');
        if (!isPlainFileName(name)) {
            errorMsg = getWord(kWordFailed);
            return;
        }
        names.push_back(name);
    }
    std::string server, user;
    if (customerFolders) {
        getFormString("ProductionPath_Server", server, 256);
        getFormString("ProductionPath_User", user, 256);
        if (!isSafeRoot(server)) {
            errorMsg = getWord(kWordFailed);
            return;
        }
    }
    DbTransaction tx;
    bool ok = tx.started();
    if (ok && customerFolders)
        ok = setSetting("ProductionPath_Server", server) == 0 && setSetting("ProductionPath_User", user) == 0;
    ok = ok && dbExec(sqlf("DELETE FROM ?", folderTable(customerFolders))) >= 0;
    if (ok && !names.empty()) {
        Sql rows;
        for (const std::string& name : names) {
            if (!rows.empty()) rows.appendTrusted(", ");
            rows.append("(?)", name);
        }
        ok = dbExec(sqlf("INSERT INTO ? (FolderName) VALUES ?", folderTable(customerFolders), rows)) >= 0;
    }
    if (!ok || tx.commit() != 0) errorMsg = getWord(kWordFailed);
}
