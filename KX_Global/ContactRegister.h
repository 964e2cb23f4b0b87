// A register of owners (customers, suppliers) with their contact persons: the
// search, the card, the contact cards, the spreadsheet export, the saves and
// deletes and the request's dispatch. A program describes its register in one
// ContactRegister and adds its owner's columns through a RegisterRequest.
#pragma once
#include <string>
#include <vector>

#include "Program.h"
#include "Template.h"

class Sql;

struct RegisterContact {
    std::string FName, LName, Title, Address, Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber, Email;
};

struct RegisterColumn {
    const char* name;
    int width;
};

// A table whose rows keep an owner from being deleted, and the word that
// says so.
struct RegisterReference {
    const char* table;
    unsigned word;
};

struct ContactRegister {
    const char* program;       // the link target, without ".exe"
    const char* table;         // the owners
    const char* key;           // their key column, also the request field
    const char* alias;         // the owners' alias in joins
    RegisterColumn name;       // the column searched and ordered by
    const char* contactTable;  // the contact persons, keyed by key and ContactID
    bool positiveKeysOnly;     // only owners whose key is above 0 are read

    // Actions that name the owner.
    const char *getAction, *saveAction, *deleteAction;
    // Templates.
    const char *searchPage, *resultsPage, *resultRow, *card, *adminCard, *contactCard, *adminContactCard,
        *exportPage;
    // Markers: the owner's key, the key and name in a result row, the "new"
    // and "delete" buttons, and the script the delete button calls.
    const char *keyMarker, *rowKeyMarker, *rowNameMarker, *newMarker, *deleteMarker, *deleteScript;
    unsigned newWord, addContactWord, deleteContactWord;

    // Error lines printed when a read fails.
    const char *searchError, *contactLinksError, *contactError, *exportError;

    // The export: heading words, the owner's columns after its key, and the
    // first of the twelve words heading its contacts.
    std::vector<unsigned> exportWords;
    std::vector<RegisterColumn> exportColumns;
    unsigned contactHeadingWord;

    // Deleting: rows that keep an owner (the first found names the reason),
    // and tables whose rows go with a deleted contact.
    std::vector<RegisterReference> references;
    std::vector<const char*> contactDependents;
};

// The state of one request. The program adds its owner's fields and how they
// are read, saved and printed.
class RegisterRequest {
public:
    explicit RegisterRequest(const ContactRegister& description) : reg(description) {}
    virtual ~RegisterRequest() = default;
    RegisterRequest(const RegisterRequest&) = delete;
    RegisterRequest& operator=(const RegisterRequest&) = delete;

    const ContactRegister& reg;
    std::string action, searchVar;
    int ownerId = 0, contactId = 0;
    RegisterContact contact;
    std::string message;  // ErrorMsg, printed quoted

    // Form fields and settings beyond the common ones.
    virtual void readRequest() {}
    // The owner's card.
    virtual void loadOwner() = 0;
    // What a contact card shows of its owner.
    virtual void loadContactOwner() = 0;
    // 0 saved; 1 the key read failed; 2 the insert failed; 3 the update failed.
    virtual int storeOwner() = 0;
    // The owner's markers of the card.
    virtual void addMarkers(MarkerTable& markers) = 0;
};

// The register's requests: the search, the cards and the export read; the
// saves and deletes of owners and contacts write.
RequestKinds contactRegisterRequests(const ContactRegister& reg);
// Reads the request's fields and answers the action; returns 0.
int runContactRegister(RegisterRequest& req);

// Saves the owner in one transaction: a new one first takes its key and its
// row; update (made once the key is known) sets its columns. On failure
// everything is rolled back, onFailure runs and a new owner's key is 0 again.
// Results as RegisterRequest::storeOwner.
int storeRegisterOwner(RegisterRequest& req, const std::function<Sql()>& update,
                       const std::function<void()>& onFailure = {});

void loadRegisterContact(RegisterRequest& req);
// 0 saved; 1 the key read failed; 2 the insert failed; 3 the update failed
// (or the owner or contact does not exist).
int storeRegisterContact(RegisterRequest& req);
// 0 deleted; 1 refused or failed (the message says which).
int removeRegisterOwner(RegisterRequest& req);
int removeRegisterContact(RegisterRequest& req);
// False when the export file could not be opened.
bool exportRegister(RegisterRequest& req);
void printRegisterPage(RegisterRequest& req, const std::string& fileName);

// Printers of the owner's markers.
MarkerPrinter htmlMarker(const std::string& text);
MarkerPrinter numberMarker(const int& n);
// The word (quoted) put into format's one %s.
MarkerPrinter wordButton(const char* format, unsigned word);
