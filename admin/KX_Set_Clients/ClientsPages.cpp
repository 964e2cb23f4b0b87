// Pages of the customer register: the card's own columns and markers; the
// search, contacts and export are the shared register's.
#include "Clients.h"

namespace {

void printViewRow(unsigned word, const std::string& value) {
    outWrite("<tr><td class=\"viewLabel\">" + getWord(word) + "</td>\n<td class=\"viewText\">" + htmlQuote(value) +
             "&nbsp;</td></tr>\n");
}

void printNameAndPath(const Customer& c) {
    outWrite("<tr><td class=\"viewLabel\">" + getWord(kWordName) +
             "</td>\n<td><input type=\"text\" size=10 name=\"Name\" value=\"" + htmlQuote(c.Name) + "\" maxlength=4" +
             (c.Name.size() >= 4 ? " disabled" : "") + ">\n<font class=\"boldRed\">*</font></td></tr>\n");
    outWrite("<tr><td class=\"viewLabel\">" + getWord(kWordPath) +
             "</td>\n<td><input type=\"text\" size=20 name=\"Path\" value=\"" + htmlQuote(c.Path) +
             "\" maxlength=255>\n<font class=\"boldRed\">*</font><input type=\"hidden\" name=\"OldPath\" value=\"" +
             htmlQuote(c.Path) + "\"></td></tr>\n");
}

}  // namespace

void ClientsRequest::loadOwner() {
    Customer& c = customer;
    c = Customer();
    c.CustomerID = ownerId;
    int r = dbQuery(sqlf("SELECT Company, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, "
                         "Cellphonenumber, Name, WWWAddress, Department, CountryGroup, Title, Path FROM KX_Customers "
                         "WHERE CustomerID = ?",
                         ownerId),
                    [&](const DbRow& row) {
                        c.Company = row.text(1, 75);
                        c.Address = row.text(2, 100);
                        c.VisitAddress = row.text(3, 100);
                        c.City = row.text(4, 50);
                        c.Zipcode = row.text(5, 20);
                        c.Country = row.text(6, 50);
                        c.Phonenumber = row.text(7, 25);
                        c.Fax = row.text(8, 25);
                        c.Cellphonenumber = row.text(9, 25);
                        c.Name = row.text(10, 75);
                        c.WWWAddress = row.text(11, 150);
                        c.Department = row.text(12, 100);
                        c.CountryGroup = row.integer(13);
                        c.Title = row.text(14, 50);
                        c.Path = row.text(15, 254);
                    });
    if (r != 0) outWrite("ERROR to select Customer information.");
}

void ClientsRequest::addMarkers(MarkerTable& markers) {
    const Customer& c = customer;
    auto ifPopup = [this](const char* text) {
        return [this, text](std::string_view) {
            if (fromProject != 0) outWrite(text);
        };
    };
    markers.insert(markers.end(), {
        {"CountryGroup", [&c](std::string_view) { printCountryGroupOptions(c.CountryGroup, 0); }},
        {"Company", htmlMarker(c.Company)},
        {"Title", htmlMarker(c.Title)},
        {"Address", htmlMarker(c.Address)},
        {"VisitAddress", htmlMarker(c.VisitAddress)},
        {"City", htmlMarker(c.City)},
        {"Zipcode", htmlMarker(c.Zipcode)},
        {"Country", htmlMarker(c.Country)},
        {"Phonenumber", htmlMarker(c.Phonenumber)},
        {"Fax", htmlMarker(c.Fax)},
        {"Cellphonenumber", htmlMarker(c.Cellphonenumber)},
        {"WWWAddress", htmlMarker(c.WWWAddress)},
        {"Department", htmlMarker(c.Department)},
        {"NameAndPath",
         [this](std::string_view) {
             if (autoTitle) printNameAndPath(customer);
         }},
        {"Name",
         [this](std::string_view) {
             if (autoTitle) printViewRow(kWordName, customer.Name);
         }},
        {"Path",
         [this](std::string_view) {
             if (autoTitle) printViewRow(kWordPath, customer.Path);
         }},
        {"FromProject", numberMarker(fromProject)},
        {"COMMENT1", ifPopup("<!--")},
        {"COMMENT2", ifPopup("-->")},
        {"CloseButton",
         [this](std::string_view a) {
             if (fromProject != 0)
                 wordButton("<input type=\"button\" value=\"%s\" onClick=\"window.close()\">", 40003)(a);
         }},
    });
}
