// The shared register of owners with contact persons. A save reads every
// field first and stores nothing on a fault; a new owner or contact takes its
// key, is checked against a second one of the same name and gets its columns
// in one transaction; a delete is decided in the same statement that deletes,
// so a reference added meanwhile is never orphaned.
#include "ContactRegister.h"

#include <climits>

#include "KX_Global.h"
#include "RegisterExport.h"
#include "ReportFile.h"

const std::vector<RegisterText> kRegisterContactTexts = {
    {"FName", "FName", 50, 28},           {"LName", "LName", 50, 39},
    {"Title", "Title", 50, 17},           {"Email", "Email", 80, 27},
    {"Address", "Address", 100, 19},      {"Zipcode", "Zipcode", 20, 21},
    {"City", "City", 50, 23},             {"Country", "Country", 50, 24},
    {"Phonenumber", "Phonenumber", 25, 5}, {"Fax", "Fax", 25, 6},
    {"Cellphonenumber", "Cellphonenumber", 25, 25},
};

namespace {

SqlIdent ident(const char* name) { return sqlIdent(name); }

// " AND key > 0" where only positive keys are read.
Sql keyFilter(const ContactRegister& reg) {
    Sql s;
    if (reg.positiveKeysOnly) s.append(" AND ? > 0", ident(reg.key));
    return s;
}

int nextKey(const char* table, const char* column, const Sql& where, int& key) {
    if (!dbNextKey(sqlIdent(table), sqlIdent(column), where, key).done()) return -1;
    if (key < 1) key = 1;
    return 0;
}


void printSearch(const RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    std::string row;
    if (!loadTemplate(reg.resultRow, row)) return;
    Sql s = sqlf("SELECT ?, ?, Phonenumber, Fax, WWWAddress FROM ?", ident(reg.key), ident(reg.name.name),
                 ident(reg.table));
    if (reg.positiveKeysOnly) s.append(" WHERE ? > 0", ident(reg.key));
    if (!req.searchVar.empty()) {
        Sql contains = sqlContains(ident(reg.name.name), req.searchVar);
        if (reg.positiveKeysOnly) s.append(" AND ?", contains);
        else s.append(" WHERE ?", contains);
    }
    s.append(" ORDER BY ?", ident(reg.name.name));
    int line = 0;
    DbResult r = dbQuery(s, [&](const DbRow& rowData) {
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
    if (!r.done()) printFailure();
}

void printContactLinks(const RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    DbResult r = dbQuery(sqlf("SELECT ContactID, FName, LName FROM ? WHERE ? = ?? ORDER BY ContactID",
                         ident(reg.contactTable), ident(reg.key), req.ownerId, keyFilter(reg)),
                    [&](const DbRow& row) {
                        outHtml(htmlf("<a href=\"?.exe??"  // a literal '?', apart from the next '?' ("??=" is a trigraph)
                                      "?=?&amp;Action=AddContact&amp;ContactID=?&amp;FrameSet=?\">"
                                      "? ?</a><br>",
                                      reg.program, reg.key, req.ownerId, row.integer(1),
                                      scriptQuote(frameNames().FrameSet), row.text(2, 50), row.text(3, 50)));
                    });
    if (!r.done()) printFailure();
}

// A refused write changes nothing and shows the read-only card.
void refuseOwner(RegisterRequest& req, const std::string& why) {
    req.message = why;
    req.loadOwner();
    printRegisterPage(req, req.reg.card);
}

void refuseContact(RegisterRequest& req, const std::string& why) {
    req.message = why;
    loadRegisterContact(req);
    printRegisterPage(req, req.reg.contactCard);
}

bool rowExists(const Sql& query) {
    bool found = false;
    return dbQuery(query, [&](const DbRow&) { found = true; }).done() && found;
}

bool ownerExists(const ContactRegister& reg, int id) {
    return rowExists(sqlf("SELECT 1 FROM ? WHERE ? = ??", ident(reg.table), ident(reg.key), id, keyFilter(reg)));
}

bool contactExists(const ContactRegister& reg, int ownerId, int contactId) {
    return rowExists(sqlf("SELECT 1 FROM ? WHERE ? = ? AND ContactID = ?", ident(reg.contactTable), ident(reg.key),
                          ownerId, contactId));
}

DbResult loadContactForm(const ContactRegister& reg, int ownerId, int contactId, StampedForm& now) {
    now = StampedForm{};
    if (ownerId < 1 || contactId < 1) return DbOutcome::NoRow;
    const Sql where = sqlf("? = ? AND ContactID = ?", ident(reg.key), ownerId, contactId);
    // The stamp before the values: a change between the two reads makes
    // the base newer than the stamp, so its save merges.
    DbResult r = loadRowStamp(reg.contactTable, where, now.stamp);
    if (!r.done()) return r;
    RegisterTexts texts;
    if (loadRegisterTexts(reg.contactTable, where, kRegisterContactTexts, texts).failed()) return DbOutcome::Failed;
    for (const auto& [field, value] : texts) now.base.push_back({field, value});
    return DbOutcome::Done;
}

// A stale refusal: the notice sets what is stored beside what was typed
// (only the fields both changed), and the card carries the row's current
// form (printRegisterPage reads it), so that saving the card as it stands
// stores what its user changed. A row deleted meanwhile has no current
// stamp: the notice says so and the card offers the typed values as a new
// row. False when the row could not be read (answered).
bool noteStale(RegisterRequest& req, const StampedForm& now, const RegisterTexts& stored, const RegisterTexts& typed,
               const FieldLabels& labels) {
    StaleRow row;
    if (!req.deleted) {
        row.current = now.stamp;
        for (const auto& [field, word] : labels) {
            auto s = stored.find(field);
            auto t = typed.find(field);
            if (s != stored.end() && t != typed.end())
                row.fields.push_back({getWord(word), s->second, t->second, {field}});
        }
    }
    req.message.clear();
    req.showPostedStamp = false;
    setPageNotice(staleNotice(row));
    return true;
}

// The owner's card again with what the user typed.
void showTypedOwner(RegisterRequest& req) {
    req.showPostedStamp = true;
    StampedForm now;
    if (req.stale && !req.deleted && req.ownerForm(req.ownerId, now).failed()) return printRefusalDocument();
    // A deleted owner's card is a new one holding what was typed.
    if (req.deleted) req.ownerId = 0;
    else req.loadOwner();
    RegisterTexts stored = req.shownOwner();
    req.keepTypedOwner();
    if (req.stale || req.deleted) noteStale(req, now, stored, req.shownOwner(), req.ownerLabels());
    printRegisterPage(req, req.reg.adminCard);
}

void showTypedContact(RegisterRequest& req) {
    req.showPostedStamp = true;
    StampedForm now;
    if (req.stale && !req.deleted && loadContactForm(req.reg, req.ownerId, req.contactId, now).failed())
        return printRefusalDocument();
    if (req.deleted) req.contactId = 0;
    loadRegisterContact(req);
    RegisterTexts stored = req.contact;
    keepTypedTexts(kRegisterContactTexts, req.contact);
    if (req.stale || req.deleted) {
        static const FieldLabels labels = registerTextLabels(kRegisterContactTexts);
        noteStale(req, now, stored, req.contact, labels);
    }
    printRegisterPage(req, req.reg.adminContactCard);
}

// The owner's key, from lowest (0: a new owner) up. False when refused
// (answered).
bool readOwnerKey(RegisterRequest& req, int lowest) {
    FormCheck check;
    std::optional<int> id = check.integer(req.reg.key, lowest, INT_MAX);
    if (!id) {
        req.ownerId = 0;
        refuseOwner(req, formFaultText(check, kRefusalWord));
        return false;
    }
    req.ownerId = *id;
    return true;
}

void saveOwner(RegisterRequest& req) {
    if (!readOwnerKey(req, 0)) return;
    FormCheck check;
    req.postedStamp = readRowStamp(check);
    if (req.ownerId != 0 && !ownerExists(req.reg, req.ownerId)) {
        req.deleted = true;
        return showTypedOwner(req);
    }
    req.readOwner(check);
    if (!check.ok()) {
        req.message = formFaultText(check, kRefusalWord, req.ownerLabels());
        return showTypedOwner(req);
    }
    if (req.storeOwner() != kStored) return showTypedOwner(req);
    req.loadOwner();
    printRegisterPage(req, req.reg.adminCard);
}

void deleteOwner(RegisterRequest& req) {
    if (!readOwnerKey(req, 1)) return;
    int r = removeRegisterOwner(req);
    if (r == 1) {
        req.loadOwner();
        printRegisterPage(req, req.reg.adminCard);
    } else {
        // Deleted, or gone already: back to the list.
        printRegisterPage(req, req.reg.resultsPage);
    }
}

// The contact's keys: an existing owner and 0 (new) or one of its contacts.
// False when refused (answered).
bool readContactKeys(RegisterRequest& req, bool creatingAllowed) {
    FormCheck check;
    std::optional<int> owner = check.integer(req.reg.key, 1, INT_MAX);
    std::optional<int> contact = check.integer("ContactID", creatingAllowed ? 0 : 1, INT_MAX);
    if (!check.ok()) {
        req.ownerId = req.contactId = 0;
        refuseContact(req, formFaultText(check, kRefusalWord));
        return false;
    }
    req.ownerId = *owner;
    req.contactId = *contact;
    return true;
}

void saveContact(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    if (!readContactKeys(req, true)) return;
    FormCheck check;
    req.postedStamp = readRowStamp(check);
    if (!ownerExists(reg, req.ownerId)) {
        req.message = failureText(kWordNotFound);
        return showTypedContact(req);
    }
    if (req.contactId != 0 && !contactExists(reg, req.ownerId, req.contactId)) {
        req.deleted = true;
        return showTypedContact(req);
    }
    RegisterTexts sent;
    readRegisterTexts(check, kRegisterContactTexts, sent);
    // A contact has a first or a last name (the link to the card shows them).
    RegisterTexts stored;
    if (req.contactId != 0 &&
        loadRegisterTexts(reg.contactTable, sqlf("? = ? AND ContactID = ?", ident(reg.key), req.ownerId, req.contactId),
                          kRegisterContactTexts, stored)
            .failed()) {
        req.message = failureText(kRefusalWord);
        return showTypedContact(req);
    }
    auto blank = [&](const char* field) {
        auto s = sent.find(field);
        const std::string& v = s != sent.end() ? s->second : stored[field];
        return v.find_first_not_of(" \t") == std::string::npos;
    };
    if (check.ok() && blank("FName") && blank("LName")) {
        check.fault("FName", FieldState::Absent);
        check.fault("LName", FieldState::Absent);
    }
    if (!check.ok()) {
        req.message = formFaultText(check, kRefusalWord, registerTextLabels(kRegisterContactTexts));
        return showTypedContact(req);
    }
    int r = storeRegisterContact(req, sent);
    if (r != kStored) return showTypedContact(req);
    loadRegisterContact(req);
    printRegisterPage(req, reg.adminContactCard);
}

void deleteContact(RegisterRequest& req) {
    if (!readContactKeys(req, false)) return;
    removeRegisterContact(req);
    req.contactId = 0;
    req.loadOwner();
    printRegisterPage(req, req.reg.adminCard);
}

}  // namespace

void RegisterRequest::loadOwner() {
    if (loadOwnerCard().failed()) printFailure();
}

DbResult loadRegisterOwnerForm(RegisterRequest& req, int id, StampedForm& now) {
    const ContactRegister& reg = req.reg;
    now = StampedForm{};
    if (id < 1) return DbOutcome::NoRow;
    FormCheck settings;
    req.readRequest(settings);
    // The stamp before the values (see loadContactForm).
    DbResult r = loadRowStamp(reg.table, sqlf("? = ??", ident(reg.key), id, keyFilter(reg)), now.stamp);
    if (!r.done()) return r;
    req.ownerId = id;
    if (req.loadOwnerCard().failed()) return DbOutcome::Failed;
    for (const auto& [field, value] : req.shownOwner()) now.base.push_back({field, value});
    return DbOutcome::Done;
}

DbResult loadRequestedOwnerForm(RegisterRequest& req, StampedForm& now) {
    FormCheck check;
    std::optional<int> id = check.integer(req.reg.key, 1, INT_MAX);
    if (!id) return DbOutcome::NoRow;
    return loadRegisterOwnerForm(req, *id, now);
}

DbResult loadRequestedContactForm(const ContactRegister& reg, StampedForm& now) {
    FormCheck check;
    std::optional<int> owner = check.integer(reg.key, 1, INT_MAX);
    std::optional<int> contact = check.integer("ContactID", 1, INT_MAX);
    if (!owner || !contact) return DbOutcome::NoRow;
    return loadContactForm(reg, *owner, *contact, now);
}

MarkerPrinter htmlMarker(const std::string& text) {
    return [&text](std::string_view) { printHtml(text); };
}

MarkerPrinter numberMarker(const int& n) {
    return [&n](std::string_view) { outPrintf("%d", n); };
}

MarkerPrinter wordButton(HtmlFormat<std::string> format, unsigned word) {
    return [format, word](std::string_view) { outHtml(htmlf(format, getWord(word))); };
}

namespace {

// The request's fields; false when a page parameter does not read. A write
// reads the owner's and contact's keys itself and answers their faults on
// its own page.
bool readRegisterRequest(RegisterRequest& req, bool keysByWrite) {
    getFormString("Action", req.action, 50);
    getFormString("SearchVar", req.searchVar, 255);
    FormCheck check, keys;
    FormCheck& keyCheck = keysByWrite ? keys : check;
    req.ownerId = keyCheck.integer(req.reg.key, 0, INT_MAX, Need::Optional).value_or(0);
    req.contactId = keyCheck.integer("ContactID", 0, INT_MAX, Need::Optional).value_or(0);
    req.readRequest(check);
    return check.ok();
}

}  // namespace

int serveRegister(RegisterRequest& req, RegisterAction action) {
    const ContactRegister& reg = req.reg;
    const bool write = action == RegisterAction::SaveOwner || action == RegisterAction::DeleteOwner ||
                       action == RegisterAction::SaveContact || action == RegisterAction::DeleteContact;
    if (!readRegisterRequest(req, write)) return answerBadRequest();
    switch (action) {
        case RegisterAction::SearchPage:
            // The pages post only with an Action: a post without one would
            // store nothing and must not look done.
            if (isPostRequest()) return answerBadRequest();
            printRegisterPage(req, reg.searchPage);
            break;
        case RegisterAction::Results: printRegisterPage(req, reg.resultsPage); break;
        case RegisterAction::Owner:
            req.loadOwner();
            printRegisterPage(req, canLeadProjects() ? reg.adminCard : reg.card);
            break;
        case RegisterAction::Contact:
            loadRegisterContact(req);
            printRegisterPage(req, canLeadProjects() ? reg.adminContactCard : reg.contactCard);
            break;
        case RegisterAction::Export:
            if (exportRegister(req)) {
                printRegisterPage(req, reg.exportPage);
            } else {
                // No link to a file that is not whole: the search page says so.
                setPageNotice(htmlf("<p class=\"error\">?</p>\n", getWord(kWordFileNotWritten)));
                printRegisterPage(req, reg.searchPage);
            }
            break;
        case RegisterAction::SaveOwner: saveOwner(req); break;
        case RegisterAction::DeleteOwner: deleteOwner(req); break;
        case RegisterAction::SaveContact: saveContact(req); break;
        case RegisterAction::DeleteContact: deleteContact(req); break;
    }
    return 0;
}

int refuseRegister(RegisterRequest& req, const ActionTable& table) {
    const ContactRegister& reg = req.reg;
    if (!refusedByRights(table)) {
        printRefusalPage();
        return 0;
    }
    // The refusal answers whatever the request was sent.
    readRegisterRequest(req, true);
    const Action* action = currentAction(table);
    if (action->value == reg.saveAction || action->value == reg.deleteAction)
        refuseOwner(req, failureText(kRefusalWord));
    else refuseContact(req, failureText(kRefusalWord));
    return 0;
}

int storeRegisterOwner(RegisterRequest& req, const std::string& name,
                       const std::function<std::optional<Sql>()>& update, const std::function<void()>& onFailure) {
    const ContactRegister& reg = req.reg;
    const bool creating = req.ownerId == 0;
    DbTransaction tx;
    int result = tx.started() ? kStored : kKeyFailed;
    if (result == kStored && creating) {
        int id = 0, same = 0;
        if (nextKey(reg.table, reg.key, Sql(), id) != 0) result = kKeyFailed;
        // Under the key's lock: a second submit finds the first one's row.
        else if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE TRIM(?) = TRIM(?)?", ident(reg.table),
                                 ident(reg.name.name), name, keyFilter(reg)),
                            same).done())
            result = kKeyFailed;
        else if (same > 0) {
            result = kStoreRefused;
            req.message = failureText(reg.duplicateWord);
        } else if (!dbExec(sqlf("INSERT INTO ? (?) VALUES (?)", ident(reg.table), ident(reg.key), id)).done())
            result = kInsertFailed;
        else req.ownerId = id;
    }
    if (result == kStored && !creating) {
        // Checks the card's stamp and holds the row: a save against a row
        // changed since the card was read stores nothing.
        RowClaim claim = claimRow(reg.table, reg.key, sqlf("? = ??", ident(reg.key), req.ownerId, keyFilter(reg)),
                                  req.postedStamp);
        if (claim == RowClaim::Changed) {
            result = kStoreRefused;
            req.stale = true;
            req.message = rowChangedText();
        } else if (claim == RowClaim::Missing) {
            result = kStoreRefused;
            req.deleted = true;
        } else if (claim == RowClaim::Failed) {
            result = kUpdateFailed;
        }
    }
    if (result == kStored) {
        std::optional<Sql> statement = update();
        if (!statement) result = kStoreRefused;
        else if (!dbExec(*statement).done()) result = kUpdateFailed;
    }
    if (result == kStored && tx.commit().failed()) result = kUpdateFailed;
    if (result != kStored) {
        tx.rollback();
        if (onFailure) onFailure();
        if (result != kStoreRefused) req.message = failureText(kRefusalWord);
        if (creating) req.ownerId = 0;
    }
    return result;
}

DbResult loadRegisterTexts(const char* table, const Sql& where, const std::vector<RegisterText>& texts,
                           RegisterTexts& out) {
    Sql columns;
    for (const RegisterText& t : texts) {
        out[t.field].clear();
        if (columns.empty()) columns.append("?", ident(t.column));
        else columns.append(", ?", ident(t.column));
    }
    return dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, ident(table), where), [&](const DbRow& row) {
        for (size_t i = 0; i < texts.size(); ++i)
            out[texts[i].field] = row.text(static_cast<int>(i) + 1, static_cast<int>(texts[i].width));
    });
}

void readRegisterTexts(FormCheck& check, const std::vector<RegisterText>& texts, RegisterTexts& sent) {
    for (const RegisterText& t : texts) {
        std::optional<std::string> v =
            check.text(t.field, t.width, t.required ? Need::Required : Need::Optional, t.multiLine);
        if (v) sent[t.field] = *v;
    }
}

void keepTypedTexts(const std::vector<RegisterText>& texts, RegisterTexts& shown) {
    for (const RegisterText& t : texts)
        if (isFormFieldSent(t.field)) shown[t.field] = typedFormText(t.field, t.width, t.multiLine);
}

Sql registerTextsSet(const std::vector<RegisterText>& texts, const RegisterTexts& sent, bool creating) {
    Sql set;
    for (const RegisterText& t : texts) {
        auto v = sent.find(t.field);
        if (v == sent.end() && !creating) continue;
        const std::string value = v == sent.end() ? std::string() : v->second;
        if (set.empty()) set.append("? = ?", ident(t.column), value);
        else set.append(", ? = ?", ident(t.column), value);
    }
    return set;
}

FieldLabels registerTextLabels(const std::vector<RegisterText>& texts) {
    FieldLabels labels;
    for (const RegisterText& t : texts) labels.emplace(t.field, t.label);
    return labels;
}

void loadRegisterContact(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    req.loadContactOwner();
    req.contact.clear();
    for (const RegisterText& t : kRegisterContactTexts) req.contact[t.field].clear();
    if (req.contactId == 0) return;
    if (loadRegisterTexts(reg.contactTable,
                          sqlf("? = ? AND ContactID = ??", ident(reg.key), req.ownerId, req.contactId, keyFilter(reg)),
                          kRegisterContactTexts, req.contact).failed())
        printFailure();
}

int storeRegisterContact(RegisterRequest& req, const RegisterTexts& sent) {
    const ContactRegister& reg = req.reg;
    const bool creating = req.contactId == 0;
    DbTransaction tx;
    int result = kStored;
    // Only a contact of an existing owner (its row is held until the end).
    int owners = -1;
    if (!tx.started() ||
        !dbQueryInt(sqlf("SELECT COUNT(*) FROM (SELECT ? FROM ? WHERE ? = ?? FOR UPDATE) ?", ident(reg.key),
                        ident(reg.table), ident(reg.key), req.ownerId, keyFilter(reg), ident(reg.alias)),
                   owners).done())
        result = kUpdateFailed;
    else if (owners != 1)
        result = kStoreNotFound;
    if (result == kStored && creating) {
        int id = 0, same = 0;
        auto name = [&](const char* field) {
            auto v = sent.find(field);
            return v == sent.end() ? std::string() : v->second;
        };
        if (nextKey(reg.contactTable, "ContactID", sqlf("? = ?", ident(reg.key), req.ownerId), id) != 0)
            result = kKeyFailed;
        // Under the key's lock: a second submit finds the first one's row.
        else if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ? = ? AND TRIM(COALESCE(FName, '')) = TRIM(?) AND "
                                 "TRIM(COALESCE(LName, '')) = TRIM(?)",
                                 ident(reg.contactTable), ident(reg.key), req.ownerId, name("FName"), name("LName")),
                            same).done())
            result = kKeyFailed;
        else if (same > 0) {
            result = kStoreRefused;
            req.message = failureText(reg.duplicateContactWord);
        } else if (!dbExec(sqlf("INSERT INTO ? (?, ContactID) VALUES (?, ?)", ident(reg.contactTable), ident(reg.key),
                               req.ownerId, id)).done())
            result = kInsertFailed;
        else req.contactId = id;
    }
    if (result == kStored && !creating) {
        RowClaim claim = claimRow(reg.contactTable, "ContactID",
                                  sqlf("? = ? AND ContactID = ?", ident(reg.key), req.ownerId, req.contactId),
                                  req.postedStamp);
        if (claim == RowClaim::Changed) {
            result = kStoreRefused;
            req.stale = true;
            req.message = rowChangedText();
        } else if (claim == RowClaim::Missing) {
            result = kStoreRefused;
            req.deleted = true;
        } else if (claim == RowClaim::Failed) {
            result = kUpdateFailed;
        }
    }
    Sql set = registerTextsSet(kRegisterContactTexts, sent, creating);
    if (result == kStored && !set.empty()) {
        DbResult r = dbExec(sqlf("UPDATE ? SET ? WHERE ? = ? AND ContactID = ?", ident(reg.contactTable), set,
                            ident(reg.key), req.ownerId, req.contactId));
        if (r.noRow()) result = kStoreNotFound;
        else if (!r.done()) result = kUpdateFailed;
    }
    if (result == kStored && tx.commit().failed()) result = kUpdateFailed;
    if (result != kStored) {
        tx.rollback();
        if (result == kStoreNotFound) req.message = failureText(kWordNotFound);
        else if (result != kStoreRefused) req.message = failureText(kRefusalWord);
        if (creating) req.contactId = 0;
    }
    return result;
}

int removeRegisterOwner(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    const int id = req.ownerId;
    Sql del = sqlf("DELETE FROM ? WHERE ? = ??", ident(reg.table), ident(reg.key), id, keyFilter(reg));
    for (const RegisterReference& ref : reg.references)
        del.append(" AND NOT EXISTS (SELECT 1 FROM ? WHERE ? = ?)", ident(ref.table), ident(reg.key), id);
    DbResult r = dbExec(del);
    if (r.done()) return 0;
    req.message = failureText(kRefusalWord);
    if (r.failed()) return 1;
    // Not deleted: the first reference in order names the reason; without
    // one the owner does not exist.
    for (const RegisterReference& ref : reg.references) {
        int n = 0;
        if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ? = ?", ident(ref.table), ident(reg.key), id), n).done())
            return 1;
        if (n > 0) {
            req.message = getWord(ref.word);
            return 1;
        }
    }
    req.message = failureText(kWordNotFound);
    return 2;
}

int removeRegisterContact(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    DbTransaction tx;
    bool ok = tx.started();
    for (const char* table : reg.contactDependents)
        ok = ok && !dbExec(sqlf("DELETE FROM ? WHERE ? = ? AND ContactID = ?", ident(table), ident(reg.key),
                               req.ownerId, req.contactId)).failed();
    DbResult r = ok ? dbExec(sqlf("DELETE FROM ? WHERE ? = ? AND ContactID = ??", ident(reg.contactTable),
                                  ident(reg.key), req.ownerId, req.contactId, keyFilter(reg)))
                    : DbResult(DbOutcome::Failed);
    if (r.done() && tx.commit().done()) return 0;
    tx.rollback();
    req.message = failureText(r.noRow() ? kWordNotFound : kRefusalWord);
    return r.noRow() ? 2 : 1;
}

bool exportRegister(RegisterRequest& req) {
    const ContactRegister& reg = req.reg;
    RegisterExport file;
    if (!file.open()) return false;
    for (unsigned id : reg.exportWords) file.word(id);
    file.endHeading();
    const std::string key = std::string(reg.alias) + "." + reg.key;
    Sql join = sqlf(" LEFT JOIN ? con ON ? = con.? WHERE", ident(reg.contactTable), sqlIdent(key), ident(reg.key));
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
    DbResult r = dbQuery(s, [&](const DbRow& row) {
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
    if (!r.done()) {
        printFailure();
        return false;  // the rows are not all there: the previous file stays
    }
    return file.finish();
}

void printRegisterPage(RegisterRequest& req, const std::string& fileName) {
    const ContactRegister& reg = req.reg;
    // The card's form: the stamp and base it was posted with (a save shown
    // again for a fault of a field), else those of its row as stored now.
    StampedForm form;
    DbResult formRead = DbOutcome::Done;
    if (req.showPostedStamp) {
        form = postedForm();
    } else if ((fileName == reg.card || fileName == reg.adminCard) && req.ownerId > 0) {
        formRead = req.ownerForm(req.ownerId, form);
    } else if ((fileName == reg.contactCard || fileName == reg.adminContactCard) && req.contactId > 0) {
        formRead = loadContactForm(reg, req.ownerId, req.contactId, form);
    }
    if (formRead.failed()) return printRefusalDocument();
    MarkerTable markers = {
        {kRowStampField, stampedFormMarker(form)},
        {"ErrorMsg", htmlMarker(req.message)},
        {reg.newMarker,
         [&](std::string_view a) {
             if (canLeadProjects()) wordButton("<input type=\"submit\" value=\"?\">\n", reg.newWord)(a);
         }},
        {"SearchResults", [&](std::string_view) { printSearch(req); }},
        {"ContactPersons", [&](std::string_view) { printContactLinks(req); }},
        {reg.keyMarker, numberMarker(req.ownerId)},
        {"ContactID", numberMarker(req.contactId)},
        {"ExcelLink", [](std::string_view) { printHtml(exportLinkName()); }},
        {"randomValue", [](std::string_view) { printRandomText(); }},
        {"Header",
         [&](std::string_view) {
             if (req.ownerId == 0)
                 outHtml(trustedHtml("<tr><td class=\"viewHdr\" colspan=2>" + getWord(reg.newWord) + "</td></tr>\n"));
         }},
        {"DeleteContact",
         [&](std::string_view a) {
             if (req.contactId != 0)
                 wordButton("<input type=\"button\" value=\"?\" onCLick=\"deletePerson(this.form)\">",
                            reg.deleteContactWord)(a);
         }},
        {reg.deleteMarker,
         [&](std::string_view) {
             if (req.ownerId != 0)
                 outHtml(htmlf("<input type=\"button\" value=\"?\" onCLick=\"?(this.form)\">", getWord(40004),
                               reg.deleteScript));
         }},
        {"AddContactButton",
         [&](std::string_view a) {
             if (req.ownerId >= 1)
                 wordButton("<input type=\"button\" value=\"?\" onClick=\"addContact(this.form)\">",
                            reg.addContactWord)(a);
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    // The contact card's texts: C_ and the field.
    for (const RegisterText& t : kRegisterContactTexts)
        markers.push_back({std::string("C_") + t.field, htmlMarker(req.contact[t.field])});
    req.addMarkers(markers);
    fillTemplate(fileName, markers);
}
