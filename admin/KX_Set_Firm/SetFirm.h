// KX_Set_Firm: the company's data and the installation's settings (number
// series, accounts, languages, minute step, folder lists) and the registers
// of time types and result units. One request object holds what the pages
// print.
#pragma once
#include <string>
#include <vector>

#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "RowStamp.h"

// Words of the program.
inline constexpr unsigned kWordUnitInUse = 51;       // delete refused: the unit is used
inline constexpr unsigned kWordUnitExists = 52;      // a new unit with a code that exists
inline constexpr unsigned kWordCodeTaken = 53;       // a rename to a code that exists
inline constexpr unsigned kWordUnitCodeInUse = 56;   // a rename of a used unit
inline constexpr unsigned kWordNewTimeType = 60;     // the name of a new time type
inline constexpr unsigned kWordFailed = 61;          // a statement failed or a value was refused
inline constexpr unsigned kWordTimeTypeInUse = 74;   // delete refused: the type has time rows
inline constexpr unsigned kWordNotDebitable = 80;    // list text of a non-debitable type
inline constexpr unsigned kWordUnitHeader = 48;      // heading of an existing unit
inline constexpr unsigned kWordNewUnitHeader = 43;   // heading of a new unit
inline constexpr unsigned kWordNames = 70;           // label of the name fields
inline constexpr unsigned kWordTimeTypeExists = 110; // another time type has the name

struct CompanyData {
    std::string CompanyName, Address, ZipCode, City, Country, VisitAddress, Phone, Fax, Email, WWWAddress,
        PostGiro, BankGiro, TaxNumber;
};

struct Numbering {
    int LastBaseNumber = 0, LastInvoiceNumber = 0, LastJournalNumber = 0, PaymentTerms = 30;
    std::string BasePrefix, InvoicePrefix, JournalPrefix, DeliveryTerms, ShipVia;
    double VATPercent = 0, OverdueInterest = 0;
};

// The rows of a settings page that its save writes: the page carries one
// stamp over them.
enum class FirmRows { Numbering, Accounts, Languages, Minutes, TimeOrder, CustomerFolders, ProjectFolders };

// The forms' loaders (Writes::stamped): the stamp of what a form edits and
// the values it shows, as its page prints them. The edit pages of a time
// type and a result unit name their row; their loaders read it from the
// request (a save's TimeTypeID, OldUnit).
using FirmFormLoader = DbResult (*)(StampedForm& now);
DbResult loadBasicForm(StampedForm& now);
DbResult loadInvoicesForm(StampedForm& now);
DbResult loadAccountsForm(StampedForm& now);
DbResult loadLanguagesForm(StampedForm& now);
DbResult loadMinutesForm(StampedForm& now);
DbResult loadTimeOrderForm(StampedForm& now);
DbResult loadCustomerFoldersForm(StampedForm& now);
DbResult loadProjectFoldersForm(StampedForm& now);
DbResult loadTimeTypeForm(StampedForm& now);
DbResult loadTimeTypeFormOf(int timeTypeId, StampedForm& now);
DbResult loadResultUnitForm(StampedForm& now);
DbResult loadResultUnitFormOf(const std::string& code, StampedForm& now);

class SetFirm {
public:
    // The request's fields beyond Action.
    // False when a page parameter does not read; keyByWrite leaves the time
    // type's key to the write.
    bool readRequest(bool keyByWrite);
    void printPage(const char* page);

    // Company pages (Company.cpp).
    void loadCompany();
    void saveCompany();
    void loadNumbering();
    void saveNumbering();
    void loadAccounts();
    void saveAccounts();
    void saveLanguages();
    void saveMinuteSettings();
    void saveFolders(bool customerFolders);
    void keepPostedAccounts();
    void printLanguageChoices();
    static std::vector<StaleField> languageFields(const std::vector<std::string>& ticked,
                                                  const std::optional<std::string>& newDefault);
    void printFolders(bool customerFolders);

    // The page's form as loaded now, unless the page keeps a refused save's
    // form; a failed read shows the failure and no form stamp.
    void showForm(FirmFormLoader loader);
    // Inside the save's transaction, before its writes: true when the rows
    // still hold the posted stamp; else false with stale set (the rows
    // changed) or the error word.
    bool claimRows(FirmRows rows, const RowStamp& posted, bool& stale);
    // The refusal of a stale save: the page keeps the typed values, shows
    // fields beside them and carries the form as loaded now.
    void refuseStale(FirmFormLoader loader, std::vector<StaleField> fields);
    // A field of the notice: the posted value of field beside stored; none
    // when the page did not send it.
    static void addStaleField(std::vector<StaleField>& fields, const char* field, unsigned label,
                              const std::string& stored);

    // Time types and result units (TimeTypes.cpp).
    void newTimeType();
    void loadTimeType();
    void timeTypeFromForm();
    bool saveTimeType();  // false: no such type, nothing to edit
    void keepTimeTypePage(bool isNew);
    void deleteTimeType();
    void saveTimeOrder();
    bool saveResultUnit();  // false: no such unit, nothing to edit
    void deleteResultUnit();
    void showResultUnitForm();
    void printTimeTypeList();
    void printTimeTypeLanguages();
    void printCalculatePrice();
    void printResultUnitList();
    void printResultUnitLanguages();

private:
    MarkerTable markers();
    // A marker that prints the posted value of field while the page keeps a
    // refused input, else what stored prints.
    MarkerPrinter kept(const char* field, MarkerPrinter stored);
    void inputFaults(const FormCheck& check, const FieldLabels& labels);

public:
    std::string errorMsg;
    bool keepInput = false;  // a write was refused: the page shows what was posted
    RowStamp pageStamp;      // the stamp a save was posted with
    StampedForm form;        // the stamp and base the page's form carries
    bool formKept = false;   // form is a refused save's: showForm leaves it
    std::string anchor;
    CompanyData company;
    Numbering numbering;
    std::string accounts[7][3];
    int minuteInterval = 0;
    std::string orderError;  // printed where the time type list stands

    TimeType timeType;
    std::string resultUnit, oldUnit;
    std::string shownUnit;  // the stored code of the unit on the page ("" a new one)
    bool fixSortOrder = false;
};
