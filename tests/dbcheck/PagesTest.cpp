// The check's page and the rows it leaves, compared with those recorded in
// pages.golden (one line per case: name, a hash of the page, a hash of the
// rows of every table the check reads or writes). Each case brings one fault
// into the small world, so that every statement that finds or mends rows is
// reached once with something to find, and also several faults at once.
// KX_DBCHECK_RECORD=DIR writes pages.golden anew (in the source folder) and
// the pages and rows into DIR.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "DbCheckFixture.h"

using namespace kxtest;
using namespace dbchecktest;

namespace {

// The column list for time rows. A case appends one or more value tuples to it, each with 12
// values in this order.
const char* kTime = "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, "
                    "TimeTypeID, ExportStatus, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES ";
// The column list for extras. Each tuple appended after it needs 16 values in this order.
const char* kExtra = "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, "
                     "Quantity, Unit, Price, RegDate, ExportStatus, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) "
                     "VALUES ";
// Adds the user 'gone' to both user tables as an active user of role 3. many_at_once uses it as a
// part responsible and as a time row user.
const char* kGhostUser = "INSERT INTO ELQ_Users (UserName, User_LName) VALUES ('gone', 'Lastgone');"
                         "INSERT INTO KX_Users (UserName, User_Role, Active_Status, ResultUnit, UserGroupID) VALUES "
                         "('gone', 3, 1, '100', 0);";

// The name keys the golden file and names the recorded files. The fault is empty when the case
// adds nothing.
struct Case {
    const char* name;
    std::string fault;
};

// t and x are std::string so that a case can join string literals with +, which two plain char
// pointers cannot do. Cases that need several kinds of rows chain their SQL the same way.
std::vector<Case> cases() {
    std::string t = kTime, x = kExtra;
    return {
        {"clean", ""},
        {"user_unset_numbers", "UPDATE KX_Users SET CostPerHour = NULL, TimeFormat = NULL, User_Rights = NULL, "
                               "ProjectOrder = NULL WHERE UserName = 'anna';"},
        {"invoice_unset_columns", "INSERT INTO KX_Billing_Header (InvoiceNumber, CustomerID, PriceType, CountryGroup, "
                                  "CreatedBy, LanguageID, ProjectID) VALUES (1, 1, 9, 9, 'ghost', 'XX', 77);"},
        {"invoice_base_unset_columns", "INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, CustomerID, PriceType, "
                                       "CountryGroup, CreatedBy, LanguageID, ProjectID, ExportStatus, InvoiceStatus, "
                                       "InvoiceTotal, ListFormat, OverdueInterest, VAT, VATPercent) VALUES (1, 1, 0, 0, "
                                       "'lead', 'EN', 1, NULL, 0, 0, 63, 0, 0, 0);"},
        {"project_unset_numbers", "UPDATE KX_Project SET CostPerHour = NULL, PlannedCost = NULL, PlannedPrice = NULL, "
                                  "PricePerHour = NULL, RealCost = NULL, RealPrice = NULL, NoOfPayments = 0, "
                                  "ProjectGroup = 5;"},
        {"project_unknown_codes", "UPDATE KX_Project SET CostType = 9, PriceType = NULL, DescLanguage = 'XX', State = "
                                  "77;"},
        {"phase_row_of_no_project", "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Responsible_UserName, "
                                    "CostPerHour, PricePerHour) VALUES (77, 10, 1, 'lead', 0, 0);"},
        {"phase_row_of_no_catalogue_phase", "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, "
                                            "Responsible_UserName, CostPerHour, PricePerHour) VALUES (1, 30, 1, "
                                            "'lead', 0, 0);"},
        {"part_of_no_project", "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, "
                               "Responsible_UserName, CostPerHour, PricePerHour) VALUES (77, 10, 100, 1, 'lead', 0, "
                               "0);"},
        {"part_of_no_catalogue_part", "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, "
                                      "Responsible_UserName, CostPerHour, PricePerHour) VALUES (1, 10, 300, 1, 'lead', "
                                      "0, 0);"},
        {"part_without_phase_row", "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, "
                                   "PartDescription, Part_Order, Responsible_UserName, CostPerHour, PricePerHour) "
                                   "VALUES (1, 20, 200, 1, 'Walls', 2, 'lead', 0, 0);"},
        {"phase_cost_unset", "UPDATE KX_Project_Phase SET CostPerHour = NULL;"},
        {"phase_price_unset", "UPDATE KX_Project_Phase SET PricePerHour = NULL;"},
        {"part_cost_unset", "UPDATE KX_Project_Phase_Part SET CostPerHour = NULL;"},
        {"part_price_unset", "UPDATE KX_Project_Phase_Part SET PricePerHour = NULL;"},
        {"phase_responsible_removed", "UPDATE KX_Project_Phase SET Responsible_UserName = 'ghost';"},
        {"phase_responsible_unset", "UPDATE KX_Project_Phase SET Responsible_UserName = NULL;"},
        {"part_responsible_removed", "UPDATE KX_Project_Phase_Part SET Responsible_UserName = 'ghost';"},
        {"part_responsible_unset", "UPDATE KX_Project_Phase_Part SET Responsible_UserName = NULL;"},
        {"extra_unset_columns", x + "(7, 1, 10, 100, 'lead', NULL, NULL, NULL, NULL, NULL, NULL, '2026-03-02', NULL, "
                                    "NULL, NULL, NULL);"},
        {"extra_of_unknown_article", "INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES (5, 'Sup');"
                                     "INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, DelivID) VALUES (1, 'Nails', "
                                     "'Spik', 5);" +
                                         x + "(7, 1, 10, 100, 'lead', 0, 9, 'x', 1, 'pcs', 1, '2026-03-02', 0, 0, 0, "
                                             "0), (8, 1, 10, 100, 'lead', 3, 1, 'y', 1, 'pcs', 1, '2026-03-02', 0, 0, "
                                             "0, 0);"},
        {"extra_of_no_project", x + "(7, 77, 10, 100, 'lead', 0, 0, 'Taxi', 2, 'pcs', 1.5, '2026-03-02', 0, 0, 0, 0);"},
        {"extra_of_no_part", x + "(7, 1, 10, 300, 'lead', 0, 0, 'Taxi', 2, 'pcs', 1.5, '2026-03-02', 0, 0, 0, 0);"},
        {"extra_of_removed_user", x + "(7, 1, 10, 100, 'ghost', 0, 0, 'Taxi', 2, 'pcs', 1.5, '2026-03-02', 0, 0, 0, "
                                      "0);"},
        {"time_unset_statuses", t + "('lead', '2026-03-02', 1, 60, 1, 10, 100, 77, NULL, NULL, NULL, NULL);"},
        {"time_of_no_project", t + "('lead', '2026-03-02', 1, 60, 88, 10, 100, 0, 0, 0, 0, 0);"},
        {"time_of_no_part", t + "('lead', '2026-03-02', 1, 60, 1, 10, 300, 0, 0, 0, 0, 0);"},
        {"time_without_minutes_of_no_part", t + "('lead', '2026-03-02', 1, 0, 1, 10, 300, 0, 0, 0, 0, 0), ('lead', "
                                                "'2026-03-03', 1, NULL, 1, 20, 200, 0, 0, 0, 0, 0);"},
        {"time_of_unset_keys", t + "('lead', '2026-03-02', 1, 60, 1, NULL, 100, 0, 0, 0, 0, 0);"},
        {"time_of_removed_user", t + "('ghost', '2026-03-02', 1, 60, 1, 10, 100, 0, 0, 0, 0, 0);"},
        {"project_member_removed_user", "INSERT INTO KX_Project_Members VALUES (1, 'ghost');"},
        {"project_member_of_no_project", "INSERT INTO KX_Project_Members VALUES (77, 'anna');"},
        {"leader_not_member", "DELETE FROM KX_Project_Members;"},
        {"phase_member_removed_user", "INSERT INTO KX_Project_Phase_Members VALUES (1, 10, 'ghost');"},
        {"phase_member_of_no_phase_row", "INSERT INTO KX_Project_Phase_Members VALUES (1, 20, 'anna');"},
        {"phase_responsible_not_member", "DELETE FROM KX_Project_Phase_Members;"},
        {"part_member_removed_user", "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName) "
                                     "VALUES (1, 10, 100, 'ghost');"},
        {"part_member_of_no_part", "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName) "
                                   "VALUES (1, 10, 300, 'anna');"},
        {"part_responsible_not_member", "DELETE FROM KX_Project_Phase_Part_Members;"},
        {"time_user_not_part_member", "INSERT INTO KX_Project_Members VALUES (1, 'anna');"
                                      "INSERT INTO KX_Project_Phase_Members VALUES (1, 10, 'anna');" +
                                          t + "('anna', '2026-03-02', 1, 60, 1, 10, 100, 0, 0, 0, 0, 0);"},
        {"time_user_not_phase_member", "INSERT INTO KX_Project_Members VALUES (1, 'anna');"
                                       "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, "
                                       "UserName) VALUES (1, 10, 100, 'anna');" +
                                           t + "('anna', '2026-03-02', 1, 60, 1, 10, 100, 0, 0, 0, 0, 0);"},
        {"time_user_not_project_member", "INSERT INTO KX_Project_Phase_Members VALUES (1, 10, 'anna');"
                                         "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, "
                                         "UserName) VALUES (1, 10, 100, 'anna');" +
                                             t + "('anna', '2026-03-02', 1, 60, 1, 10, 100, 0, 0, 0, 0, 0);"},
        {"extra_user_not_member", x + "(7, 1, 10, 100, 'anna', 0, 0, 'Taxi', 2, 'pcs', 1.5, '2026-03-02', 0, 0, 0, "
                                      "0);"},
        {"time_moved_away_leaves_no_member", t + "('anna', '2026-03-02', 1, 60, 1, 10, 100, 0, 0, 0, 0, 0);"
                                                 "DELETE FROM NURV_TimeTable;"},
        {"plan_of_no_part", "INSERT INTO KX_PlannedTime VALUES ('2026-03-02', 'lead', 1, 10, 100, 60), ('2026-03-02', "
                            "'lead', 1, 20, 200, 60);"},
        {"plan_without_minutes_of_no_part", "INSERT INTO KX_PlannedTime VALUES ('2026-03-02', 'lead', 1, 20, 200, 0), "
                                            "('2026-03-03', 'lead', 1, 20, 300, NULL);"},
        {"plan_of_removed_user", "INSERT INTO KX_PlannedTime VALUES ('2026-03-02', 'ghost', 1, 10, 100, 60);"},
        {"calendar_days", "INSERT INTO KX_UserCalendar VALUES ('2026-03-02', 'anna', 0), ('2026-03-04', 'ghost', "
                          "480), ('2026-03-05', 'anna', 480);"},
        {"catalogue_unused", "INSERT INTO KX_Phase (PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES (30, 'Old', "
                             "'Gammal', 0, 'ghost', 'admin');"
                             "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES (300, "
                             "20, 'Roof', 'Tak', 0, 'admin', 'ghost'), (400, 40, 'Door', 'Dorr', 1, 'admin', "
                             "'admin');"},
        {"mends_apart_then_members_and_plans",
         "UPDATE KX_Users SET CostPerHour = NULL; UPDATE KX_Project SET RealCost = NULL;"
         "INSERT INTO KX_UserCalendar VALUES ('2026-03-02', 'anna', 0);"
         "INSERT INTO KX_Billing_Header (InvoiceNumber, CustomerID, CreatedBy) VALUES (1, 1, 'lead');" +
             t + "('lead', '2026-03-02', 1, NULL, 1, 10, 100, 0, NULL, 0, 0, 0), ('anna', '2026-03-02', 1, 60, 1, 10, "
                 "100, 0, 0, 0, 0, 0);"
                 "INSERT INTO KX_PlannedTime VALUES ('2026-03-02', 'lead', 1, 20, 200, 60);"},
        {"many_at_once", std::string(kGhostUser) +
                             "UPDATE KX_Project_Phase SET CostPerHour = NULL, Responsible_UserName = 'ghost';"
                             "UPDATE KX_Project_Phase_Part SET PricePerHour = NULL, Responsible_UserName = 'gone';"
                             "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, "
                             "Part_Order, Responsible_UserName, CostPerHour, PricePerHour) VALUES (1, 20, 200, 1, "
                             "'Walls', 2, 'lead', 0, 0), (77, 10, 100, 1, 'x', 1, 'lead', 0, 0);"
                             "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Responsible_UserName) VALUES "
                             "(78, 10, 1, 'lead');"
                             "INSERT INTO KX_Project_Members VALUES (1, 'ghost'), (77, 'anna');"
                             "INSERT INTO KX_Project_Phase_Members VALUES (1, 10, 'ghost'), (1, 30, 'anna');"
                             "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName) VALUES "
                             "(1, 10, 100, 'ghost'), (1, 10, 300, 'anna');" +
                             t + "('anna', '2026-03-02', 1, 60, 1, 10, 100, 0, NULL, 0, 0, 0), ('gone', '2026-03-02', "
                                 "1, 30, 1, 20, 200, 0, 0, 0, 0, 0);" +
                             x + "(7, 1, 20, 200, 'anna', NULL, 0, 'Taxi', 2, 'pcs', NULL, '2026-03-02', 0, 0, 0, 0);"
                                 "INSERT INTO KX_PlannedTime VALUES ('2026-03-02', 'ghost', 1, 10, 100, 60), "
                                 "('2026-03-02', 'lead', 1, 30, 300, 60);"},
    };
}

// The tables whose rows the check reads or writes.
const char* kTables[] = {
    "KX_Users", "KX_Project", "KX_Project_Phase", "KX_Project_Phase_Part", "KX_Project_Members",
    "KX_Project_Phase_Members", "KX_Project_Phase_Part_Members", "KX_Phase", "KX_Part", "KX_Project_Type",
    "KX_Phase_ProjectType", "KX_Phase_Part_ProjectType", "NURV_TimeTable", "NURV_Extra", "KX_PlannedTime",
    "KX_UserCalendar", "KX_DefaultTimes", "KX_UserHolidays", "KX_Holidays", "KX_ArticlesAndServices",
    "KX_Customers", "KX_Customer_Contacts", "KX_Deliverer_Contacts", "KX_ClientContacts", "KX_Folders",
    "KX_FolderContent", "KX_FolderClosed", "KX_Billing_Header", "KX_BillingBase_Header", "KX_LastProjects",
    "KX_TimeTypes", "KX_MonthSheet", "KX_HoursSpent", "KX_LoadPlan"};

// A 64-bit hash of the bytes of s. Each byte is combined in by exclusive or, and the result is
// multiplied with wraparound modulo 2^64. The hash therefore depends on the order of the bytes as
// well as on their values.
uint64_t hashOf(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Writes v as exactly 16 lowercase hex digits, padded with zeros; the 17th byte holds the
// terminator.
std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// The golden file sits in the folder named by KX_DBCHECK_SOURCE_DIR, so recording writes it there.
const std::string kGolden = std::string(KX_DBCHECK_SOURCE_DIR) + "/pages.golden";

}  // namespace

// With KX_DBCHECK_RECORD unset or empty, each case is compared with its recorded line. Otherwise
// nothing is compared, and the golden file and the files in DIR are written instead.
TEST_F(DbCheckTest, PagesAndRowsStayAsRecorded) {
    const char* recordDir = std::getenv("KX_DBCHECK_RECORD");
    // An empty value counts as unset, so setting the variable to nothing still compares.
    const bool record = recordDir && *recordDir;
    std::map<std::string, std::string> golden;
    {
        // A missing golden file leaves the map empty. Every case then fails against an empty text
        // instead of passing.
        std::ifstream in(kGolden);
        for (std::string line; std::getline(in, line);) {
            size_t tab = line.find('\t');
            // Lines without a tab are skipped. Everything after the name, the two hashes with a
            // tab between them, is kept as the value.
            if (tab != std::string::npos) golden[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    // One query gives, for every table, the md5 of all its rows as text sorted by that text,
    // joined with ' # '. Sorting makes each hash independent of the order rows are stored in. A
    // table with no rows gives null, which concat_ws leaves out.
    std::string rowsQuery = "SELECT concat_ws(' # '";
    for (const char* t : kTables)
        rowsQuery += std::string(", (SELECT md5(string_agg(t::text, ';' ORDER BY t::text)) FROM ") + t + " t)";
    rowsQuery += ")";

    std::ostringstream recorded;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh world.
        SetUp();
        // The world is first brought to what the check makes of it. The second check then meets
        // only the case's fault, and the hashes show that fault's effect alone.
        check();  // the world as the check leaves it
        // The clean case runs no SQL and records the page of a check that finds nothing.
        if (!c.fault.empty()) env->sql(c.fault);
        std::string page = check();
        std::string rows = value(rowsQuery);
        // A check that ran into an SQL error would leave the log, and its text is then shown.
        EXPECT_FALSE(env->fileExists("log/KX_sqllog.log")) << env->readFile("log/KX_sqllog.log");
        // The page hash and the rows hash, with a tab between them, in the form the golden file
        // keeps after the name.
        std::string line = hex(hashOf(page)) + "\t" + hex(hashOf(rows));
        // Collected for every case even when comparing, but written out only when recording.
        recorded << c.name << "\t" << line << "\n";
        if (record) {
            // Each case's page and rows go into DIR as name.html, so a changed hash can be traced
            // back to its text.
            std::ofstream(std::string(recordDir) + "/" + c.name + ".html", std::ios::binary)
                << page << "\n-- rows --\n" << rows << "\n";
        } else {
            // golden[c.name] gives an empty text for a case not yet recorded, so a new case fails
            // until it is recorded. The page is shown on failure.
            EXPECT_EQ(line, golden[c.name]) << page;
        }
    }
    // The golden file is rewritten whole after all cases, in the order cases() returns them.
    if (record) std::ofstream(kGolden) << recorded.str();
}
