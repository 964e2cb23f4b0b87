// The invoicing pages: the template named by the request (or the fixed page
// after an annulment) filled with the current document, the request values,
// the lists of bases, invoices, customers and projects, and the preview of a
// base built in memory. A refused request fills only the error and the
// frame names: nothing of the invoicing data is read.
#include <functional>
#include <optional>

#include "Billing.h"
#include "Html.h"

namespace {

int rowClass(int& n) { return (n++ % 2) + 1; }

std::string cut(const std::string& text, size_t n) { return text.size() > n ? text.substr(0, n) : text; }

// Texts inside a page-script string inside a double-quoted attribute.
Html inAttributeScript(const std::string& text) { return htmlf("?", scriptQuote(text)); }

// A document's number as the lists show it: its prefix, then the number.
std::string prefixed(const std::string& prefix, int number) { return prefix + std::to_string(number); }

// A figure as "%.2f" prints it.
std::string fixed2(double value) { return strPrintf("%.2f", value); }

// A list that could not be read: the failure word (the statement is in the
// SQL log).
void listError() {
    outWrite("<tr><td class=\"error\">");
    printHtml(failureText(kRefusalWord));
    outWrite("</td></tr>\n");
}

// A value of a field that could not be read: the page says so at its end
// (its message comes before the fields).
void noteFailedRead() { setPageNotice(htmlf("<p class=\"error\">?</p>\n", failureText(kRefusalWord))); }

void runList(const Sql& q, const std::function<void(const DbRow&)>& onRow) {
    if (!dbQuery(q, onRow).done()) listError();
}

Sql createdByLimit() {
    if (isAdministrator()) return Sql();
    return sqlf(" AND h.CreatedBy = ?", sessionUser().UserName);
}

void listBases() {
    int n = 0;
    runList(sqlf("SELECT h.InvoiceBaseNumber, h.InvoiceStatus, h.ProjectID, p.Project_Title, h.NumberPrefix, "
                 "TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, h.InvoiceTotal FROM KX_BillingBase_Header h "
                 "LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID LEFT JOIN KX_Project p ON p.ProjectID = h.ProjectID "
                 "WHERE h.InvoiceStatus = 1? ORDER BY h.NumberPrefix, h.InvoiceBaseNumber",
                 createdByLimit()),
            [&](const DbRow& r) {
                std::string title = r.text(4, 150);
                outHtml(htmlf("<tr class=\"listLine?\"><td valign='top'><a href='javascript:void(0)' "
                              "onClick=\"return getBase(?,?,?,'?')\">?</a></td><td valign='top' nowrap>?</td>"
                              "<td valign='top'>?</td><td valign='top'>? &nbsp;</td><td valign='top' align='right' "
                              "nowrap>?</td></tr>\n",
                              rowClass(n), r.integer(1), r.integer(2), r.integer(3), inAttributeScript(title),
                              prefixed(r.text(5, 14), r.integer(1)), r.text(6, 10), r.text(7, 30), cut(title, 30),
                              formatThousands(r.real(8))));
            });
}

void listInvoices() {
    int n = 0;
    runList(sqlf("SELECT h.InvoiceNumber, h.InvoiceStatus, h.NumberPrefix, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), "
                 "c.Company, h.Comments, h.InvoiceTotal FROM KX_Billing_Header h "
                 "LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID WHERE h.InvoiceStatus < 5? "
                 "ORDER BY h.NumberPrefix, h.InvoiceNumber",
                 createdByLimit()),
            [&](const DbRow& r) {
                outHtml(htmlf("<tr class=\"listLine?\"><td><a href='javascript:void(0)' onClick=\"return "
                              "getInvoice(?,?)\">?</a></td><td>?</td><td>?</td><td>? &nbsp;</td><td "
                              "align='right'>?</td></tr>\n",
                              rowClass(n), r.integer(1), r.integer(2), prefixed(r.text(3, 14), r.integer(1)),
                              r.text(4, 10), r.text(5, 30), r.text(6, 30), formatThousands(r.real(7))));
            });
}

void listCustomers(const BillingRequest& req) {
    Sql q = req.allCustomers
                ? sqlf("SELECT c.CustomerID, c.Company, h.InvoiceBaseNumber, h.NumberPrefix, "
                       "TO_CHAR(h.RegDate, 'YYYY-MM-DD'), p.Project_Title, h.InvoiceTotal FROM KX_Customers c "
                       "LEFT JOIN KX_BillingBase_Header h ON h.CustomerID = c.CustomerID AND h.InvoiceStatus = 2 "
                       "AND COALESCE(h.InvoiceNumber, 0) = 0 LEFT JOIN KX_Project p ON p.ProjectID = h.ProjectID "
                       "ORDER BY c.Company, c.CustomerID, h.InvoiceBaseNumber")
                : sqlf("SELECT c.CustomerID, c.Company, h.InvoiceBaseNumber, h.NumberPrefix, "
                       "TO_CHAR(h.RegDate, 'YYYY-MM-DD'), p.Project_Title, h.InvoiceTotal FROM KX_BillingBase_Header h "
                       "JOIN KX_Customers c ON c.CustomerID = h.CustomerID LEFT JOIN KX_Project p ON p.ProjectID = "
                       "h.ProjectID WHERE h.InvoiceStatus = 2 AND COALESCE(h.InvoiceNumber, 0) = 0 "
                       "ORDER BY c.Company, c.CustomerID, h.InvoiceBaseNumber");
    bool first = true;
    int previous = 0;
    runList(q, [&](const DbRow& r) {
        int customer = r.integer(1);
        if (first || customer != previous) {
            outHtml(htmlf("<tr class=\"listLine2\"><td colspan='4'><input type='radio' name='Cust' value='?' "
                          "onClick='setCheckboxes(this)'>?</td></tr>\n",
                          customer, r.text(2, 50)));
            first = false;
            previous = customer;
        }
        if (r.isNull(3)) return;
        outHtml(htmlf("<tr class=\"listLine1\"><td>&nbsp;</td><td><input type='checkbox' name='?' value='?' "
                      "onClick='checkBox(this)'>?&nbsp;&nbsp;?</td><td>?</td><td align='right'>?</td></tr>\n",
                      customer, r.integer(3), prefixed(r.text(4, 8), r.integer(3)), r.text(5, 10), r.text(6, 30),
                      formatThousands(r.real(7))));
    });
}

void listInvoicesEnded() {
    // Booked and not annulled: ready for a journal.
    runList(sqlf("SELECT h.InvoiceNumber, h.NumberPrefix, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, h.InvoiceTotal "
                 "FROM KX_Billing_Header h LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE h.InvoiceStatus = 5 AND h.JournalNumber IS NULL ORDER BY h.InvoiceNumber"),
            [&](const DbRow& r) {
                outHtml(htmlf("<tr><td><input type=\"checkbox\" name=\"Invoice\" value=\"?\" checked>?</td><td>?</td>"
                              "<td>?</td><td align='right'>?</td></tr>\n",
                              r.integer(1), prefixed(r.text(2, 14), r.integer(1)), r.text(3, 10), r.text(4, 50),
                              formatThousands(r.real(5))));
            });
}

void listJournal(const BillingRequest& req) {
    if (req.journalNumber <= 0) return;
    runList(sqlf("SELECT h.NumberPrefix, h.InvoiceNumber, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, h.InvoiceTotal "
                 "FROM KX_Billing_Header h LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE h.JournalNumber = ? ORDER BY h.InvoiceNumber",
                 req.journalNumber),
            [&](const DbRow& r) {
                outHtml(htmlf("<tr><td>?</td><td>?</td><td>?</td><td align='right'>?</td></tr>\n",
                              prefixed(r.text(1, 14), r.integer(2)), r.text(3, 10), r.text(4, 50),
                              formatThousands(r.real(5))));
            });
}

void listProjects(const BillingRequest& req) {
    Sql where;
    if (!isAdministrator()) where.append(" AND p.ProjectLeader_UserName = ?", sessionUser().UserName);
    if (req.projectGroup > 0) where.append(" AND p.ProjectGroup = ?", req.projectGroup);
    int n = 0;
    runList(sqlf("SELECT c.CustomerID, c.Company, p.ProjectID, p.Project_Title, s.minutes, s.value FROM "
                 "(SELECT ProjectID, SUM(minutes) AS minutes, SUM(value) AS value FROM ("
                 "SELECT t.ProjectID, SUM(t.RegTime) AS minutes, 0 AS value FROM NURV_TimeTable t "
                 "JOIN KX_TimeTypes tt ON tt.TimeTypeID = t.TimeTypeID AND tt.IsDebitable = 1 "
                 "WHERE t.InvoiceStatus = 0 AND t.RegDate <= ? GROUP BY t.ProjectID UNION ALL "
                 "SELECT e.ProjectID, 0, SUM(e.Price * e.Quantity) FROM NURV_Extra e "
                 "WHERE e.InvoiceStatus = 0 AND e.RegDate <= ? GROUP BY e.ProjectID) o GROUP BY ProjectID) s "
                 "JOIN KX_Project p ON p.ProjectID = s.ProjectID LEFT JOIN KX_Customers c ON c.CustomerID = p.CustomerID "
                 "WHERE 1 = 1? ORDER BY c.Company, p.ProjectID",
                 sqlDate(req.toDate), sqlDate(req.toDate), where),
            [&](const DbRow& r) {
                std::string company = r.text(2, 75), title = r.text(4, 150);
                outHtml(htmlf("<tr class=\"listLine?\"><td valign=\"top\">?</td>\n<td valign=\"top\"><a "
                              "href='javascript:void(0)' onClick=\"return getParts(?,'?',?,'?')\">? - ?</a></td>\n"
                              "<td align='right' nowrap>?</td><td align='right' nowrap>?</td></tr>\n",
                              rowClass(n), company, r.integer(1), inAttributeScript(company), r.integer(3),
                              inAttributeScript(title), r.integer(3), title,
                              formatTimeValue(r.integer(5), sessionUser().TimeFormat), formatThousands(r.real(6))));
            });
}

void listPhases(const BillingRequest& req) {
    outHtml(htmlf("<tr><td class=\"listTitle\" colspan=\"?\">?</td></tr>\n<tr><td class=\"listLabel\">&nbsp;</td>\n", 5, trustedHtml(getWord(17))));
    outHtml(htmlf("<td class=\"listLabel\">?</td>\n", trustedHtml(getWord(kWordPhase))));
    outHtml(htmlf("<td class=\"listLabel\">?</td>\n<td class=\"listLabel\" align=\"right\">?</td>\n<td class=\"listLabel\" " "align=\"right\">?</td></tr>\n", trustedHtml(getWord(kWordPart)), trustedHtml(getWord(61)), trustedHtml(getWord(103))));
    // The open time and values of a project only for its leader.
    if (!isProjectLeaderOrAdmin(req.project)) return;
    SqlIdent lang = languageColumn();
    int n = 0;
    runList(sqlf("SELECT pp.PhaseID, pp.PartID, ph.?, pa.?, COALESCE(t.minutes, 0), COALESCE(e.value, 0) "
                 "FROM KX_Project_Phase_Part pp LEFT JOIN KX_Phase ph ON ph.PhaseID = pp.PhaseID "
                 "LEFT JOIN KX_Part pa ON pa.PartID = pp.PartID "
                 "LEFT JOIN (SELECT t.PhaseID, t.PartID, SUM(t.RegTime) AS minutes FROM NURV_TimeTable t "
                 "JOIN KX_TimeTypes tt ON tt.TimeTypeID = t.TimeTypeID AND tt.IsDebitable = 1 "
                 "WHERE t.ProjectID = ? AND t.InvoiceStatus = 0 AND t.RegDate <= ? GROUP BY t.PhaseID, t.PartID) t "
                 "ON t.PhaseID = pp.PhaseID AND t.PartID = pp.PartID "
                 "LEFT JOIN (SELECT PhaseID, PartID, SUM(Price * Quantity) AS value FROM NURV_Extra WHERE ProjectID = ? "
                 "AND InvoiceStatus = 0 AND RegDate <= ? GROUP BY PhaseID, PartID) e "
                 "ON e.PhaseID = pp.PhaseID AND e.PartID = pp.PartID "
                 "WHERE pp.ProjectID = ? ORDER BY pp.PhaseID, pp.PartID",
                 lang, lang, req.project, sqlDate(req.toDate), req.project, sqlDate(req.toDate), req.project),
            [&](const DbRow& r) {
                outHtml(htmlf("<tr class='listLine?'><td valign='top'><input type='checkbox' name='?' value='?' "
                              "checked></td>\n<td valign='top'>?</td><td valign='top'>?</td>\n"
                              "<td valign='top' align='right' nowrap>?</td><td valign='top' align='right' "
                              "nowrap>?</td></tr>\n",
                              rowClass(n), r.integer(1), r.integer(2), r.text(3, 255), r.text(4, 255),
                              formatTimeValue(r.integer(5), sessionUser().TimeFormat), formatThousands(r.real(6))));
            });
}

// The base built in memory: headings, time and article rows, subtotals with
// the average price, and the grand total.
void printPreview(const BillingRequest& req) {
    double partHours = 0, partMoney = 0, total = 0;
    for (const InvoiceLine& l : req.lines) {
        const std::string &t = l.Txt, &c = l.Comments;
        double value = l.Amount * l.Price;
        switch (l.LineType) {
        case kLinePart:
            partHours = partMoney = 0;
            [[fallthrough]];
        case kLineProject:
        case kLinePhase:
            outHtml(htmlf("<tr><td><b>?</b></td><td><b>?</b></td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>",
                          t, c));
            break;
        case kLineTime:
            outHtml(htmlf("<tr class=\"listLine1\"><td>?</td><td>?</td><td align=\"right\">?</td><td "
                          "align=\"right\">?</td><td>&nbsp;</td></tr>",
                          t, c, fixed2(l.Amount), fixed2(l.Price)));
            partHours += l.Amount;
            partMoney += value;
            total += value;
            break;
        case kLineArticle:
        case kLineInstalment:
            outHtml(htmlf("<tr><td>?</td><td>?</td><td align=\"right\">?</td><td align=\"right\">?</td><td "
                          "align=\"right\"><b>?</b></td></tr>",
                          t, c, fixed2(l.Amount), fixed2(l.Price), fixed2(value)));
            total += value;
            break;
        case kLinePartSum:
            outHtml(htmlf("<tr><td><b>?</b></td><td><b>?</b></td><td align=\"right\"><b>?</b></td><td "
                          "align=\"right\"><b>?</b></td><td align=\"right\"><b>?</b></td></tr>",
                          t, c, fixed2(partHours), fixed2(partHours != 0 ? partMoney / partHours : 0.0),
                          fixed2(partMoney)));
            break;
        case kLineSum:
            outHtml(htmlf("<tr><td><b>?</b></td><td><b>?</b></td><td>&nbsp;</td><td>&nbsp;</td><td "
                          "align=\"right\"><b>?</b></td></tr>",
                          t, c, fixed2(total)));
            break;
        default: break;
        }
    }
}

int invoiceStatusShown(const BillingRequest& req) { return req.haveDoc ? req.doc.InvoiceStatus : req.invoiceStatus; }

void printSaveButtons(int status) {
    if (status >= 5 || status == 2) return;
    outHtml(htmlf("<input type='button' value='?' onClick='save(9)'><input type='button' value='?' onClick='save(99)'>",
                  getWord(40002), getWord(40007)));
}

// A number read from the database for a marker (0 when none, nothing when
// the read failed).
void printNumberOf(const Sql& q) {
    int value = 0;
    if (dbQueryInt(q, value).failed()) {
        noteFailedRead();
        return;
    }
    outPrintf("%d", value);
}

void printCustomerOptions(std::string_view arg) {
    int status = 0;
    for (char ch : arg) {
        if (ch < '0' || ch > '9' || status > 100000) return;
        status = status * 10 + (ch - '0');
    }
    if (arg.empty()) return;
    DocTables t = tablesOf(kindOfStatus(status));
    Sql q = sqlf("SELECT c.CustomerID, c.Company FROM KX_Customers c WHERE EXISTS (SELECT 1 FROM ? h "
                 "WHERE h.CustomerID = c.CustomerID AND h.InvoiceStatus = ?) ORDER BY c.Company, c.CustomerID",
                 t.header, status);
    if (!dbQuery(q, [](const DbRow& r) {
            outHtml(htmlf("<option value=\"?\">?</option>\n", r.integer(1), r.text(2, 30)));
        }).done())
        listError();
}

// A value the refused write sent, shown again in its form; nullopt when the
// page shows the stored one.
std::optional<std::string> keptInput(const BillingRequest& req, std::string_view field) {
    if (!req.keepInput) return std::nullopt;
    const FormEntry* e = findFormEntry(field);
    if (!e) return std::nullopt;
    return e->value;
}

// A whole number the refused write sent for a choice of its form.
std::optional<int> keptChoice(const BillingRequest& req, std::string_view field, int low, int high) {
    std::optional<std::string> v = keptInput(req, field);
    long long n = 0;
    if (!v || parseWhole(*v, low, high, n) != FieldState::Good) return std::nullopt;
    return static_cast<int>(n);
}

// A form's stamp and base: as the refused save of it sent them when its
// page shows that save again (a fault of a field), else as stored now. A
// failed read shows the failure instead.
void printDocumentForm(const BillingRequest& req, const char* field,
                       const std::function<DbResult(StampedForm&)>& load) {
    if (req.keepInput && !req.stale) {
        StampedForm posted = postedForm(field);
        if (posted.stamp) {
            printStampedForm(posted, field);
            return;
        }
    }
    StampedForm now;
    if (load(now).failed()) {
        outHtml(htmlf("<p class=\"error\">?</p>", failureText(kRefusalWord)));
        return;
    }
    printStampedForm(now, field);
}

void projectValueOptions(const BillingRequest& req, int which) {
    std::string unit;
    int priceType = 0;
    DbResult read =
        dbQuery(sqlf("SELECT PriceType, ResultUnit FROM KX_Project WHERE ProjectID = ?", req.project), [&](const DbRow& r) {
            priceType = r.integer(1);
            unit = r.text(2, 8);
        });
    if (read.failed()) noteFailedRead();
    if (which == 0) printPriceTypeOptions(keptChoice(req, "PriceType", kRateNone, kRateUser).value_or(priceType), 0);
    else printResultUnitOptions(keptInput(req, "ResultUnit").value_or(unit), 0, false);
}

// The stamp and totals of the open time the parts page shows, for the
// project's leader only (as the list of its parts).
void printOpenTimeStamp(const BillingRequest& req) {
    if (req.project <= 0 || !isProjectLeaderOrAdmin(req.project)) return;
    OpenTime open;
    if (!loadOpenTime(req.project, req.toDate, open).done()) {
        noteFailedRead();
        return;
    }
    printOpenTimeFields(open);
}

MarkerTable documentMarkers(BillingRequest& req) {
    const InvoiceHeader& d = req.doc;
    auto text = [](const std::string& s) { return [&s](std::string_view) { printHtml(s); }; };
    // A header field: what the refused save sent, else the stored value.
    auto field = [&req](const char* name, std::function<void()> stored) {
        return [&req, name, stored](std::string_view) {
            if (std::optional<std::string> v = keptInput(req, name)) printHtml(*v);
            else stored();
        };
    };
    auto fieldText = [&](const char* name, const std::string& s) { return field(name, [&s] { printHtml(s); }); };
    auto number = [](int v) { return [v](std::string_view) { outPrintf("%d", v); }; };
    const FrameNames& f = frameNames();
    int status = invoiceStatusShown(req);
    int group = d.CountryGroup;
    return {
        // The header's and the payment's forms: stamp and base.
        {"HEADER_STAMP", [&](std::string_view) {
             if (!req.haveDoc) return;
             printDocumentForm(req, kHeaderStampField, [&d](StampedForm& form) {
                 return loadHeaderForm(kindOfStatus(d.InvoiceStatus), d.number, form);
             });
         }},
        {"PAYMENT_STAMP", [&](std::string_view) {
             if (!req.haveDoc || kindOfStatus(d.InvoiceStatus) != DocKind::Invoice) return;
             printDocumentForm(req, kPaymentStampField,
                               [&d](StampedForm& form) { return loadPaymentForm(d.number, form); });
         }},
        // The payment form shows what is stored (its base), or what the
        // refused save sent.
        {"PAYMENT", [&](std::string_view) {
             printHtml(keptInput(req, "Payment").value_or(req.haveDoc ? fixed2(d.PaymentTotal) : std::string()));
         }},
        {"PAY_DATE", [&](std::string_view) { printHtml(keptInput(req, "PayDate").value_or(d.PaymentDate)); }},
        // The grid's stamp and base, handed to its script.
        {"LINES_FORM", [&](std::string_view) {
             if (!req.haveDoc) return;
             StampedForm form;
             if (loadLinesForm(kindOfStatus(d.InvoiceStatus), d.number, form).failed()) {
                 noteFailedRead();
                 return;
             }
             outHtml(stampedFormAttributes(form));
         }},
        {"LEADER", [](std::string_view) {
             if (isAdministrator()) outWrite("-1");
             else printHtml(sessionUser().UserName);
         }},
        {"MONTHS", [&](std::string_view) { printMonthOptions("Nurv_Months", req.today.month); }},
        {"LANGUAGES", [&](std::string_view) { printLanguageOptions(keptInput(req, "PrintLanguage").value_or(d.LanguageID), 0); }},
        {"PRICE_TYPE", [&](std::string_view) { projectValueOptions(req, 0); }},
        {"RESULT_UNIT", [&](std::string_view) { projectValueOptions(req, 1); }},
        {"COUNTRY_GROUP", [&](std::string_view) {
             int cg = 0;
             if (dbQueryInt(sqlf("SELECT CountryGroup FROM KX_Customers WHERE CustomerID = ?", req.customer), cg).failed())
                 noteFailedRead();
             printCountryGroupOptions(keptChoice(req, "CountryGroup", 0, 2).value_or(cg), 0);
         }},
        {"LANGUAGE", [](std::string_view) { printHtml(sessionUser().Language); }},
        {"PRINT_LANGUAGE", text(d.LanguageID)},
        {"LANGUAGE_NO", [](std::string_view) {
             const std::string& l = sessionUser().Language;
             outWrite(l == "SE" ? "1" : l == "UK" ? Literal("2") : Literal("0"));
         }},
        {"STATUS_GIF", [status](std::string_view) {
             outHtml(htmlf("<img src=\"?\">", status == 2 || status > 3 ? htmlf("../images/checkbox_checked.gif") : htmlf("../images/checkbox_partly_checked.gif")));
         }},
        {"INVOICE_TYPE", [status](std::string_view) { printWord(status < 3 ? kWordBase : kWordInvoice); }},
        {"PAYMENT_TERMS", field("PaymentTerms", [&d] { outPrintf("%d", d.PaymentTerms); })},
        {"ALL_CUSTOMERS", number(req.allCustomers)},
        {"PROJECT_ID", number(req.project)},
        {"NUMBER_PREFIX", text(req.journalNumber > 0 ? req.journalPrefix : d.NumberPrefix)},
        {"ADDRESS", fieldText("Address", d.Address)},
        {"ZIPCODE", fieldText("Zipcode", d.Zipcode)},
        {"CITY", fieldText("City", d.City)},
        {"COUNTRY", fieldText("Country", d.Country)},
        {"DELIVERY_TERMS", fieldText("DeliveryTerms", d.DeliveryTerms)},
        {"SHIP_VIA", fieldText("ShipVia", d.ShipVia)},
        {"YOUR_ORDERNUMBER", fieldText("YourOrderNumber", d.YourOrderNumber)},
        {"YOUR_REFERENCE", fieldText("YourReference", d.YourReference)},
        {"OUR_REFERENCE", fieldText("OurReference", d.OurReference)},
        {"COMMENT", fieldText("Comment", d.Comments)},
        {"REG_DATE", fieldText("RegDate", d.RegDate)},
        {"LAST_PAYMENT_DATE", fieldText("LastPaymentDate", d.LastPaymentDate)},
        {"OVERDUE_INTEREST", field("OverdueInterest", [&d] { outPrintf("%g", d.OverdueInterest); })},
        {"VATPercent", field("VATPercent", [&d] { outPrintf("%g", d.VATPercent); })},
        {"INVOICE_TOTAL", [&](std::string_view) { outPrintf("%.2f", d.InvoiceTotal); }},
        {"TO_DATE", text(req.toDate)},
        {"PROJECT_TITLE", [&](std::string_view) { printHtml(cutWithDots(req.projectTitle, 60)); }},
        {"COMPANY", [&](std::string_view) { printHtml(cutWithDots(req.haveDoc ? d.Company : req.company, 60)); }},
        {"CONTO_TIME", [&, group](std::string_view) { printHtml(req.accounts.at(group, kAccountTime)); }},
        {"CONTO_USER", [&, group](std::string_view) { printHtml(req.accounts.at(group, kAccountInstalment)); }},
        {"PROJECT_RESULTUNIT", [&](std::string_view) {
             if (!req.haveDoc) return;
             DocTables t = tablesOf(kindOfStatus(d.InvoiceStatus));
             DbResult read =
                 dbQuery(sqlf("SELECT p.ResultUnit FROM KX_Project p JOIN ? h ON h.ProjectID = p.ProjectID WHERE h.? = ?",
                              t.header, t.number, d.number),
                         [](const DbRow& r) { printHtml(r.text(1, 8)); });
             if (read.failed()) noteFailedRead();
         }},
        {"SAVE_BUTTONS", [status](std::string_view) { printSaveButtons(status); }},
        {"INVOICE_MIN", [](std::string_view) {
             printNumberOf(sqlf("SELECT MIN(InvoiceNumber) FROM KX_Billing_Header WHERE InvoiceNumber > 0"));
         }},
        {"INVOICE_MAX", [](std::string_view) { printNumberOf(sqlf("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header")); }},
        {"JOURNAL_MAX", [](std::string_view) { printNumberOf(sqlf("SELECT MAX(JournalNumber) FROM KX_Billing_Header")); }},
        {"PRINT_PREVIEW", [&](std::string_view) { printPreview(req); }},
        {"CUSTOMER_OPTIONS", printCustomerOptions},
        {"LIST_BASES", [](std::string_view) { listBases(); }},
        {"LIST_INVOICES", [](std::string_view) { listInvoices(); }},
        {"LIST_CUSTOMERS", [&](std::string_view) { listCustomers(req); }},
        {"LIST_INVOICES_ENDED", [](std::string_view) { listInvoicesEnded(); }},
        {"LIST_JOURNAL", [&](std::string_view) { listJournal(req); }},
        {"LIST_PROJECTS", [&](std::string_view) { listProjects(req); }},
        {"LIST_PHASES", [&](std::string_view) { listPhases(req); }},
        {"OPEN_STAMP", [&](std::string_view) { printOpenTimeStamp(req); }},
        {"HelpPage", [&f](std::string_view) { printHtml(f.helpKey); }},
    };
}

}  // namespace

void printInvoicePage(BillingRequest& req, const std::string& templateName) {
    const InvoiceHeader& d = req.doc;
    auto number = [](int v) { return [v](std::string_view) { outPrintf("%d", v); }; };
    const FrameNames& f = frameNames();
    auto frame = [](const std::string& s) { return [&s](std::string_view) { outHtml(trustedHtml(s)); }; };
    MarkerTable markers = {
        {"ERROR_MSG", [&](std::string_view) { printHtml(req.errorText); }},
        {"CODE", number(req.newCode)},
        {"INVOICE_NUMBER", number(req.refused ? 0 : (req.haveDoc ? d.number : req.invoiceNumber))},
        {"INVOICE_STATUS", number(req.refused ? 0 : invoiceStatusShown(req))},
        {"CUSTOMER_ID", number(req.refused ? 0 : (req.haveDoc ? d.CustomerID : req.customer))},
        {"JOURNAL_NUMBER", number(req.journalNumber)},
        {"FRAME_SET", [&f](std::string_view) { outHtml(inAttributeScript(f.FrameSet)); }},
        {"TARGET_MAIN", frame(f.Target_Main)},
        {"TARGET_UPPER", frame(f.Target_Upper)},
        {"TARGET_NAV", frame(f.Target_Nav)},
        {"FRAME_MAIN", frame(f.Frame_Main)},
        {"FRAME_UPPER", frame(f.Frame_Upper)},
    };
    if (!req.refused) {
        MarkerTable more = documentMarkers(req);
        markers.insert(markers.end(), more.begin(), more.end());
    } else {
        markers.push_back({"HelpPage", [&f](std::string_view) { printHtml(f.helpKey); }});
    }
    fillTemplate(templateName, markers);
}
