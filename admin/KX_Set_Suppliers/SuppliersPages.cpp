// Pages of the supplier register: the search rows, the card, the contact
// list, the export and the one filler of every template.
#include "RegisterExport.h"
#include "Suppliers.h"

namespace {

std::string frameSetText() { return htmlQuote(scriptQuote(frameNames().FrameSet)); }

void printDelivererSearch(const SuppliersRequest& req) {
    std::string row;
    if (!loadTemplate("DelivererResults.htm", row)) return;
    Sql s = sqlf("SELECT DelivID, DelivName, Phonenumber, Fax, WWWAddress FROM KX_Deliverers WHERE DelivID > 0");
    if (!req.searchVar.empty()) s.append(" AND ?", sqlContains(dbmsName(), sqlIdent("DelivName"), req.searchVar));
    s.append(" ORDER BY DelivName");
    int line = 0;
    int r = dbQuery(s, [&](const DbRow& rowData) {
        int id = rowData.integer(1);
        std::string name = rowData.text(2, 100), phone = rowData.text(3, 25), fax = rowData.text(4, 25),
                    www = rowData.text(5, 150);
        int lineNo = line++ % 2 + 1;
        auto html = [](const std::string& t) { return [&t](std::string_view) { outWrite(htmlQuote(t)); }; };
        fillTemplateText(row, {
                                  {"DelivererID", [id](std::string_view) { outPrintf("%d", id); }},
                                  {"Deliverer", html(name)},
                                  {"Phone", html(phone)},
                                  {"Fax", html(fax)},
                                  {"WWWaddress", html(www)},
                                  {"LineNo", [lineNo](std::string_view) { outPrintf("%d", lineNo); }},
                              });
    });
    if (r != 0) outWrite("ERROR to do Deliverer search.");
}

void printDelivererContactLinks(const SuppliersRequest& req) {
    int r = dbQuery(sqlf("SELECT ContactID, FName, LName FROM KX_Deliverer_Contacts WHERE DelivID = ? AND DelivID > 0 "
                         "ORDER BY ContactID",
                         req.delivId),
                    [&](const DbRow& row) {
                        outPrintf("<a href=\"KX_Set_Suppliers.exe?DelivID=%d&amp;Action=AddContact&amp;ContactID=%d"
                                  "&amp;FrameSet=",
                                  req.delivId, row.integer(1));
                        outWrite(frameSetText() + "\">" + htmlQuote(row.text(2, 50)) + " " +
                                 htmlQuote(row.text(3, 50)) + "</a><br>");
                    });
    if (r != 0) outWrite("ERROR to select Deliverer information 03.");
}

}  // namespace

void loadDeliverer(SuppliersRequest& req) {
    Deliverer& d = req.deliverer;
    d = Deliverer();
    int r = dbQuery(sqlf("SELECT DelivName, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, "
                         "Cellphonenumber, WWWAddress, OrganisationNumber, Email, Short_DelivName, Description "
                         "FROM KX_Deliverers WHERE DelivID = ? AND DelivID > 0",
                         req.delivId),
                    [&](const DbRow& row) {
                        d.DelivName = row.text(1, 100);
                        d.Address = row.text(2, 100);
                        d.VisitAddress = row.text(3, 100);
                        d.City = row.text(4, 50);
                        d.Zipcode = row.text(5, 20);
                        d.Country = row.text(6, 50);
                        d.Phonenumber = row.text(7, 25);
                        d.Fax = row.text(8, 25);
                        d.Cellphonenumber = row.text(9, 25);
                        d.WWWAddress = row.text(10, 150);
                        d.OrganisationNumber = row.text(11, 20);
                        d.Email = row.text(12, 80);
                        d.Short_DelivName = row.text(13, 50);
                        d.Description = row.text(14, 255);
                    });
    if (r != 0) outWrite("ERROR to select Deliverer information.");
}

void loadDelivererContact(SuppliersRequest& req) {
    req.deliverer = Deliverer();
    int r = dbQuery(sqlf("SELECT DelivName FROM KX_Deliverers WHERE DelivID = ? AND DelivID > 0", req.delivId),
                    [&](const DbRow& row) { req.deliverer.DelivName = row.text(1, 100); });
    if (r != 0) outWrite("ERROR to select Deliverername");
    DelivererContact& c = req.contact;
    c = DelivererContact();
    if (req.contactId == 0) return;
    r = dbQuery(sqlf("SELECT FName, LName, Title, Address, Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber, "
                     "Email FROM KX_Deliverer_Contacts WHERE DelivID = ? AND ContactID = ? AND DelivID > 0",
                     req.delivId, req.contactId),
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
    if (r != 0) outWrite("ERROR to select Delivere contacts");
}

bool exportDeliverers(SuppliersRequest&) {
    RegisterExport file;
    if (!file.open()) return false;
    for (unsigned id = 29; id <= 38; ++id) file.word(id);
    for (unsigned id = 49; id <= 52; ++id) file.word(id);
    file.endHeading();
    const bool oracle = dialectOf(dbmsName()) == SqlDialect::Oracle;
    Sql join = oracle ? sqlf(", KX_Deliverer_Contacts con WHERE d.DelivID = con.DelivID (+) AND")
                      : sqlf(" LEFT JOIN KX_Deliverer_Contacts con ON d.DelivID = con.DelivID WHERE");
    int last = 0;
    bool first = true;
    int r = dbQuery(
        sqlf("SELECT d.DelivID, d.DelivName, d.OrganisationNumber, d.Short_DelivName, d.Address, d.VisitAddress, "
             "d.Zipcode, d.City, d.Country, d.Phonenumber, d.Fax, d.WWWAddress, d.Email, d.Description, "
             "con.ContactID, con.Title, con.FName, con.LName, con.Address, con.Zipcode, con.City, con.Country, "
             "con.Phonenumber, con.Fax, con.Cellphonenumber, con.Email FROM KX_Deliverers d? d.DelivID > 0 "
             "ORDER BY d.DelivID, con.ContactID",
             join),
        [&](const DbRow& row) {
            int id = row.integer(1);
            bool hasContact = !row.isNull(15);
            if (first || id != last) {
                static const int widths[] = {100, 20, 50, 100, 100, 20, 50, 50, 25, 25, 150, 80, 255};
                file.number(id);
                for (int c = 2; c <= 14; ++c) file.value(row.text(c, widths[c - 2]));
                file.endLine();
                if (hasContact) {
                    file.indent(1);
                    for (unsigned w = 53; w <= 64; ++w) file.word(w);
                    file.endLine();
                }
                first = false;
                last = id;
            }
            if (!hasContact) return;
            static const int contactWidths[] = {50, 50, 50, 100, 20, 50, 50, 25, 25, 25, 80};
            file.indent(2);
            for (int c = 16; c <= 26; ++c) file.value(row.text(c, contactWidths[c - 16]));
            file.endLine();
        });
    if (r != 0) outWrite("ERROR to select Deliverer information 02.");
    return true;
}

void printDelivererPage(SuppliersRequest& req, const std::string& fileName) {
    const Deliverer& d = req.deliverer;
    const DelivererContact& k = req.contact;
    const bool leader = canLeadProjects();
    auto html = [](const std::string& text) { return [&text](std::string_view) { outWrite(htmlQuote(text)); }; };
    auto number = [](const int& n) { return [&n](std::string_view) { outPrintf("%d", n); }; };
    auto button = [](const char* format, unsigned word) {
        return [format, word](std::string_view) { outWrite(strPrintf(format, htmlQuote(getWord(word)).c_str())); };
    };
    MarkerTable markers = {
        {"ErrorMsg", html(req.message)},
        {"NewDeliverer",
         [&](std::string_view a) {
             if (leader) button("<input type=\"submit\" value=\"%s\">\n", kWordNew)(a);
         }},
        {"SearchResults", [&](std::string_view) { printDelivererSearch(req); }},
        {"ContactPersons", [&](std::string_view) { printDelivererContactLinks(req); }},
        {"DelivID", number(req.delivId)},
        {"ContactID", number(req.contactId)},
        {"Company", html(d.DelivName)},
        {"Address", html(d.Address)},
        {"VisitAddress", html(d.VisitAddress)},
        {"City", html(d.City)},
        {"Zipcode", html(d.Zipcode)},
        {"Country", html(d.Country)},
        {"Phonenumber", html(d.Phonenumber)},
        {"Fax", html(d.Fax)},
        {"Cellphonenumber", html(d.Cellphonenumber)},
        {"WWWAddress", html(d.WWWAddress)},
        {"OrganisationNumber", html(d.OrganisationNumber)},
        {"Email", html(d.Email)},
        {"Short_DelivName", html(d.Short_DelivName)},
        {"Description", html(d.Description)},
        {"Name", nullptr},
        {"C_FName", html(k.FName)},
        {"C_LName", html(k.LName)},
        {"C_Title", html(k.Title)},
        {"C_Address", html(k.Address)},
        {"C_Zipcode", html(k.Zipcode)},
        {"C_City", html(k.City)},
        {"C_Country", html(k.Country)},
        {"C_Phonenumber", html(k.Phonenumber)},
        {"C_Fax", html(k.Fax)},
        {"C_Cellphonenumber", html(k.Cellphonenumber)},
        {"C_Email", html(k.Email)},
        {"ExcelLink", [](std::string_view) { outWrite(htmlQuote(exportLinkName())); }},
        {"randomValue", [](std::string_view) { printRandomText(); }},
        {"Header",
         [&](std::string_view) {
             if (req.delivId == 0)
                 outWrite("<tr><td class=\"viewHdr\" colspan=2>" + getWord(kWordNew) + "</td></tr>\n");
         }},
        {"DeleteContact",
         [&](std::string_view a) {
             if (req.contactId != 0)
                 button("<input type=\"button\" value=\"%s\" onCLick=\"deletePerson(this.form)\">", kWordDeleteContact)(a);
         }},
        {"DeleteDeliverer",
         [&](std::string_view a) {
             if (req.delivId != 0)
                 button("<input type=\"button\" value=\"%s\" onCLick=\"deleteDeliverer(this.form)\">", 40004)(a);
         }},
        {"AddContactButton",
         [&](std::string_view a) {
             if (req.delivId >= 1)
                 button("<input type=\"button\" value=\"%s\" onClick=\"addContact(this.form)\">", kWordAddContact)(a);
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(fileName, markers);
}
