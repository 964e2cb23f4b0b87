// The dictionary of the report builder: 15 tables with their columns, Swedish
// and English labels and SQL expressions.
// Labels are kept here as UTF-8 and printed as Windows-1252.
#include "DataBrowser.h"

namespace browser {

const std::vector<Table>& dictionary() {
    // Time columns of projects, phases and parts are summed (in hours) from
    // the plan and the time rows, which are what the system writes.
    static const std::vector<Table> tables = {
        {"Projekt", "Project", "KX_Project", "p", kProjects,
         {
             {0, "Nr.", "No:", "p.ProjectID"},
             {1, "Namn", "Name", "p.Project_Title"},
             {2, "Ledare", "Leader", "p.ProjectLeader_UserName"},
             {3, "Start", "StartDate", "p.ProjectStart"},
             {4, "End", "EndDate", "p.ProjectEnd"},
             {5, "Status", "State", "p.State"},
             {6, "Typ", "Type", "p.ProjectType"},
             {7, "Kundnr.", "Customer No:", "p.CustomerID"},
             {8, "Beskrivning", "Description", "p.Description"},
             {9, "Beskr.språk", "Desc.language", "p.DescLanguage"},
             {10, "Nr-namn", "No-name", "TRIM(Leading ' ' from TO_CHAR(p.ProjectID,'999999999')) || ' - ' || p.Project_Title"},
             {11, "Planerad Tid", "Planned Time", "(SELECT COALESCE(SUM(x.PlannedTime), 0) / 60.0 FROM KX_PlannedTime x WHERE x.ProjectID = p.ProjectID)"},
             {12, "Verklig Tid", "Real Time", "(SELECT COALESCE(SUM(x.RegTime), 0) / 60.0 FROM NURV_TimeTable x WHERE x.ProjectID = p.ProjectID)"},
             {13, "Planerad-verklig tid", "Planned-real time", "(SELECT COALESCE(SUM(x.PlannedTime), 0) / 60.0 FROM KX_PlannedTime x WHERE x.ProjectID = p.ProjectID) - (SELECT COALESCE(SUM(x.RegTime), 0) / 60.0 FROM NURV_TimeTable x WHERE x.ProjectID = p.ProjectID)"},
             {14, "Timkostnad", "Cost per hour", "p.CostPerHour"},
             {15, "Kostnadstyp", "Costtype", "p.CostType"},
             {16, "Planerad kostnad", "Planned cost", "p.PlannedCost"},
             {17, "Verklig kostnad", "Real cost", "p.RealCost"},
             {18, "Planerad-verklig kostnad", "Planned-real cost", "p.PlannedCost-p.RealCost"},
             {19, "Antal betalningar", "No of payments", "p.NoOfPayments"},
             {20, "Timpris", "Price per hour", "p.PricePerHour"},
             {21, "Fast pris", "Contractprice", "p.ContractPrice"},
             {22, "Planerad pris", "Planned price", "p.PlannedPrice"},
             {23, "Verklig pris", "Real price", "p.RealPrice"},
             {24, "Planerad-verklig pris", "Planned-real price", "p.PlannedPrice-p.RealPrice"},
         }},
        {"Typ", "Type", "KX_Project_Type", "pt", kProjects,
         {
             {0, "Nr.", "No:", "pt.TypeID"},
             {1, "Svensk namn", "Swedish name", "pt.SE"},
             {2, "Engelsk namn", "English name", "pt.UK"},
             {3, "Svensk beskrivning", "Swedish description", "pt.SE_Description"},
             {4, "Engelsk beskrivning", "English description", "pt.UK_Description"},
             {5, "Aktiv Status", "Active Status", "pt.Active_Status"},
         }},
        {"Status", "Status", "KX_Project_Status", "ps", kProjects,
         {
             {0, "Nr.", "No:", "ps.StatusID"},
             {1, "Svensk namn", "Swedish name", "ps.SE"},
             {2, "Engelsk namn", "English name", "ps.UK"},
         }},
        {"Kund", "Customer", "KX_Customers", "c", kProjects,
         {
             {0, "Nr.", "No:", "c.CustomerID"},
             {1, "Titel", "Title", "c.Title"},
             {2, "Firma", "Company", "c.Company"},
             {3, "Namn", "Name", "c.Name"},
             {4, "Address", "Address", "c.Address"},
             {5, "BesöksAddress", "VisitAddress", "c.VisitAddress"},
             {6, "Stad", "City", "c.City"},
             {7, "Postnr.", "Zipcode", "c.Zipcode"},
             {8, "Land", "Country", "c.Country"},
             {9, "Telefon", "Phonenumber", "c.Phonenumber"},
             {10, "Fax", "Fax", "c.Fax"},
             {11, "Mobiltelefon", "Cellphonenumber", "c.Cellphonenumber"},
             {12, "Hemsida", "WWWAddress", "c.WWWAddress"},
             {13, "Avdelning", "Department", "c.Department"},
         }},
        {"Ledare", "Leader", "vw_ELQ_KX_Users", "l", kProjects,
         {
             {0, "Användernamn", "UserName", "l.UserName"},
             {2, "Förnamn", "FirstName", "l.User_FName"},
             {3, "Efternamn", "LastName", "l.User_LName"},
             {4, "Använderroll", "Userrole", "l.User_Role"},
             {5, "Address", "Address", "l.Address"},
             {6, "Postnr.", "Zipcode", "l.Zipcode"},
             {7, "Stad", "City", "l.City"},
             {8, "Telefon", "Phonenumber", "l.Phonenumber"},
             {9, "Mobiltelefon", "Cellphonenumber", "l.Cellphonenumber"},
             {10, "Fax", "Fax", "l.Fax"},
             {11, "Epost", "Email", "l.Email"},
             {12, "Aktiv Status", "Active_Status", "l.Active_Status"},
             {13, "Tidstabellrader", "TimeTableRows", "l.TimeTableRows"},
             {14, "Språk", "Language", "l.Language"},
             {15, "Personnr.", "Personal Number", "l.Personal_Code_Number"},
             {16, "Firmanr.", "CompanyNo:", "l.CompID"},
             {17, "Land", "Country", "l.Country"},
             {19, "ProjektFöljd", "ProjectOrder", "l.ProjectOrder"},
             {21, "Avdelningnr.", "DepartmentNo:", "l.DepartmentID"},
             {22, "Timkostnad", "Cost per hour", "l.CostPerHour"},
             {23, "Timpris", "Price per hour", "l.PricePerHour"},
             {24, "Efter, förnamn", "Last, firstname", "l.User_LName || ', ' || l.User_FName"},
         }},
        {"Deltagera", "Member", "vw_ELQ_KX_Users", "m", kProjects,
         {
             {0, "Användernamn", "UserName", "m.UserName"},
             {2, "Förnamn", "FirstName", "m.User_FName"},
             {3, "Efternamn", "LastName", "m.User_LName"},
             {4, "Använderroll", "Userrole", "m.User_Role"},
             {5, "Address", "Address", "m.Address"},
             {6, "Postnr.", "Zipcode", "m.Zipcode"},
             {7, "Stad", "City", "m.City"},
             {8, "Telefon", "Phonenumber", "m.Phonenumber"},
             {9, "Mobiltelefon", "Cellphonenumber", "m.Cellphonenumber"},
             {10, "Fax", "Fax", "m.Fax"},
             {11, "Epost", "Email", "m.Email"},
             {12, "Aktiv Status", "Active_Status", "m.Active_Status"},
             {13, "Tidstabellrader", "TimeTableRows", "m.TimeTableRows"},
             {14, "Språk", "Language", "m.Language"},
             {15, "Personnr.", "Personal Number", "m.Personal_Code_Number"},
             {16, "Firmanr.", "CompanyNo:", "m.CompID"},
             {17, "Land", "Country", "m.Country"},
             {19, "ProjektFöljd", "ProjectOrder", "m.ProjectOrder"},
             {21, "Avdelningnr.", "DepartmentNo:", "m.DepartmentID"},
             {22, "Timkostnad", "Cost per hour", "m.CostPerHour"},
             {23, "Timpris", "Price per hour", "m.PricePerHour"},
             {24, "Efter, förnamn", "Last, firstname", "m.User_LName || ', ' || m.User_FName"},
         }},
        {"Phase", "Phase", "KX_Phase", "ph", kPhases,
         {
             {0, "Nr.", "No:", "ph.PhaseID"},
             {1, "Status", "State", "ph.State"},
             {2, "Svensk namn", "Swedish name", "ph.SE"},
             {3, "Engelsk namn", "English name", "ph.UK"},
             {4, "Svensk beskrivning", "Swedish description", "ph.SEPhase_Description"},
             {5, "Engelsk beskrivning", "English description", "ph.UKPhase_Description"},
             {6, "Skapare", "Created By", "ph.CreatedBy"},
             {7, "Ägare", "Owned By", "ph.OwnedBy"},
             {8, "Planerad tid", "Planned time", "(SELECT COALESCE(SUM(x.PlannedTime), 0) / 60.0 FROM KX_PlannedTime x WHERE x.ProjectID = pp.ProjectID AND x.PhaseID = pp.PhaseID)"},
             {9, "Verklig tid", "Real time", "(SELECT COALESCE(SUM(x.RegTime), 0) / 60.0 FROM NURV_TimeTable x WHERE x.ProjectID = pp.ProjectID AND x.PhaseID = pp.PhaseID)"},
             {10, "Planerad-verklig tid", "Planned-real time", "(SELECT COALESCE(SUM(x.PlannedTime), 0) / 60.0 FROM KX_PlannedTime x WHERE x.ProjectID = pp.ProjectID AND x.PhaseID = pp.PhaseID) - (SELECT COALESCE(SUM(x.RegTime), 0) / 60.0 FROM NURV_TimeTable x WHERE x.ProjectID = pp.ProjectID AND x.PhaseID = pp.PhaseID)"},
             {11, "Timkostnad", "Cost per hour", "pp.CostPerHour"},
             {12, "Timpris", "Price per hour", "pp.PricePerHour"},
         }},
        {"Aktivitet", "Part", "KX_Part", "pa", kParts,
         {
             {0, "Nr.", "No:", "pa.PartID"},
             {1, "Status", "State", "pa.State"},
             {2, "Svensk namn", "Swedish name", "pa.SE"},
             {3, "Engelsk namn", "English name", "pa.UK"},
             {4, "Svensk beskrivning", "Swedish description", "pa.SEPart_Description"},
             {5, "Engelsk beskrivning", "English description", "pa.UKPart_Description"},
             {6, "Skapare", "Created By", "pa.CreatedBy"},
             {7, "Ägare", "Owned By", "pa.OwnedBy"},
             {8, "Planerad tid", "Planned time", "(SELECT COALESCE(SUM(x.PlannedTime), 0) / 60.0 FROM KX_PlannedTime x WHERE x.ProjectID = ppp.ProjectID AND x.PhaseID = ppp.PhaseID AND x.PartID = ppp.PartID)"},
             {9, "Verklig tid", "Real time", "(SELECT COALESCE(SUM(x.RegTime), 0) / 60.0 FROM NURV_TimeTable x WHERE x.ProjectID = ppp.ProjectID AND x.PhaseID = ppp.PhaseID AND x.PartID = ppp.PartID)"},
             {10, "Planerad-verklig tid", "Planned-real time", "(SELECT COALESCE(SUM(x.PlannedTime), 0) / 60.0 FROM KX_PlannedTime x WHERE x.ProjectID = ppp.ProjectID AND x.PhaseID = ppp.PhaseID AND x.PartID = ppp.PartID) - (SELECT COALESCE(SUM(x.RegTime), 0) / 60.0 FROM NURV_TimeTable x WHERE x.ProjectID = ppp.ProjectID AND x.PhaseID = ppp.PhaseID AND x.PartID = ppp.PartID)"},
             {11, "Timkostnad", "Cost per hour", "ppp.CostPerHour"},
             {12, "Timpris", "Price per hour", "ppp.PricePerHour"},
         }},
        {"Fakt.Status", "InvoiceStatus", "KX_Billing_Status", "i", kRows,
         {
             {0, "Nr.", "No:", "i.InvoiceStatusID"},
             {1, "Svensk text", "Swedish text", "i.SE"},
             {2, "Engelsk text", "English text", "i.UK"},
         }},
        {"TidsTabel", "TimeTable", "NURV_TimeTable", "t", kRows,
         {
             {0, "Användernamn", "UserName", "t.UserName"},
             {1, "Reg.Datum", "Reg.Date", "t.RegDate"},
             {2, "Projektnr.", "Project No:", "t.ProjectID"},
             {3, "Phasenr.", "Phase No:", "t.PhaseID"},
             {4, "Aktivitetsnr.", "Part No:", "t.PartID"},
             {5, "Kommentar", "Comments", "t.Comments"},
             {6, "SenastÄndrad", "LastEdited", "t.LastEdited"},
             {7, "FakturaStatus", "InvoiceStatus", "t.InvoiceStatus"},
             {8, "FakturaNr.", "InvoiceNumber", "t.InvoiceNumber"},
             {9, "Tid", "Time", "t.RegTime"},
             {10, "S:a Tid", "Total Time", "sum(t.RegTime)"},
             {11, " ", " ", "NULL"},
             {12, " ", " ", "NULL"},
             {13, " ", " ", "NULL"},
             {14, " ", " ", "NULL"},
             {15, " ", " ", "NULL"},
         }},
        {"Material", "Materiel", "NURV_Extra", "t", kRows,
         {
             {0, "Användernamn", "UserName", "t.UserName"},
             {1, "Reg.Datum", "Reg.Date", "t.RegDate"},
             {2, "Projektnr.", "Project No:", "t.ProjectID"},
             {3, "Phasenr.", "Phase No:", "t.PhaseID"},
             {4, "Aktivitetsnr.", "Part No:", "t.PartID"},
             {5, "Artikel", "Article", "t.Article"},
             {6, "SenastÄndrad", "LastEdited", "t.RegDate"},
             {7, "FakturaStatus", "InvoiceStatus", "t.InvoiceStatus"},
             {8, "FakturaNr.", "InvoiceNumber", "t.InvoiceNumber"},
             {9, " ", " ", "NULL"},
             {10, " ", " ", "NULL"},
             {11, " ", " ", "NULL"},
             {12, " ", " ", "NULL"},
             {13, "Enhet", "Unit", "t.Unit"},
             {14, "Antal", "Quantity", "t.Quantity"},
             {15, "A'pris", "UnitPrice", "t.Price"},
             {16, "Pris", "Price", "t.Price*t.Quantity"},
             {17, "S:a Pris", "Total Price", "sum(t.Price*t.Quantity)"},
         }},
        {"Kostnadstyp", "Cost-dependency", "KX_CostType", "ct", kProjects,
         {
             {0, "Nr.", "No:", "ct.CostType"},
             {1, "Svensk text", "Swedish text", "ct.SE"},
             {2, "Engelsk text", "English text", "ct.UK"},
         }},
        {"Faktureringsunderlaghuvud", "Invoicebase-header", "KX_BillingBase_Header", "bh", kBases,
         {
             {0, "Nr.", "No:", "bh.InvoiceBaseNumber"},
             {1, "Kundnr.", "Customer no:.", "bh.CustomerID"},
             {2, "Datum", "Date", "bh.RegDate"},
             {3, "Prefix", "Prefix", "bh.NumberPrefix"},
             {4, "Skapt av", "Created by", "bh.Createdby"},
             {5, "Status", "State", "bh.InvoiceStatus"},
             {6, "Pristyp", "PriceType", "bh.PriceType"},
             {7, "Visningsformat", "Listformat", "bh.ListFormat"},
             {8, "Betalningsvillkor", "Paymentterms", "bh.PaymentTerms"},
             {9, "Leveransvillkor", "Deliveryterms", "bh.DeliveryTerms"},
             {10, "Moms", "VAT", "bh.VAT"},
             {11, "Leveranssätt", "Ship via", "bh.Shipvia"},
             {12, "Vår referens", "Our reference", "bh.OurReference"},
             {13, "Er referens", "Your reference", "bh.YourReference"},
             {14, "Förfalladag", "Paymentday", "bh.LastPaymentDate"},
             {15, "Kommentar", "Comments", "bh.Comments"},
             {16, "Adresse", "Address", "bh.Address"},
             {17, "Postnr.", "ZIPcode", "bh.Zipcode"},
             {18, "Stad", "City", "bh.City"},
             {19, "Land", "Country", "bh.Country"},
             {20, "Ert ordernummer", "Your ordernumber", "bh.YourOrderNumber"},
             {21, "Dröjsmålsränta", "Overdueinterest", "bh.OverdueInterest"},
             {22, "NettoBelopp", "Invoice total", "bh.InvoiceTotal"},
             {23, "Fakturanr.", "Invoice no:", "bh.InvoiceNumber"},
         }},
        {"Fakturahuvud", "Invoice-header", "KX_Billing_Header", "ih", kInvoices,
         {
             {0, "Nr.", "No:", "ih.InvoiceNumber"},
             {1, "Kundnr.", "Customer no:.", "ih.CustomerID"},
             {2, "Datum", "Date", "ih.RegDate"},
             {3, "Prefix", "Prefix", "ih.NumberPrefix"},
             {4, "Skapt av", "Created by", "ih.Createdby"},
             {5, "Status", "State", "ih.InvoiceStatus"},
             {6, "Pristyp", "PriceType", "ih.PriceType"},
             {7, "Visningsformat", "Listformat", "ih.ListFormat"},
             {8, "Betalningsvillkor", "Paymentterms", "ih.PaymentTerms"},
             {9, "Leveransvillkor", "Deliveryterms", "ih.DeliveryTerms"},
             {10, "Moms", "VAT", "ih.VAT"},
             {11, "Leveranssätt", "Ship via", "ih.Shipvia"},
             {12, "Vår referens", "Our reference", "ih.OurReference"},
             {13, "Er referens", "Your reference", "ih.YourReference"},
             {14, "Förfalladag", "Paymentday", "ih.LastPaymentDate"},
             {15, "Kommentar", "Comments", "ih.Comments"},
             {16, "Adresse", "Address", "ih.Address"},
             {17, "Postnr.", "ZIPcode", "ih.Zipcode"},
             {18, "Stad", "City", "ih.City"},
             {19, "Land", "Country", "ih.Country"},
             {20, "Ert ordernummer", "Your ordernumber", "ih.YourOrderNumber"},
             {21, "Dröjsmålsränta", "Overdueinterest", "ih.OverdueInterest"},
             {22, "Att betala", "Total to pay", "ih.InvoiceTotal"},
             {23, "Betalning", "Total payment", "ih.PaymentTotal"},
             {24, "Journalnummer", "Journal no:", "ih.JournalNumber"},
         }},
        {"Aktivitet", "Activity", "NURV_Activity", "ac", kRows,
         {
             {0, "Nr.", "No:", "ac.ActivityID"},
             {1, "Status", "State", "ac.State"},
             {2, "Svensk namn", "Swedish name", "ac.SE"},
             {3, "Engelsk namn", "English name", "ac.UK"},
             {4, "Svensk beskrivning", "Swedish description", "ac.SEActivity_Description"},
             {5, "Engelsk beskrivning", "English description", "ac.UKActivity_Description"},
             {6, "Skapare", "Created By", "ac.CreatedBy"},
             {7, "Ägare", "Owned By", "ac.OwnedBy"},
             {8, "Timkostnad", "Cost per hour", "ac.CostPerHour"},
             {9, "Timpris", "Price per hour", "ac.PricePerHour"},
         }},
    };
    return tables;
}

const Column* findColumn(int table, int column) {
    if (table < 0 || table > 14 || column < 0 || column > 24) return nullptr;
    for (const Column& c : dictionary()[static_cast<size_t>(table)].columns)
        if (c.no == column) return &c;
    return nullptr;
}

std::string columnExpression(int table, int column) {
    const Column* c = findColumn(table, column);
    return c ? c->expr : "NULL";
}

bool isAmountColumn(int table, int column) {
    switch (table) {
    case 0: return column >= 11 && column <= 24;
    case 6: case 7: return column >= 8 && column <= 12;
    case 10: return column >= 14 && column <= 17;
    case 12: return column == 22;
    case 13: return column == 22 || column == 23;
    case 14: return column == 8 || column == 9;
    default: return false;
    }
}

bool isPriceColumn(int table, int column) {
    switch (table) {
    case 0: return column == 14 || (column >= 16 && column <= 24);
    case 6: case 7: return column == 11 || column == 12;
    case 14: return column == 8 || column == 9;
    default: return false;
    }
}

bool isCutDate(int table, int column) { return (table == 12 || table == 13) && column == 2; }

std::string cp1252(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool isNameColumn(int column) { return column == 0 || column == 2 || column == 3 || column == 24; }

}  // namespace browser
