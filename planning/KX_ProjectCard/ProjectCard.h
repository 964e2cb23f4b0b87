// KX_ProjectCard: the project head form, its save, the project type page and
// the price pages. The request's state is shared by the files of the program.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"

struct CardState {
    int ProjectID = -1;       // the project; 0 or less for a new one, -1 after a failed creation
    bool started = false;     // the request's fields are read
    FormCheck pageCheck;      // the page's fields that did not read (they keep their defaults)
    bool saveChecked = false; // a save has answered the faults of its own fields
    bool pageDone = false;    // the project type page is the answer
    int reloadUpper = 0;      // printed back; 1 on the head of a project just made or copied:
                              // the page shows the project in the navigation frames
    bool autoTitle = false;   // the setting AutoTitle_on is "1"
    Html errorHtml;           // ErrorMsg: a word, or a message whose outside texts are quoted
    Html staleHtml;           // StaleNotice: a stale save's refusal, after the error paragraph
    bool keepInput = false;   // a refused save: the form shows what was posted
    StampedForm form;         // the stamp and base the page's form carries: the head's (as posted,
                              // with keepInput), on a price page the prices'
    bool stalePrices = false; // the prices changed since the price page was loaded
    bool staleHead = false;   // the head changed since the page was loaded: typed beside stored
    bool headDeleted = false; // the project of a head save is gone
    ProjectInfo project;      // the project shown (or the blank record)
    std::string minStartDate, minEndDate;  // the phases' date range
    std::string typeName, typeDescription; // the project type page
    int priceType = 0;        // the price page's model
    std::string priceName;    // the price page's name of the model
};

CardState& card();

// The steps of the program's requests (see KX_ProjectCard.cpp): the head
// save, the project type page, the head page, the price page and the price
// save with its page, and the answer to a refused request.
int saveHead();
int showProjectType();
int showHeadPage();
int showPrices();
int saveAndShowPrices();
// The field of a price row's price: the phase's (part 0) or the part's.
std::string rowPriceField(int phaseId, int partId);
// The price posted for a price row, or none when the form held no such row.
std::optional<std::string> typedRowPrice(int phaseId, int partId);
int printRefusedCard();
int printRefusedHeadSave();
int printRefusedPrices();

// The page's fields (ProjectID, Error, ReloadUpper), read once.
void startCardRequest();
// True, with the request answered 400, when a page field other than those
// the step's save answers itself (saveFields) does not read.
bool badPageRequest(const std::vector<std::string_view>& saveFields);

// Fills one of the program's templates with every marker of the program.
void fillCardTemplate(const std::string& fileName);

// Saves the posted head. 0 done; -1 the project was not created (errorHtml
// holds the reason); 1 to 12 the step that failed (see HeadSave.cpp).
int saveProjectHead();
// The head's stamp: a digest of the columns the head form shows, so that
// plan, price and state saves of other pages do not refuse a head save.
Sql headStampOf();
// The head form of the posted project as it is stored now (its loader).
DbResult loadHeadForm(StampedForm& now);
// The head form of a project as it is stored now.
[[nodiscard]] DbResult headForm(int projectId, StampedForm& now);
// The stamp of a project's prices: a digest of the contract price, its
// payments, the hourly price and those of every phase and part (with lock,
// the project's row is taken for the rest of the transaction).
[[nodiscard]] DbResult pricesStamp(int projectId, bool lock, RowStamp& stamp);
// The price form of the posted project and model as it is stored now.
DbResult loadPricesForm(StampedForm& now);
// The stale notice of a form: for each field of now's base, its label
// beside the value stored now and the request's (typed) value.
Html staleFormNotice(const StampedForm& now, const std::vector<std::pair<std::string, std::string>>& labels);

// The price pages: savePrices stores the posted prices of the posted model
// (the project's leader or an administrator asks).
void savePrices();
// Shows the price page of the posted model; with load its prices (only the
// project's leader or an administrator gets here), else empty.
void showPricePage(bool load);
