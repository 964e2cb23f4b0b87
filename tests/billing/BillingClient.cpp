// The invoicing protocol client of the tests (see BillingClient.h).
#include "BillingClient.h"

#include <regex>

#include "HtmlForms.h"

namespace kxtest {

bool BillingAnswer::has(const std::string& line) const {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

BillingAnswer BillingClient::send(const Fields& fields, bool asApplet, bool byGet) const {
    Fields all = fields;
    CgiRequest req;
    // The applet posts the session cookie in its form; a key in a URL is not
    // taken, so a request by GET carries it as the browser does.
    if (asApplet) all.push_back({"IsApplet", "1"});
    if (asApplet && !byGet) all.push_back({"Cookie", cookie_});
    else req.cookie = cookie_;
    if (byGet) {
        req.query = formBody(all);
    } else {
        req.method = "POST";
        req.contentType = "application/x-www-form-urlencoded";
        req.body = formBody(all);
    }
    BillingAnswer a;
    a.result = env_.run("KX_Billing", req);
    a.body = a.result.body();
    size_t pos = 0;
    while (pos < a.body.size()) {
        size_t lf = a.body.find('\n', pos);
        if (lf == std::string::npos) {
            a.lines.push_back(a.body.substr(pos));
            break;
        }
        a.lines.push_back(a.body.substr(pos, lf - pos));
        pos = lf + 1;
    }
    return a;
}

BillingAnswer BillingClient::applet(BillingCode code, const Fields& fields) const {
    Fields f = {{"Code", std::to_string(code)}};
    f.insert(f.end(), fields.begin(), fields.end());
    return send(f, true);
}

BillingAnswer BillingClient::page(BillingCode code, const Fields& fields) const {
    Fields f = {{"Code", std::to_string(code)}};
    f.insert(f.end(), fields.begin(), fields.end());
    return send(f, false);
}

BillingAnswer BillingClient::byGet(const Fields& fields, bool asApplet) const { return send(fields, asApplet, true); }

BillingAnswer BillingClient::saveGrid(int number, int status, const std::vector<std::string>& rows,
                                      int listFormat) const {
    Fields f = {{"InvoiceNumber", std::to_string(number)},
                {"InvoiceStatus", std::to_string(status)},
                {"ColumnCount", "14"},
                {"RowCount", std::to_string(rows.size())},
                {"ListFormat", std::to_string(listFormat)}};
    for (const std::string& r : rows) f.push_back({"Row", r});
    const std::string page = editPage(number, status);
    const std::string stamp = tagAttribute(page, "id=\"billingGrid\"", "data-stamp");
    if (!stamp.empty()) {
        f.push_back({"LinesStamp", stamp});
        f.push_back({"LinesStampBase", tagAttribute(page, "id=\"billingGrid\"", "data-base")});
    }
    return applet(kCodeSaveLines, f);
}

// The document's forms as its edit page prints them: a page of just those
// where the test's templates are its own (tpl/), else the edit page.
std::string BillingClient::editPage(int number, int status) const {
    env_.writeFile("tpl/forms.htm", "<form><%HEADER_STAMP%></form><form><%PAYMENT_STAMP%></form>"
                                    "<table id=\"billingGrid\"<%LINES_FORM%>></table>");
    auto show = [&](const char* name) {
        return page(kCodeDocument, {{"InvoiceNumber", std::to_string(number)},
                                    {"InvoiceStatus", std::to_string(status)},
                                    {"Template", name}})
            .body;
    };
    std::string forms = show("forms.htm");
    if (forms.find("billingGrid") != std::string::npos) return forms;
    return show(status < 3 ? "InvoicebaseEdit_main.htm" : "InvoiceEdit_main.htm");
}

Fields BillingClient::documentForm(int number, int status, const std::string& stampField) const {
    for (const HtmlForm& form : parseForms(editPage(number, status))) {
        if (!form.has(stampField)) continue;
        Fields f;
        for (const auto& [name, value] : form.fields)
            if (name == stampField || name == stampField + "Base") f.push_back({name, value});
        return f;
    }
    return {};
}

std::string BillingClient::row(const GridCells& c) {
    std::string out;
    for (const std::string* cell : {&c.lineId, &c.linePos, &c.lineType, &c.projectId, &c.phaseId, &c.partId,
                                    &c.userName, &c.vatCode, &c.resultUnit, &c.conto, &c.txt, &c.comments, &c.amount,
                                    &c.price}) {
        if (!out.empty()) out += '\t';
        out += '_' + *cell;
    }
    return out;
}

}  // namespace kxtest
