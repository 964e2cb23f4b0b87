// A client of the invoicing line protocol that posts as the invoice applet
// does: the session cookie in the form field Cookie (no cookie header),
// IsApplet 1, and grid rows whose cells each start with a filler character.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "Billing.h"
#include "TestSupport.h"

namespace kxtest {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct BillingAnswer {
    CgiResult result;
    std::string body;
    std::vector<std::string> lines;  // the body's lines without their line feeds
    bool has(const std::string& line) const;
};

// One grid row of a save: the cells in dump order (LineID to Price).
struct GridCells {
    std::string lineId, linePos, lineType, projectId, phaseId, partId, userName, vatCode, resultUnit, conto, txt,
        comments, amount, price;
};

class BillingClient {
public:
    BillingClient(const TestEnv& env, std::string cookie) : env_(env), cookie_(std::move(cookie)) {}

    // A protocol request as the applet sends it.
    BillingAnswer applet(BillingCode code, const Fields& fields = {}) const;
    // A page request as the browser sends it (cookie header, no IsApplet).
    BillingAnswer page(BillingCode code, const Fields& fields = {}) const;
    // The grid save (kCodeSaveLines) of the document, with the lines' stamp
    // and base as its edit page hands them to the script when the page
    // shows the document.
    BillingAnswer saveGrid(int number, int status, const std::vector<std::string>& rows, int listFormat = 3454) const;
    // The stamp field and its base of a form of the document's edit page
    // (HeaderStamp, PaymentStamp) as the page holds them; none when the
    // page shows no such form.
    Fields documentForm(int number, int status, const std::string& stampField) const;
    // Any request by GET, its fields (Code among them, and the applet's
    // Cookie field) in the query, as a link or a script's location sends it.
    BillingAnswer byGet(const Fields& fields, bool asApplet) const;

    // A row as the applet writes it: each cell behind the filler '_'.
    static std::string row(const GridCells& c);

private:
    // The document's edit page (the base's or the invoice's).
    std::string editPage(int number, int status) const;
    BillingAnswer send(const Fields& fields, bool asApplet, bool byGet = false) const;
    const TestEnv& env_;
    std::string cookie_;
};

}  // namespace kxtest
