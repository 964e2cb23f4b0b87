// Pages of the customer register: the search rows, the card, the contact
// list, the export and the one filler of every template.
#include "Clients.h"
#include "RegisterExport.h"

namespace {

std::string frameSetText() { return htmlQuote(scriptQuote(frameNames().FrameSet)); }

void printCustomerSearch(const ClientsRequest& req) {
    std::string row;
    if (!loadTemplate("CustomerResults.htm", row)) return;
    Sql s = sqlf("SELECT CustomerID, Company, Phonenumber, Fax, WWWAddress FROM KX_Customers");
    if (!req.searchVar.empty()) s.append(" WHERE ?", sqlContains(dbmsName(), sqlIdent("Company"), req.searchVar));
    s.append(" ORDER BY Company");
    int line = 0;
    int r = dbQuery(s, [&](const DbRow& rowData) {
        int id = rowData.integer(1);
        std::string company = rowData.text(2, 75), phone = rowData.text(3, 25), fax = rowData.text(4, 25),
                    www = rowData.text(5, 150);
        int lineNo = line++ % 2 + 1;
        auto html = [](const std::string& t) { return [&t](std::string_view) { outWrite(htmlQuote(t)); }; };
        fillTemplateText(row, {
                                  {"CustomerID", [id](std::string_view) { outPrintf("%d", id); }},
                                  {"Company", html(company)},
                                  {"Phone", html(phone)},
                                  {"Fax", html(fax)},
                                  {"WWWaddress", html(www)},
                                  {"LineNo", [lineNo](std::string_view) { outPrintf("%d", lineNo); }},
                              });
    });
    if (r != 0) outWrite("ERROR to do customer search.");
}

void printCustomerContactLinks(const ClientsRequest& req) {
    int r = dbQuery(sqlf("SELECT ContactID, FName, LName FROM KX_Customer_Contacts WHERE CustomerID = ? "
                         "ORDER BY ContactID",
                         req.customerId),
                    [&](const DbRow& row) {
                        outPrintf("<a href=\"KX_Set_Clients.exe?CustomerID=%d&amp;Action=AddContact&amp;ContactID=%d"
                                  "&amp;FrameSet=",
                                  req.customerId, row.integer(1));
                        outWrite(frameSetText() + "\">" + htmlQuote(row.text(2, 50)) + " " +
                                 htmlQuote(row.text(3, 50)) + "</a><br>");
                    });
    if (r != 0) outWrite("ERROR to select Customer information 03.");
}

void printViewRow(unsigned word, const std::string& value) {
    outWrite("<tr><td class=\"viewLabel\">" + getWord(word) + "</td>\n<td class=\"viewText\">" + htmlQuote(value) +
             "&nbsp;</td></tr>\n");
}

void printNameAndPath(const ClientsRequest& req) {
    const Customer& c = req.customer;
    outWrite("<tr><td class=\"viewLabel\">" + getWord(kWordName) +
             "</td>\n<td><input type=\"text\" size=10 name=\"Name\" value=\"" + htmlQuote(c.Name) + "\" maxlength=4" +
             (c.Name.size() >= 4 ? " disabled" : "") + ">\n<font class=\"boldRed\">*</font></td></tr>\n");
    outWrite("<tr><td class=\"viewLabel\">" + getWord(kWordPath) +
             "</td>\n<td><input type=\"text\" size=20 name=\"Path\" value=\"" + htmlQuote(c.Path) +
             "\" maxlength=255>\n<font class=\"boldRed\">*</font><input type=\"hidden\" name=\"OldPath\" value=\"" +
             htmlQuote(c.Path) + "\"></td></tr>\n");
}

}  // namespace

void loadCustomer(ClientsRequest& req) {
    Customer& c = req.customer;
    c = Customer();
    c.CustomerID = req.customerId;
    int r = dbQuery(sqlf("SELECT Company, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, "
                         "Cellphonenumber, Name, WWWAddress, Department, CountryGroup, Title, Path FROM KX_Customers "
                         "WHERE CustomerID = ?",
                         req.customerId),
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

void loadCustomerContact(ClientsRequest& req) {
    loadCustomer(req);
    CustomerContact& c = req.contact;
    c = CustomerContact();
    c.ContactID = req.contactId;
    if (req.contactId == 0) return;
    int r = dbQuery(sqlf("SELECT FName, LName, Title, Address, Zipcode, City, Country, Phonenumber, Fax, "
                         "Cellphonenumber, Email FROM KX_Customer_Contacts WHERE CustomerID = ? AND ContactID = ?",
                         req.customerId, req.contactId),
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
    if (r != 0) outWrite("ERROR to select Customer information 02.");
}

bool exportCustomers(ClientsRequest&) {
    RegisterExport file;
    if (!file.open()) return false;
    for (unsigned id = 29; id <= 38; ++id) file.word(id);
    file.word(41);
    file.endHeading();
    const bool oracle = dialectOf(dbmsName()) == SqlDialect::Oracle;
    Sql join = oracle ? sqlf(", KX_Customer_Contacts con WHERE cus.CustomerID = con.CustomerID (+) AND")
                      : sqlf(" LEFT JOIN KX_Customer_Contacts con ON cus.CustomerID = con.CustomerID WHERE");
    int last = 0;
    bool first = true;
    int r = dbQuery(
        sqlf("SELECT cus.CustomerID, cus.Company, cus.Address, cus.VisitAddress, cus.Zipcode, cus.City, cus.Country, "
             "cus.Phonenumber, cus.Fax, cus.WWWAddress, cus.Department, con.ContactID, con.Title, con.FName, "
             "con.LName, con.Address, con.Zipcode, con.City, con.Country, con.Phonenumber, con.Fax, "
             "con.Cellphonenumber, con.Email FROM KX_Customers cus? cus.CustomerID > 0 "
             "ORDER BY cus.CustomerID, con.ContactID",
             join),
        [&](const DbRow& row) {
            int id = row.integer(1);
            bool hasContact = !row.isNull(12);
            if (first || id != last) {
                static const int widths[] = {75, 100, 100, 20, 50, 50, 25, 25, 150, 100};
                file.number(id);
                for (int c = 2; c <= 11; ++c) file.value(row.text(c, widths[c - 2]));
                file.endLine();
                if (hasContact) {
                    file.indent(1);
                    for (unsigned w = 48; w <= 59; ++w) file.word(w);
                    file.endLine();
                }
                first = false;
                last = id;
            }
            if (!hasContact) return;
            static const int contactWidths[] = {50, 50, 50, 100, 20, 50, 50, 25, 25, 25, 80};
            file.indent(2);
            for (int c = 13; c <= 23; ++c) file.value(row.text(c, contactWidths[c - 13]));
            file.endLine();
        });
    if (r != 0) outWrite("ERROR to select Customer information 02.");
    return true;
}

void printCustomerPage(ClientsRequest& req, const std::string& fileName) {
    const Customer& c = req.customer;
    const CustomerContact& k = req.contact;
    const bool leader = canLeadProjects();
    auto html = [](const std::string& text) { return [&text](std::string_view) { outWrite(htmlQuote(text)); }; };
    auto number = [](const int& n) { return [&n](std::string_view) { outPrintf("%d", n); }; };
    auto button = [](const char* format, unsigned word) {
        return [format, word](std::string_view) { outWrite(strPrintf(format, htmlQuote(getWord(word)).c_str())); };
    };
    auto ifPopup = [&](const char* text) {
        return [&req, text](std::string_view) {
            if (req.fromProject != 0) outWrite(text);
        };
    };
    MarkerTable markers = {
        {"ErrorMsg", html(req.message)},
        {"NewCustomer",
         [&](std::string_view a) {
             if (leader) button("<input type=\"submit\" value=\"%s\">\n", kWordNew)(a);
         }},
        {"SearchResults", [&](std::string_view) { printCustomerSearch(req); }},
        {"ContactPersons", [&](std::string_view) { printCustomerContactLinks(req); }},
        {"CountryGroup", [&](std::string_view) { printCountryGroupOptions(c.CountryGroup, 0); }},
        {"CustomerID", number(req.customerId)},
        {"ContactID", number(req.contactId)},
        {"Company", html(c.Company)},
        {"Title", html(c.Title)},
        {"Address", html(c.Address)},
        {"VisitAddress", html(c.VisitAddress)},
        {"City", html(c.City)},
        {"Zipcode", html(c.Zipcode)},
        {"Country", html(c.Country)},
        {"Phonenumber", html(c.Phonenumber)},
        {"Fax", html(c.Fax)},
        {"Cellphonenumber", html(c.Cellphonenumber)},
        {"WWWAddress", html(c.WWWAddress)},
        {"Department", html(c.Department)},
        {"NameAndPath",
         [&](std::string_view) {
             if (req.autoTitle) printNameAndPath(req);
         }},
        {"Name",
         [&](std::string_view) {
             if (req.autoTitle) printViewRow(kWordName, c.Name);
         }},
        {"Path",
         [&](std::string_view) {
             if (req.autoTitle) printViewRow(kWordPath, c.Path);
         }},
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
        {"FromProject", number(req.fromProject)},
        {"COMMENT1", ifPopup("<!--")},
        {"COMMENT2", ifPopup("-->")},
        {"CloseButton",
         [&](std::string_view a) {
             if (req.fromProject != 0)
                 button("<input type=\"button\" value=\"%s\" onClick=\"window.close()\">", 40003)(a);
         }},
        {"ExcelLink", [](std::string_view) { outWrite(htmlQuote(exportLinkName())); }},
        {"randomValue", [](std::string_view) { printRandomText(); }},
        {"Header",
         [&](std::string_view) {
             if (req.customerId == 0)
                 outWrite("<tr><td class=\"viewHdr\" colspan=2>" + getWord(kWordNew) + "</td></tr>\n");
         }},
        {"DeleteContact",
         [&](std::string_view a) {
             if (req.contactId != 0)
                 button("<input type=\"button\" value=\"%s\" onCLick=\"deletePerson(this.form)\">", kWordDeleteContact)(a);
         }},
        {"DeleteCustomer",
         [&](std::string_view a) {
             if (req.customerId != 0)
                 button("<input type=\"button\" value=\"%s\" onCLick=\"deleteCustomer(this.form)\">", 40004)(a);
         }},
        {"AddContactButton",
         [&](std::string_view a) {
             if (req.customerId >= 1)
                 button("<input type=\"button\" value=\"%s\" onClick=\"addContact(this.form)\">", kWordAddContact)(a);
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(fileName, markers);
}
