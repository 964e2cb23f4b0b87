// The shared register of owners with contact persons. A new owner or contact
// takes its key and gets its columns in one transaction; a delete is decided
// in the same statement that deletes, so a reference added meanwhile is never
// orphaned.
#include "ContactRegister.h"

#include "KX_Global.h"
#include "RegisterExport.h"

namespace {

SqlIdent ident(const char* name) { return sqlIdent(name); }

// " AND key > 0" where only positive keys are read.
Sql keyFilter(const ContactRegister& reg) {
    Sql s;
    if (reg.positiveKeysOnly) s.append(" AND ? > 0", ident(reg.key));
    return s;
}

int nextKey(const char* table, const char* column, const Sql& where, int& key) {
    if (dbNextKey(sqlIdent(table), sqlIdent(column), where, key) != 0) return -1;
    if (key < 1) key = 1;
    return 0;
}

RegisterContact readContactFields() {
    RegisterContact c;
    getFormString("FName", c.FName, 51);
    getFormString("LName", c.LName, 51);
    getFormString("Title", c.Title, 51);
    getFormString("Email", c.Email, 81);
    getFormString("Address", c.Address, 101);
    getFormString("Zipcode", c.Zipcode, 21);
    getFormString("City", c.City, 51);
    getFormString("Country", c.Country, 51);
    getFormString("Phonenumber", c.Phonenumber, 26);
    getFormString("Fax", c.Fax, 26);
    getFormString("Cellphonenumber", c.Cellphonenumber, 26);
    return c;
}

std::string frameSetText() { return htmlQuote(scriptQuote(frameNames().FrameSet)); }

void printSearch(const RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    std::string row;
    if (!loadTemplate(reg.resultRow, row)) return;
    Sql s = sqlf("SELECT ?, ?, Phonenumber, Fax, WWWAddress FROM ?", ident(reg.key), ident(reg.name.name),
                 ident(reg.table));
    if (reg.positiveKeysOnly) s.append(" WHERE ? > 0", ident(reg.key));
    if (!req.searchVar.empty()) {
        Sql contains = sqlContains(dbmsName(), ident(reg.name.name), req.searchVar);
        if (reg.positiveKeysOnly) s.append(" AND ?", contains);
        else s.append(" WHERE ?", contains);
    }
    s.append(" ORDER BY ?", ident(reg.name.name));
    int line = 0;
    int r = dbQuery(s, [&](const DbRow& rowData) {
        int id = rowData.integer(1);
        std::string name = rowData.text(2, reg.name.width), phone = rowData.text(3, 25), fax = rowData.text(4, 25),
                    www = rowData.text(5, 150);
        int lineNo = line++ % 2 + 1;
        fillTemplateText(row, {
                                  {reg.rowKeyMarker, [id](std::string_view) { outPrintf("%d", id); }},
                                  {reg.rowNameMarker, htmlMarker(name)},
                                  {"Phone", htmlMarker(phone)},
                                  {"Fax", htmlMarker(fax)},
                                  {"WWWaddress", htmlMarker(www)},
                                  {"LineNo", [lineNo](std::string_view) { outPrintf("%d", lineNo); }},
                              });
    });
    if (r != 0) outWrite(reg.searchError);
}

void printContactLinks(const RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    int r = dbQuery(sqlf("SELECT ContactID, FName, LName FROM ? WHERE ? = ?? ORDER BY ContactID",
                         ident(reg.contactTable), ident(reg.key), req.ownerId, keyFilter(reg)),
                    [&](const DbRow& row) {
                        outPrintf("<a href=\"%s.exe?%s=%d&amp;Action=AddContact&amp;ContactID=%d&amp;FrameSet=",
                                  reg.program, reg.key, req.ownerId, row.integer(1));
                        outWrite(frameSetText() + "\">" + htmlQuote(row.text(2, 50)) + " " +
                                 htmlQuote(row.text(3, 50)) + "</a><br>");
                    });
    if (r != 0) outWrite(reg.contactLinksError);
}

// A refused write changes nothing and shows the read-only card.
void refuseOwner(RegisterRequest& req) {
    req.message = getWord(kRefusalWord);
    req.loadOwner();
    printRegisterPage(req, req.reg.card);
}

void refuseContact(RegisterRequest& req) {
    req.message = getWord(kRefusalWord);
    loadRegisterContact(req);
    printRegisterPage(req, req.reg.contactCard);
}

}  // namespace

MarkerPrinter htmlMarker(const std::string& text) {
    return [&text](std::string_view) { outWrite(htmlQuote(text)); };
}

MarkerPrinter numberMarker(const int& n) {
    return [&n](std::string_view) { outPrintf("%d", n); };
}

MarkerPrinter wordButton(const char* format, unsigned word) {
    return [format, word](std::string_view) { outWrite(strPrintf(format, htmlQuote(getWord(word)).c_str())); };
}

RequestKinds contactRegisterRequests(const ContactRegister& reg) {
    return {{{"Action",
              {"", "FreeSearch", "Lettersearch", reg.getAction, "AddContact", "GetExcel"},
              {reg.saveAction, reg.deleteAction, "SaveContact", "DeleteContact"}}}};
}

int runContactRegister(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    getFormString("Action", req.action, 50);
    getFormInteger(reg.key, req.ownerId, 0);
    getFormInteger("ContactID", req.contactId, 0);
    getFormString("SearchVar", req.searchVar, 255);
    req.readRequest();
    const bool mayWrite = canLeadProjects();
    const std::string& action = req.action;

    if (action == "FreeSearch" || action == "Lettersearch") {
        printRegisterPage(req, reg.resultsPage);
    } else if (action == reg.getAction) {
        req.loadOwner();
        printRegisterPage(req, canLeadProjects() ? reg.adminCard : reg.card);
    } else if (action == reg.saveAction) {
        if (!mayWrite || req.ownerId < 0) return refuseOwner(req), 0;
        req.storeOwner();
        req.loadOwner();
        printRegisterPage(req, reg.adminCard);
    } else if (action == reg.deleteAction) {
        if (!mayWrite || req.ownerId <= 0) return refuseOwner(req), 0;
        if (removeRegisterOwner(req) == 0) {
            printRegisterPage(req, reg.resultsPage);
            return 0;
        }
        req.loadOwner();
        printRegisterPage(req, reg.adminCard);
    } else if (action == "SaveContact") {
        if (!mayWrite || req.ownerId <= 0 || req.contactId < 0) return refuseContact(req), 0;
        storeRegisterContact(req);
        loadRegisterContact(req);
        printRegisterPage(req, reg.adminContactCard);
    } else if (action == "DeleteContact") {
        if (!mayWrite || req.ownerId <= 0 || req.contactId <= 0) return refuseContact(req), 0;
        removeRegisterContact(req);
        req.contactId = 0;
        req.loadOwner();
        printRegisterPage(req, reg.adminCard);
    } else if (action == "AddContact") {
        loadRegisterContact(req);
        printRegisterPage(req, canLeadProjects() ? reg.adminContactCard : reg.contactCard);
    } else if (action == "GetExcel") {
        if (exportRegister(req)) printRegisterPage(req, reg.exportPage);
        else outWrite("ERROR to find excelpath");
    } else {
        printRegisterPage(req, reg.searchPage);
    }
    return 0;
}

int storeRegisterOwner(RegisterRequest& req, const std::function<Sql()>& update,
                       const std::function<void()>& onFailure) {
    const ContactRegister& reg = req.reg;
    const bool creating = req.ownerId == 0;
    DbTransaction tx;
    int result = tx.started() ? 0 : 1;
    if (result == 0 && creating) {
        int id = 0;
        if (nextKey(reg.table, reg.key, Sql(), id) != 0) result = 1;
        else if (dbExec(sqlf("INSERT INTO ? (?) VALUES (?)", ident(reg.table), ident(reg.key), id)) != 0) result = 2;
        else req.ownerId = id;
    }
    if (result == 0 && dbExec(update()) != 0) result = 3;
    if (result == 0 && tx.commit() != 0) result = 3;
    if (result != 0) {
        tx.rollback();
        if (onFailure) onFailure();
        req.message = getWord(kRefusalWord);
        if (creating) req.ownerId = 0;
    }
    return result;
}

void loadRegisterContact(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    req.loadContactOwner();
    RegisterContact& c = req.contact;
    c = RegisterContact();
    if (req.contactId == 0) return;
    int r = dbQuery(sqlf("SELECT FName, LName, Title, Address, Zipcode, City, Country, Phonenumber, Fax, "
                         "Cellphonenumber, Email FROM ? WHERE ? = ? AND ContactID = ??",
                         ident(reg.contactTable), ident(reg.key), req.ownerId, req.contactId, keyFilter(reg)),
                    [&](const DbRow& row) {
                        c.FName = row.text(1, 50);
                        c.LName = row.text(2, 50);
                        c.Title = row.text(3, 50);
                        c.Address = row.text(4, 100);
                        c.Zipcode = row.text(5, 20);
                        c.City = row.text(6, 50);
                        c.Country = row.text(7, 50);
                        c.Phonenumber = row.text(8, 25);
                        c.Fax = row.text(9, 25);
                        c.Cellphonenumber = row.text(10, 25);
                        c.Email = row.text(11, 80);
                    });
    if (r != 0) outWrite(reg.contactError);
}

int storeRegisterContact(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    RegisterContact c = readContactFields();
    const bool creating = req.contactId == 0;
    DbTransaction tx;
    int result = 0;
    // Only a contact of an existing owner (its row is held until the end).
    int owners = -1;
    if (!tx.started() ||
        dbQueryInt(sqlf("SELECT COUNT(*) FROM (SELECT ? FROM ? WHERE ? = ? FOR UPDATE) ?", ident(reg.key),
                        ident(reg.table), ident(reg.key), req.ownerId, ident(reg.alias)),
                   owners) != 0 ||
        owners != 1)
        result = 3;
    if (result == 0 && creating) {
        int id = 0;
        if (nextKey(reg.contactTable, "ContactID", sqlf("? = ?", ident(reg.key), req.ownerId), id) != 0) result = 1;
        else if (dbExec(sqlf("INSERT INTO ? (?, ContactID) VALUES (?, ?)", ident(reg.contactTable), ident(reg.key),
                             req.ownerId, id)) != 0)
            result = 2;
        else req.contactId = id;
    }
    if (result == 0 &&
        dbExec(sqlf("UPDATE ? SET FName = ?, LName = ?, Title = ?, Email = ?, Address = ?, Zipcode = ?, City = ?, "
                    "Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ? WHERE ? = ? AND ContactID = ?",
                    ident(reg.contactTable), c.FName, c.LName, c.Title, c.Email, c.Address, c.Zipcode, c.City,
                    c.Country, c.Phonenumber, c.Fax, c.Cellphonenumber, ident(reg.key), req.ownerId,
                    req.contactId)) != 0)
        result = 3;
    if (result == 0 && tx.commit() != 0) result = 3;
    if (result != 0) {
        tx.rollback();
        req.message = getWord(kRefusalWord);
        if (creating) req.contactId = 0;
    }
    return result;
}

int removeRegisterOwner(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    const int id = req.ownerId;
    Sql del = sqlf("DELETE FROM ? WHERE ? = ?", ident(reg.table), ident(reg.key), id);
    for (const RegisterReference& ref : reg.references)
        del.append(" AND NOT EXISTS (SELECT 1 FROM ? WHERE ? = ?)", ident(ref.table), ident(reg.key), id);
    int r = dbExec(del);
    if (r == 0) return 0;
    req.message = getWord(kRefusalWord);
    if (r == -1) return 1;
    // Not deleted: the first reference in order names the reason.
    for (const RegisterReference& ref : reg.references) {
        int n = 0;
        if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ? = ?", ident(ref.table), ident(reg.key), id), n) == 0 &&
            n > 0) {
            req.message = getWord(ref.word);
            break;
        }
    }
    return 1;
}

int removeRegisterContact(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    DbTransaction tx;
    bool ok = tx.started();
    for (const char* table : reg.contactDependents)
        ok = ok && dbExec(sqlf("DELETE FROM ? WHERE ? = ? AND ContactID = ?", ident(table), ident(reg.key),
                               req.ownerId, req.contactId)) != -1;
    ok = ok &&
         dbExec(sqlf("DELETE FROM ? WHERE ? = ? AND ContactID = ?", ident(reg.contactTable), ident(reg.key),
                     req.ownerId, req.contactId)) == 0 &&
         tx.commit() == 0;
    if (!ok) req.message = getWord(kRefusalWord);
    return ok ? 0 : 1;
}

bool exportRegister(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    RegisterExport file;
    if (!file.open()) return false;
    for (unsigned id : reg.exportWords) file.word(id);
    file.endHeading();
    const std::string key = std::string(reg.alias) + "." + reg.key;
    const bool oracle = dialectOf(dbmsName()) == SqlDialect::Oracle;
    Sql join = oracle ? sqlf(", ? con WHERE ? = con.? (+) AND", ident(reg.contactTable), sqlIdent(key),
                             ident(reg.key))
                      : sqlf(" LEFT JOIN ? con ON ? = con.? WHERE", ident(reg.contactTable), sqlIdent(key),
                             ident(reg.key));
    Sql s = sqlf("SELECT ?", sqlIdent(key));
    for (const RegisterColumn& column : reg.exportColumns)
        s.append(", ?", sqlIdent(std::string(reg.alias) + "." + column.name));
    s.append(", con.ContactID, con.Title, con.FName, con.LName, con.Address, con.Zipcode, con.City, con.Country, "
             "con.Phonenumber, con.Fax, con.Cellphonenumber, con.Email FROM ? ?? ? > 0 ORDER BY ?, con.ContactID",
             ident(reg.table), ident(reg.alias), join, sqlIdent(key), sqlIdent(key));
    const int contactColumn = static_cast<int>(reg.exportColumns.size()) + 2;
    static const int contactWidths[] = {50, 50, 50, 100, 20, 50, 50, 25, 25, 25, 80};
    int last = 0;
    bool first = true;
    int r = dbQuery(s, [&](const DbRow& row) {
        int id = row.integer(1);
        bool hasContact = !row.isNull(contactColumn);
        if (first || id != last) {
            file.number(id);
            for (size_t c = 0; c < reg.exportColumns.size(); ++c)
                file.value(row.text(static_cast<int>(c) + 2, reg.exportColumns[c].width));
            file.endLine();
            if (hasContact) {
                file.indent(1);
                for (unsigned w = reg.contactHeadingWord; w < reg.contactHeadingWord + 12; ++w) file.word(w);
                file.endLine();
            }
            first = false;
            last = id;
        }
        if (!hasContact) return;
        file.indent(2);
        for (int c = 0; c < 11; ++c) file.value(row.text(contactColumn + 1 + c, contactWidths[c]));
        file.endLine();
    });
    if (r != 0) outWrite(reg.exportError);
    return true;
}

void printRegisterPage(RegisterRequest& req, const std::string& fileName) {
    const ContactRegister& reg = req.reg;
    const RegisterContact& k = req.contact;
    MarkerTable markers = {
        {"ErrorMsg", htmlMarker(req.message)},
        {reg.newMarker,
         [&](std::string_view a) {
             if (canLeadProjects()) wordButton("<input type=\"submit\" value=\"%s\">\n", reg.newWord)(a);
         }},
        {"SearchResults", [&](std::string_view) { printSearch(req); }},
        {"ContactPersons", [&](std::string_view) { printContactLinks(req); }},
        {reg.keyMarker, numberMarker(req.ownerId)},
        {"ContactID", numberMarker(req.contactId)},
        {"C_FName", htmlMarker(k.FName)},
        {"C_LName", htmlMarker(k.LName)},
        {"C_Title", htmlMarker(k.Title)},
        {"C_Address", htmlMarker(k.Address)},
        {"C_Zipcode", htmlMarker(k.Zipcode)},
        {"C_City", htmlMarker(k.City)},
        {"C_Country", htmlMarker(k.Country)},
        {"C_Phonenumber", htmlMarker(k.Phonenumber)},
        {"C_Fax", htmlMarker(k.Fax)},
        {"C_Cellphonenumber", htmlMarker(k.Cellphonenumber)},
        {"C_Email", htmlMarker(k.Email)},
        {"ExcelLink", [](std::string_view) { outWrite(htmlQuote(exportLinkName())); }},
        {"randomValue", [](std::string_view) { printRandomText(); }},
        {"Header",
         [&](std::string_view) {
             if (req.ownerId == 0)
                 outWrite("<tr><td class=\"viewHdr\" colspan=2>" + getWord(reg.newWord) + "</td></tr>\n");
         }},
        {"DeleteContact",
         [&](std::string_view a) {
             if (req.contactId != 0)
                 wordButton("<input type=\"button\" value=\"%s\" onCLick=\"deletePerson(this.form)\">",
                            reg.deleteContactWord)(a);
         }},
        {reg.deleteMarker,
         [&](std::string_view) {
             if (req.ownerId != 0)
                 outWrite(strPrintf("<input type=\"button\" value=\"%s\" onCLick=\"%s(this.form)\">",
                                    htmlQuote(getWord(40004)).c_str(), reg.deleteScript));
         }},
        {"AddContactButton",
         [&](std::string_view a) {
             if (req.ownerId >= 1)
                 wordButton("<input type=\"button\" value=\"%s\" onClick=\"addContact(this.form)\">",
                            reg.addContactWord)(a);
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    req.addMarkers(markers);
    fillTemplate(fileName, markers);
}
