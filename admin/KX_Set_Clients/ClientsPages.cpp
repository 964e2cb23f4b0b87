// Pages of the customer register: the card's own columns and markers; the
// search, contacts and export are the shared register's.
#include "Clients.h"

namespace {

void printViewRow(unsigned word, const std::string& value) {
    outHtml(htmlf("<tr><td class=\"viewLabel\">?</td>\n<td class=\"viewText\">?&nbsp;</td></tr>\n",
                  trustedHtml(getWord(word)), value));
}

// The Name is fixed (disabled, so not sent) once a stored one has four
// characters.
void printNameAndPath(Customer& c) {
    // Words print as they are.
    outHtml(htmlf("<tr><td class=\"viewLabel\">?</td>\n<td><input type=\"text\" size=10 name=\"Name\" value=\"?\" "
                  "maxlength=4?>\n<font class=\"boldRed\">*</font></td></tr>\n",
                  trustedHtml(getWord(kWordName)), c.text["Name"], c.storedName.size() >= 4 ? " disabled" : ""));
    outHtml(htmlf("<tr><td class=\"viewLabel\">?</td>\n<td><input type=\"text\" size=20 name=\"Path\" value=\"?\" "
                  "maxlength=254>\n<font class=\"boldRed\">*</font><input type=\"hidden\" name=\"OldPath\" "
                  "value=\"?\"></td></tr>\n",
                  trustedHtml(getWord(kWordPath)), c.text["Path"], c.storedPath));
}

}  // namespace

DbResult ClientsRequest::loadOwnerCard() {
    Customer& c = customer;
    c = Customer();
    Sql where = sqlf("CustomerID = ?", ownerId);
    const bool read = loadRegisterTexts("KX_Customers", where, kCustomerTexts, c.text).done() &&
                      loadRegisterTexts("KX_Customers", where, kCustomerTitleTexts, c.text).done() &&
                      dbQuery(sqlf("SELECT CountryGroup FROM KX_Customers WHERE ?", where),
                              [&](const DbRow& row) { c.CountryGroup = row.integer(1); })
                          .done();
    c.storedName = c.text["Name"];
    c.storedPath = c.text["Path"];
    return read ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::Failed);
}

void ClientsRequest::addMarkers(MarkerTable& markers) {
    Customer& c = customer;
    auto ifPopup = [this](Html text) {
        return [this, text](std::string_view) {
            if (fromProject != 0) outHtml(text);
        };
    };
    for (const RegisterText& t : kCustomerTexts) markers.push_back({t.field, htmlMarker(c.text[t.field])});
    markers.insert(markers.end(), {
        {"CountryGroup", [&c](std::string_view) { printCountryGroupOptions(c.CountryGroup, 0); }},
        {"NameAndPath",
         [this](std::string_view) {
             if (autoTitle) printNameAndPath(customer);
         }},
        {"Name",
         [this](std::string_view) {
             if (autoTitle) printViewRow(kWordName, customer.text["Name"]);
         }},
        {"Path",
         [this](std::string_view) {
             if (autoTitle) printViewRow(kWordPath, customer.text["Path"]);
         }},
        {"FromProject", numberMarker(fromProject)},
        {"COMMENT1", ifPopup(htmlf("<!--"))},
        {"COMMENT2", ifPopup(htmlf("-->"))},
        {"CloseButton",
         [this](std::string_view a) {
             if (fromProject != 0)
                 wordButton("<input type=\"button\" value=\"?\" onClick=\"window.close()\">", 40003)(a);
         }},
    });
}
