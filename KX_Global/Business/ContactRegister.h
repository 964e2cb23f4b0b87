// A register of owners (customers, suppliers) with their contact persons: the
// search, the card, the contact cards, the spreadsheet export, the saves and
// deletes and the request's dispatch. A program describes its register in one
// ContactRegister and adds its owner's columns through a RegisterRequest.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Actions.h"
#include "Db.h"
#include "FormFaults.h"
#include "Html.h"
#include "RowStamp.h"
#include "Template.h"

class Sql;

// A text column of an owner or contact card: its form field, its column,
// the column's width, the word labelling it on the card, whether the card
// must have it (more than blanks) and whether it may hold line breaks.
struct RegisterText {
    const char* field;
    const char* column;
    size_t width;
    unsigned label;
    bool required = false;
    bool multiLine = false;
};

// A card's texts by form field.
using RegisterTexts = std::map<std::string, std::string, std::less<>>;

// The contact cards' texts; both registers label them with the same words.
extern const std::vector<RegisterText> kRegisterContactTexts;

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
    // Refusals of a second owner, or a second contact of one owner, with the
    // same name.
    unsigned duplicateWord, duplicateContactWord;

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
    RegisterTexts contact;
    std::string message;  // ErrorMsg, printed quoted
    // The stamp a save was posted with; a card that shows a save again for
    // a fault of a field carries the posted stamp and base, any other card
    // those of the row it shows.
    RowStamp postedStamp;
    bool showPostedStamp = false;
    // The save was refused because its row changed since the card was read,
    // or because it was deleted meanwhile.
    bool stale = false;
    bool deleted = false;
    // The owner card's form as it is stored now (a fresh request of the
    // program's type reads it); set by RegisterProgram.
    DbResult (*ownerForm)(int ownerId, StampedForm& now) = nullptr;

    // Form fields and settings beyond the common ones; a page parameter is
    // read through check.
    virtual void readRequest(FormCheck& check) { (void)check; }
    // The owner's card; the failure is printed.
    void loadOwner();
    // Reads the owner's card (every text "" when there is no row).
    [[nodiscard]] virtual DbResult loadOwnerCard() = 0;
    // What a contact card shows of its owner.
    virtual void loadContactOwner() = 0;
    // Reads every posted field of the owner's save through check, storing
    // nothing; ownerId is 0 for a new owner.
    virtual void readOwner(FormCheck& check) = 0;
    // The labels of the owner's fields in fault texts.
    virtual const FieldLabels& ownerLabels() const = 0;
    // Puts what the user typed over the loaded card (a refused save).
    virtual void keepTypedOwner() = 0;
    // The card's values by form field as it shows them, only those its
    // form sends (the card form's base, and the stale refusal's stored/typed
    // table, labelled by ownerLabels).
    virtual RegisterTexts shownOwner() = 0;
    // Stores what readOwner read. Results as storeRegisterOwner.
    virtual int storeOwner() = 0;
    // The owner's markers of the card.
    virtual void addMarkers(MarkerTable& markers) = 0;
};

// The register's requests.
enum class RegisterAction { SearchPage, Results, Owner, Contact, Export, SaveOwner, DeleteOwner, SaveContact,
                            DeleteContact };

// Reads the request's fields and answers the action; returns 0.
int serveRegister(RegisterRequest& req, RegisterAction action);
// The answer to a refused or unknown request: a save or delete that the
// user's rights alone refuse shows the read-only card with the refusal, any
// other the refusal page.
int refuseRegister(RegisterRequest& req, const ActionTable& table);

// The owner card's form of the owner id as stored now, read through req (a
// request of the program's type that shows nothing): its stamp and the
// values its form sends. NoRow for no such owner (id below 1 included).
[[nodiscard]] DbResult loadRegisterOwnerForm(RegisterRequest& req, int id, StampedForm& now);
// The owner card's form of the owner the request names.
[[nodiscard]] DbResult loadRequestedOwnerForm(RegisterRequest& req, StampedForm& now);
// The contact card's form of the request's owner and contact.
[[nodiscard]] DbResult loadRequestedContactForm(const ContactRegister& reg, StampedForm& now);

// A register program served from its table: everybody searches and reads
// the cards and the export; leaders save and delete owners and contacts.
// Req is the program's RegisterRequest.
template <class Req>
struct RegisterProgram {
    template <RegisterAction A>
    static int serve() {
        Req req;
        req.ownerForm = ownerFormOf;
        return serveRegister(req, A);
    }
    static int refuse() {
        Req req;
        req.ownerForm = ownerFormOf;
        return refuseRegister(req, actions());
    }
    // The forms' loaders.
    static DbResult ownerFormOf(int id, StampedForm& now) {
        Req fresh;
        return loadRegisterOwnerForm(fresh, id, now);
    }
    static DbResult ownerForm(StampedForm& now) {
        Req fresh;
        return loadRequestedOwnerForm(fresh, now);
    }
    static DbResult contactForm(StampedForm& now) {
        Req fresh;
        return loadRequestedContactForm(fresh.reg, now);
    }
    static const ActionTable& actions() {
        static const ActionTable table = [] {
            Req req;
            const ContactRegister& reg = req.reg;
            using enum RegisterAction;
            return ActionTable("Action", {
                {"", Access::Read, Who::AnyUser, serve<SearchPage>},
                {"FreeSearch", Access::Read, Who::AnyUser, serve<Results>},
                {"Lettersearch", Access::Read, Who::AnyUser, serve<Results>},
                {reg.getAction, Access::Read, Who::AnyUser, serve<Owner>},
                {"AddContact", Access::Read, Who::AnyUser, serve<Contact>},
                {"GetExcel", Access::Read, Who::AnyUser, serve<Export>},
                {reg.saveAction, Writes::stamped(kRowStampField, ownerForm), Who::Leaders, serve<SaveOwner>},
                {reg.deleteAction, Writes::noEdit("a delete by key"), Who::Leaders, serve<DeleteOwner>},
                {"SaveContact", Writes::stamped(kRowStampField, contactForm), Who::Leaders, serve<SaveContact>},
                {"DeleteContact", Writes::noEdit("a delete by key"), Who::Leaders, serve<DeleteContact>},
            }, Refusal{refuse});
        }();
        return table;
    }
    static int run(std::string_view wordKey) { return runActions(wordKey, actions()); }
};

// Results of the stores.
enum RegisterStore { kStored = 0, kKeyFailed = 1, kInsertFailed = 2, kUpdateFailed = 3, kStoreRefused = 4,
                     kStoreNotFound = 5 };

// Saves the owner in one transaction: a new one first takes its key (under
// the key's lock), is refused when another owner has its name, and gets its
// row; update (made once the key is known) gives the statement that sets its
// columns, or nullopt when the program refuses the save (message set). On
// failure everything is rolled back, onFailure runs, message says why (the
// refusal word unless set) and a new owner's key is 0 again.
int storeRegisterOwner(RegisterRequest& req, const std::string& name,
                       const std::function<std::optional<Sql>()>& update,
                       const std::function<void()>& onFailure = {});

// Reads texts' columns of the row that where selects into out ("" for NULL,
// every text "" when there is no row). Done, or Failed (logged).
[[nodiscard]] DbResult loadRegisterTexts(const char* table, const Sql& where, const std::vector<RegisterText>& texts,
                                         RegisterTexts& out);
// Reads the posted texts through check into sent: a required one must hold
// more than blanks; an optional one not sent is left out (its stored value
// stays), sent blank it is "".
void readRegisterTexts(FormCheck& check, const std::vector<RegisterText>& texts, RegisterTexts& sent);
// Puts the texts as typed (control characters left out, cut at the width)
// over shown, for a card that shows a refused save again.
void keepTypedTexts(const std::vector<RegisterText>& texts, RegisterTexts& shown);
// "column = value, ..." of the sent texts; a new row also gets "" for those
// not sent. Empty when there is nothing to set.
Sql registerTextsSet(const std::vector<RegisterText>& texts, const RegisterTexts& sent, bool creating);
// The labels of texts for fault texts.
FieldLabels registerTextLabels(const std::vector<RegisterText>& texts);

void loadRegisterContact(RegisterRequest& req);
// Results as storeRegisterOwner (not found: the owner or contact does not
// exist). sent holds the contact's posted texts.
int storeRegisterContact(RegisterRequest& req, const RegisterTexts& sent);
// 0 deleted; 1 refused or failed; 2 not found (the message says which).
int removeRegisterOwner(RegisterRequest& req);
int removeRegisterContact(RegisterRequest& req);
// False when the export file could not be written whole (the previous file
// then stays).
bool exportRegister(RegisterRequest& req);
void printRegisterPage(RegisterRequest& req, const std::string& fileName);

// Printers of the owner's markers.
MarkerPrinter htmlMarker(const std::string& text);
MarkerPrinter numberMarker(const int& n);
// The word put into format's one placeholder.
MarkerPrinter wordButton(HtmlFormat<std::string> format, unsigned word);
