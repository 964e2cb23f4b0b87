// The salary report and both salary export files: the files byte for byte,
// fields that do not fit, who is reported and who may export.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "TestSupport.h"

using namespace kxtest;

namespace {

// March 2026. anna (1001): 7.50 h of type 20 and 0 minutes of type 5 on the
// 2nd on project 100 (result unit "12AB"), 1.00 h of type 20 on the 3rd on
// project 101 ("A12"), a non-salary type and a day outside the period; one
// salary article of 70 characters and one article that is not for salary.
// bert (1002) has only a salary article.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Address, Zipcode, City, Language) VALUES
 ('anna', 'Anna', 'Ek', 'Storgatan 1', '11122', 'Stockholm', 'EN'),
 ('bert', 'Bert', 'Al', 'Lillgatan 2', '22233', 'Lund', 'EN'),
 ('cleo', 'Cleo', 'Berg', '', '', '', 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, EmployeNumber, ResultUnit) VALUES
 ('anna', 3, 1, 1001, '100'), ('bert', 3, 1, 1002, '200'), ('cleo', 3, 1, 1003, '100');
DELETE FROM KX_TimeTypes;
INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OnSalary, TypeNumber) VALUES
 (1, 'Normal time', 'Normaltid', 1, 20), (2, 'Overtime', 'Overtid', 1, 5), (3, 'Travel', 'Resa', 0, 30);
INSERT INTO KX_Project (ProjectID, Project_Title, State, ResultUnit) VALUES
 (100, 'Harbour', 1, '12AB'), (101, 'Bridge', 1, 'A12');
DELETE FROM KX_ArticlesAndServices;
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, OnSalary) VALUES
 (10, repeat('M', 60) || '0123456789', 'Mil', 1), (11, 'Hotel', 'Hotell', 0), (12, 'Meal', 'Mat', 1),
 (1000, 'Big', 'Stor', 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, TimeTypeID) VALUES
 ('anna', '2026-03-02', 1, 450, 100, 1), ('anna', '2026-03-02', 2, 0, 100, 2),
 ('anna', '2026-03-03', 1, 60, 101, 1), ('anna', '2026-03-03', 2, 90, 101, 3),
 ('anna', '2026-04-01', 1, 480, 100, 1), ('cleo', '2026-03-02', 1, 120, 100, 3);
INSERT INTO NURV_Extra (MKey, ProjectID, UserName, ArtID, Article, Quantity, Unit, Price, RegDate) VALUES
 (1, 100, 'anna', 10, 'Tr"ip', 12.5, 'km', 2.5, '2026-03-05'),
 (2, 100, 'anna', 11, 'Stay', 1, 'st', 900, '2026-03-05'),
 (3, 101, 'bert', 12, 'Lunch', 1, 'st', 45.5, '2026-03-06');
UPDATE KX_CompanyInfo SET CompanyName = 'Bygg "' || chr(197) || '" AB', TaxNumber = '556677-8899';
)SQL";

const std::string kRefusal = "The operation failed. Nothing was changed, or the changes were not completed.";
const std::string kZeros17(17, '0');
const std::string kLongName = std::string(60, 'M') + "0123456789";

std::string today() {
    char buf[16];
    std::time_t now = std::time(nullptr);
    std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&now));
    return buf;
}

std::string sieHead(const std::string& from, const std::string& to) {
    return "#FLAGGA 0\n#PROGRAM KALVENDOR 1.0\n#FORMAT PC8\n#GEN " + today() + " \"boss\"\n#SKAPAD " + today() +
           " \"boss\"\n#SIETYP 4\n#ORGNR 556677-8899\n#FNAMN \"Bygg \\\"\x8F\\\" AB\"\n#PERIODFROM " + from +
           "\n#PERIODTOM " + to + "\n";
}

class PayrollTest : public ::testing::Test {
protected:
    PayrollTest() : env("payroll") {
        env.sql(kFixture);
        boss = env.login("boss", 1);
        anna = env.login("anna", 3);
    }
    void settings(const std::string& program, const std::string& code) {
        env.sql("UPDATE KX_Settings SET SettingValue = '" + program + "' WHERE SettingName = 'SalaryProgram';"
                "UPDATE KX_Settings SET SettingValue = '" + code + "' WHERE SettingName = 'SalaryExportFileType';");
    }
    std::string run(std::vector<std::pair<std::string, std::string>> fields, const std::string& cookie) {
        fields.insert(fields.begin(), {{"Search", "1"}, {"FromDate", "2026-03-01"}, {"ToDate", "2026-03-31"}});
        CgiResult r = env.post("KX_PayrollExport", formBody(fields), cookie);
        EXPECT_EQ(r.exitCode, 0);
        return r.body();
    }
    std::string exportFile(const std::string& name) {
        std::string page = run({{"CreateSIE4", "1"}, {"FirstSelection", "1"}}, boss);
        EXPECT_NE(page.find("<a href=\"../excelfiles/" + name + "?rnd="), std::string::npos) << page;
        return env.readFile("excel/" + name);
    }
    TestEnv env;
    std::string boss, anna;
};

TEST_F(PayrollTest, FixedWidthFileInBothLayouts) {
    const std::string a = "2100000000001001";
    settings("hogia", "210000");
    EXPECT_EQ(exportFile("salary.txt"),
              "000000\n" +
                  a + "005000012000100      0000000000" + "0000000000" + kZeros17 + "260302260302\n" +
                  a + "020000012000100       000000750" + "0000000000" + kZeros17 + "260302260302\n" +
                  a + "020000000000101       000000100" + "0000000000" + kZeros17 + "260303260303\n" +
                  a + "010000012000100MMM... 000001250 000000250" + kZeros17 + "260305260305\n" +
                  "2100000000001002012000000000101Meal   000000100 000004550" + kZeros17 + "260306260306\n" +
                  "999999\n");

    const std::string b = "2140040000001001";
    const std::string blanks27(27, ' ');
    settings("hogia", "214004");
    std::string file = exportFile("salary.txt");
    EXPECT_EQ(file,
              "000000\n" +
                  b + "0050000000000" "0000000000" + kZeros17 + "260302260302" +
                  "12AB                100                 " + blanks27 + "\n" +
                  b + "020 000000750" "0000000000" + kZeros17 + "260302260302" +
                  "12AB                100                 " + blanks27 + "\n" +
                  b + "020 000000100" "0000000000" + kZeros17 + "260303260303" +
                  "A12                 101                 " + blanks27 + "\n" +
                  b + "010 000001250 000000250" + kZeros17 + "260305260305" +
                  "12AB                100                 " + blanks27 + std::string(60, 'M') + "012...\n" +
                  "2140040000001002012 000000100 000004550" + kZeros17 + "260306260306" +
                  "A12                 101                 " + blanks27 + "Meal" + std::string(62, ' ') + "\n" +
                  "999999\n");
    std::vector<std::string> lines = splitLines(file);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1].size(), 135u);
    EXPECT_EQ(lines[4].size(), 201u);
}

TEST_F(PayrollTest, SieFileOfThePeriod) {
    settings("Hogia", "210000");  // not exactly "hogia": the SIE file
    EXPECT_EQ(exportFile("lon.si"),
              sieHead("20260301", "20260331") +
                  "#ANST 1001\n{ \n"
                  "#LART 5 0.00 0.00\n[\n]\n"
                  "#LART 20 7.50 0.00\n[\n]\n"
                  "#LART 20 1.00 0.00\n[\n]\n"
                  "#LART 10 12.50 2.50\n[\n\n#INFO \"Trip MMMMMMMMMMM...\"\n]\n"
                  "} \n"
                  "#ANST 1002\n{ \n"
                  "#LART 12 1.00 45.50\n[\n\n#INFO \"Lunch Meal\"\n]\n"
                  "} \n");
    EXPECT_FALSE(env.fileExists("excel/salary.txt"));

    CgiResult r = env.post("KX_PayrollExport",
                           formBody({{"Search", "1"}, {"CreateSIE4", "1"}, {"FromDate", "2025-01-01"},
                                     {"ToDate", "2025-01-31"}}),
                           boss);
    EXPECT_NE(r.body().find("../excelfiles/lon.si?rnd="), std::string::npos);
    EXPECT_EQ(env.readFile("excel/lon.si"), sieHead("20250101", "20250131"));
}

// Both files of a period over a year end and a leap day: the users in user
// name order (capitals first), each user's time per day, type number, type
// and project, rows of one such group summed, a time row without minutes
// kept as 0, rows without a project, of a project that does not exist, of a
// non-salary type, outside the period or of a name without a user left out.
TEST_F(PayrollTest, FilesOfManyRowsInTheirOrder) {
    env.sql(R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language) VALUES ('Bo', 'Bo', 'Ny', 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, EmployeNumber, ResultUnit) VALUES ('Bo', 3, 1, 1004, '7');
INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OnSalary, TypeNumber) VALUES (4, 'Night', 'Natt', 1, 20);
INSERT INTO KX_Project (ProjectID, Project_Title, State, ResultUnit) VALUES (102, 'Tunnel', 1, '7');
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, TimeTypeID) VALUES
 ('anna', '2028-02-29', 1, 61, 101, 1), ('anna', '2027-12-30', 1, 30, 100, 4),
 ('anna', '2027-12-30', 2, 45, 100, 1), ('anna', '2027-12-30', 3, 15, 100, 1),
 ('anna', '2027-12-30', 4, 1, 100, 2), ('anna', '2027-12-30', 5, 100, 102, 1),
 ('anna', '2027-12-31', 1, NULL, 101, 1), ('anna', '2028-01-01', 1, 59, 999, 1),
 ('anna', '2028-01-01', 2, 2, NULL, 1), ('anna', '2028-01-01', 3, 480, 100, 3),
 ('anna', '2028-03-31', 1, 1, 100, 2), ('anna', '2028-04-01', 1, 480, 100, 1),
 ('anna', '2027-12-29', 1, 480, 100, 1), ('Bo', '2028-01-15', 1, 90, 101, 2),
 ('ghost', '2028-01-15', 1, 90, 101, 2), ('cleo', '2028-01-10', 1, 599, 102, 1),
 ('bert', '2028-01-03', 1, 100, 100, 1), ('bert', '2028-03-31', 1, 30, 100, 2);
INSERT INTO NURV_Extra (MKey, ProjectID, UserName, ArtID, Article, Quantity, Unit, Price, RegDate) VALUES
 (20, 102, 'Bo', 12, 'Lunch', 2, 'st', 45.5, '2028-01-20');
)SQL");
    auto file = [&](const std::string& name) {
        std::string page = env.post("KX_PayrollExport",
                                    formBody({{"Search", "1"}, {"CreateSIE4", "1"}, {"FirstSelection", "1"},
                                              {"FromDate", "2027-12-30"}, {"ToDate", "2028-03-31"}}),
                                    boss)
                               .body();
        EXPECT_NE(page.find("<a href=\"../excelfiles/" + name + "?rnd="), std::string::npos) << page;
        return env.readFile("excel/" + name);
    };
    auto lart = [](const char* type, const char* hours) {
        return std::string("#LART ") + type + " " + hours + " 0.00\n[\n]\n";
    };
    settings("", "");
    EXPECT_EQ(file("lon.si"), sieHead("20271230", "20280331") +
                                  "#ANST 1004\n{ \n" + lart("5", "1.50") +
                                  "#LART 12 2.00 45.50\n[\n\n#INFO \"Lunch Meal\"\n]\n} \n"
                                  "#ANST 1001\n{ \n" +
                                  lart("5", "0.02") + lart("20", "1.00") + lart("20", "1.67") + lart("20", "0.50") +
                                  lart("20", "0.00") + lart("20", "1.02") + lart("5", "0.02") +
                                  "} \n"
                                  "#ANST 1002\n{ \n" + lart("20", "1.67") + lart("5", "0.50") + "} \n"
                                  "#ANST 1003\n{ \n" + lart("20", "9.98") + "} \n");

    const std::string zeros = "0000000000" + kZeros17;
    settings("hogia", "210000");
    EXPECT_EQ(file("salary.txt"), "000000\n"
                                  "2100000000001004005000000000101       000000150" + zeros + "280115280115\n"
                                  "2100000000001004012000007000102Meal   000000200 000004550" + kZeros17 +
                                  "280120280120\n"
                                  "2100000000001001005000012000100       000000002" + zeros + "271230271230\n"
                                  "2100000000001001020000012000100       000000100" + zeros + "271230271230\n"
                                  "2100000000001001020000007000102       000000167" + zeros + "271230271230\n"
                                  "2100000000001001020000012000100       000000050" + zeros + "271230271230\n"
                                  "2100000000001001020000000000101      0000000000" + zeros + "271231271231\n"
                                  "2100000000001001020000000000101       000000102" + zeros + "280229280229\n"
                                  "2100000000001001005000012000100       000000002" + zeros + "280331280331\n"
                                  "2100000000001002020000012000100       000000167" + zeros + "280103280103\n"
                                  "2100000000001002005000012000100       000000050" + zeros + "280331280331\n"
                                  "2100000000001003020000007000102       000000998" + zeros + "280110280110\n"
                                  "999999\n");

    const std::string tail(44, ' ');  // the project's field and 27 blanks
    const std::string a12 = "A12                 101" + tail, ab12 = "12AB                100" + tail,
                      seven = "7                   102" + tail;
    settings("hogia", "214004");
    EXPECT_EQ(file("salary.txt"), "000000\n"
                                  "2140040000001004005 000000150" + zeros + "280115280115" + a12 + "\n"
                                  "2140040000001004012 000000200 000004550" + kZeros17 + "280120280120" + seven +
                                  "Meal" + std::string(62, ' ') + "\n"
                                  "2140040000001001005 000000002" + zeros + "271230271230" + ab12 + "\n"
                                  "2140040000001001020 000000100" + zeros + "271230271230" + ab12 + "\n"
                                  "2140040000001001020 000000167" + zeros + "271230271230" + seven + "\n"
                                  "2140040000001001020 000000050" + zeros + "271230271230" + ab12 + "\n"
                                  "2140040000001001020" "0000000000" + zeros + "271231271231" + a12 + "\n"
                                  "2140040000001001020 000000102" + zeros + "280229280229" + a12 + "\n"
                                  "2140040000001001005 000000002" + zeros + "280331280331" + ab12 + "\n"
                                  "2140040000001002020 000000167" + zeros + "280103280103" + ab12 + "\n"
                                  "2140040000001002005 000000050" + zeros + "280331280331" + ab12 + "\n"
                                  "2140040000001003020 000000998" + zeros + "280110280110" + seven + "\n"
                                  "999999\n");

    // The SIE file writes time below zero with its sign.
    env.sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, TimeTypeID) VALUES "
            "('cleo', '2028-01-11', 1, -90, 102, 1);");
    settings("", "");
    EXPECT_NE(file("lon.si").find("#ANST 1003\n{ \n" + lart("20", "9.98") + lart("20", "-1.50") + "} \n"),
              std::string::npos);
}

TEST_F(PayrollTest, ValueWiderThanItsFieldRefusesTheFile) {
    settings("hogia", "210000");
    env.writeFile("excel/salary.txt", "earlier\n");
    struct Case {
        const char* fixture;
        const char* named;
    };
    const Case cases[] = {
        {"INSERT INTO NURV_Extra (MKey, ProjectID, UserName, ArtID, Article, Quantity, Price, RegDate) VALUES "
         "(9, 100, 'anna', 1000, 'x', 1, 1, '2026-03-07')",
         "anna, 2026-03-07, 100, ArtID, 1000"},
        {"INSERT INTO NURV_Extra (MKey, ProjectID, UserName, ArtID, Article, Quantity, Price, RegDate) VALUES "
         "(9, 100, 'anna', 12, 'x', 1, 10000000, '2026-03-07')",
         "anna, 2026-03-07, 100, Price, 10000000.00"},
        {"INSERT INTO NURV_Extra (MKey, ProjectID, UserName, ArtID, Article, Quantity, Price, RegDate) VALUES "
         "(9, 100, 'anna', 12, 'x', -1, 1, '2026-03-07')",
         "anna, 2026-03-07, 100, Quantity, -1.00"},
        {"UPDATE KX_Project SET ResultUnit = '1234567' WHERE ProjectID = 101", "anna, 2026-03-03, 101, ResultUnit, 1234567"},
        {"INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, TimeTypeID) VALUES "
         "('anna', '2026-03-09', 1, -90, 100, 1)",
         "anna, 2026-03-09, 100, RegTime, -1.50"},
        {"INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, TimeTypeID) VALUES "
         "('anna', '2026-03-09', 1, 600000000, 100, 1)",
         "anna, 2026-03-09, 100, RegTime, 10000000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        env.sql(std::string(c.fixture) + ";");
        std::string page = run({{"CreateSIE4", "1"}}, boss);
        env.sql("DELETE FROM NURV_Extra WHERE MKey = 9; DELETE FROM NURV_TimeTable WHERE RegDate = '2026-03-09';"
                "UPDATE KX_Project SET ResultUnit = 'A12' WHERE ProjectID = 101;");
        EXPECT_NE(page.find(c.named), std::string::npos) << page;
        EXPECT_EQ(page.find("excelfiles"), std::string::npos);
        EXPECT_EQ(env.readFile("excel/salary.txt"), "earlier\n");
    }
}

TEST_F(PayrollTest, ReportSectionsAndWhoIsReported) {
    // FirstSelection other than 2 reports everyone, whatever names are posted.
    std::string all = run({{"FirstSelection", "1"}, {"UserName", "bert"}}, boss);
    size_t ek = all.find("<b>Ek, Anna</b>"), al = all.find("<b>Al, Bert</b>");
    ASSERT_NE(ek, std::string::npos) << all;
    ASSERT_NE(al, std::string::npos);
    EXPECT_EQ(all.find("Berg, Cleo"), std::string::npos);  // only non-salary time
    std::string annaPart = all.substr(ek, al - ek), bertPart = all.substr(al);
    // Her types in TypeNumber order, 0 minutes included; the expense heading once.
    size_t t5 = annaPart.find("width=\"10%\">5</td>"), t20 = annaPart.find("width=\"10%\">20</td>");
    EXPECT_NE(t5, std::string::npos);
    EXPECT_LT(t5, t20);
    EXPECT_NE(annaPart.find("Normal time</td>"), std::string::npos);
    EXPECT_NE(annaPart.find("> 8.50&nbsp;</td>"), std::string::npos) << annaPart;
    EXPECT_NE(annaPart.find("&nbsp;t:tt</td>"), std::string::npos);
    EXPECT_NE(annaPart.find("Tr&#34;ip " + std::string(26, 'M') + "...&nbsp;"), std::string::npos) << annaPart;
    EXPECT_NE(annaPart.find(">31.25</td>"), std::string::npos);
    EXPECT_EQ(annaPart.find("Stay"), std::string::npos);
    // bert has only an article: no salary rows, the heading and his row.
    EXPECT_EQ(bertPart.find("t:tt"), std::string::npos);
    EXPECT_NE(bertPart.find("Expenses:"), std::string::npos);
    EXPECT_NE(bertPart.find("Lunch Meal&nbsp;"), std::string::npos);

    std::string chosen = run({{"FirstSelection", "2"}, {"UserName", "bert"}}, boss);
    EXPECT_EQ(chosen.find("Ek, Anna"), std::string::npos);
    EXPECT_NE(chosen.find("Al, Bert"), std::string::npos);

    // A member reports on himself whatever he posts, and may not export.
    std::string own = run({{"FirstSelection", "2"}, {"UserName", "bert"}}, anna);
    EXPECT_NE(own.find("Ek, Anna"), std::string::npos);
    EXPECT_EQ(own.find("Al, Bert"), std::string::npos);
    settings("", "");
    std::string refused = run({{"CreateSIE4", "1"}}, anna);
    EXPECT_NE(refused.find(kRefusal), std::string::npos) << refused;
    EXPECT_EQ(refused.find("<html>"), 0u);  // the search page with the refusal on top
    CgiResult forbidden = env.post("KX_PayrollExport",
                                   formBody({{"Search", "1"}, {"FromDate", "2026-03-01"}, {"CreateSIE4", "1"}}), anna);
    EXPECT_EQ(forbidden.headers().find("Status: 403"), 0u) << forbidden.headers();
    EXPECT_NE(forbidden.body().find("value=\"2026-03-01\""), std::string::npos);  // the choices kept
    EXPECT_FALSE(env.fileExists("excel/lon.si"));
}

// A read that fails leaves the earlier file whole: no file is made of the
// rows read before the failure, in either layout.
TEST_F(PayrollTest, FailedReadKeepsTheEarlierFile) {
    struct Case {
        const char* program;
        const char* file;
        const char* breakRead;
        const char* restore;
        const char* error;
    };
    const Case cases[] = {
        {"", "lon.si", "ALTER TABLE KX_TimeTypes RENAME COLUMN TypeNumber TO TypeNo",
         "ALTER TABLE KX_TimeTypes RENAME COLUMN TypeNo TO TypeNumber",
         "The operation failed. Nothing was changed, or the changes were not completed."},
        {"hogia", "salary.txt", "ALTER TABLE KX_TimeTypes RENAME COLUMN TypeNumber TO TypeNo",
         "ALTER TABLE KX_TimeTypes RENAME COLUMN TypeNo TO TypeNumber",
         "The operation failed. Nothing was changed, or the changes were not completed."},
        {"", "lon.si", "ALTER TABLE NURV_Extra RENAME COLUMN MKey TO MKeyX",
         "ALTER TABLE NURV_Extra RENAME COLUMN MKeyX TO MKey",
         "The operation failed. Nothing was changed, or the changes were not completed."},
        {"hogia", "salary.txt", "ALTER TABLE NURV_Extra RENAME COLUMN MKey TO MKeyX",
         "ALTER TABLE NURV_Extra RENAME COLUMN MKeyX TO MKey",
         "The operation failed. Nothing was changed, or the changes were not completed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.breakRead);
        settings(c.program, "210000");
        env.writeFile(std::string("excel/") + c.file, "earlier\n");
        env.sql(std::string(c.breakRead) + ";");
        std::string page = run({{"CreateSIE4", "1"}, {"FirstSelection", "1"}}, boss);
        env.sql(std::string(c.restore) + ";");
        EXPECT_EQ(page, c.error);
        EXPECT_EQ(env.readFile(std::string("excel/") + c.file), "earlier\n");
        size_t files = 0;  // no temporary file left behind
        for (const auto& e : std::filesystem::directory_iterator(env.path("excel"))) files += e.is_regular_file();
        EXPECT_EQ(files, 1u);
        // Whole again, the file is written.
        EXPECT_NE(run({{"CreateSIE4", "1"}, {"FirstSelection", "1"}}, boss).find("excelfiles/" + std::string(c.file)),
                  std::string::npos);
        EXPECT_NE(env.readFile(std::string("excel/") + c.file), "earlier\n");
        std::filesystem::remove(env.path(std::string("excel/") + c.file));
    }
}

// A selection that cannot be read answers the search page itself, whole,
// with the field named in the user's language and the choices kept; neither
// the report nor the salary file is made.
TEST_F(PayrollTest, BadSelectionAnswersTheSearchPageAndWritesNothing) {
    settings("", "");
    env.writeFile("excel/lon.si", "earlier\n");
    const std::string lead = "<p class=\"error\">The report was not made and no salary file was written: a value of "
                             "the selection cannot be used. ";
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string named, kept;
    };
    const std::string chosen = "new UserName(\"bert\")";
    const Case cases[] = {
        {{{"FromDate", "2026-03-01' OR '1'='1"}, {"ToDate", "2026-03-31"}}, "From date: is not a valid value.",
         "value=\"2026-03-01&#39; OR &#39;1&#39;="},
        {{{"FromDate", "2026-02-30"}, {"ToDate", "2026-03-31"}}, "From date: is not a valid value.",
         "value=\"2026-02-30\""},
        {{{"FromDate", ""}, {"ToDate", "2026-03-31"}}, "From date: is missing.", "value=\"2026-03-31\""},
        {{{"FromDate", "2026-03-01"}}, "To date: is missing.", "value=\"2026-03-01\""},
        {{{"FromDate", "2026-03-31"}, {"ToDate", "2026-03-01"}}, "To date: is outside the allowed values.",
         "value=\"2026-03-31\""},
        {{{"FromDate", "2026-03-01"}, {"ToDate", "2026-03-31"}, {"FirstSelection", "2'"}},
         "Users: is not a valid value.", "value=\"2026-03-01\""},
        // Chosen users, but none chosen (or one that no user name can be).
        {{{"FromDate", "2026-03-01"}, {"ToDate", "2026-03-31"}, {"FirstSelection", "2"}}, "Users: is missing.",
         "if (2 == 2)"},
        {{{"FromDate", "2026-03-01"}, {"ToDate", "2026-03-31"}, {"FirstSelection", "2"}, {"UserName", "bert"},
          {"UserName", std::string(16, 'b')}},
         "Users: is outside the allowed values.", chosen},
        {{{"FromDate", "2026-03-01"}, {"ToDate", "2026-03-31"}, {"FirstSelection", "2"}, {"UserName", "bert"},
          {"UserName", "b\x01"}},
         "Users: is not a valid value.", chosen},
    };
    for (const bool file : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.named + (file ? " (file)" : " (report)"));
            std::vector<std::pair<std::string, std::string>> fields = {{"Search", "1"},
                                                                       {"CreateSIE4", file ? "1" : "0"}};
            fields.insert(fields.end(), c.fields.begin(), c.fields.end());
            std::string page = env.post("KX_PayrollExport", formBody(fields), boss).body();
            EXPECT_EQ(page.find("<html>"), 0u) << page;
            EXPECT_NE(page.find("charset=windows-1252"), std::string::npos);
            EXPECT_NE(page.find("href=\"../OVS_StyleSheet.css\""), std::string::npos);
            EXPECT_NE(page.find("<body onload=\"showUsers()\"><p class=\"error\">"), std::string::npos) << page;
            EXPECT_NE(page.find(lead + c.named + "</p>"), std::string::npos) << page;
            EXPECT_NE(page.find(c.kept), std::string::npos) << page;
            EXPECT_EQ(page.find("<b>Ek, Anna</b>"), std::string::npos);
            EXPECT_EQ(env.readFile("excel/lon.si"), "earlier\n");
        }
    }
    // A value outside the two requests is no request at all: the program's
    // error answer, and nothing written.
    CgiResult unknown = env.post("KX_PayrollExport",
                                 formBody({{"Search", "1"}, {"CreateSIE4", "01"}, {"FromDate", "2026-03-01"},
                                           {"ToDate", "2026-03-31"}}),
                                 boss);
    EXPECT_EQ(unknown.headers().find("Status: 400"), 0u) << unknown.output;
    EXPECT_EQ(env.readFile("excel/lon.si"), "earlier\n");

    std::string page;

    // In the user's language.
    page = env.post("KX_PayrollExport", formBody({{"Search", "1"}, {"FromDate", "2026-13-01"}, {"ToDate", "2026-03-31"}}),
                    env.login("chef", 1, "SE"))
               .body();
    EXPECT_NE(page.find("Rapporten gjordes inte och ingen l\xF6nefil skrevs: ett v\xE4rde i urvalet kan inte "
                        "anv\xE4ndas. Fr\xE5n datum: \xE4r inte ett giltigt v\xE4rde."),
              std::string::npos)
        << page;

    // The good request still writes the file.
    EXPECT_NE(run({{"CreateSIE4", "1"}, {"FirstSelection", "2"}, {"UserName", "bert"}}, boss).find("excelfiles/lon.si"),
              std::string::npos);
    EXPECT_NE(env.readFile("excel/lon.si").find("#ANST 1002"), std::string::npos);
}

// The export rewrites a shared file: only a post from our own pages makes it.
// The report itself still answers a link.
TEST_F(PayrollTest, ExportOnlyByPostFromOurSite) {
    settings("", "");
    env.writeFile("excel/lon.si", "earlier\n");
    const std::string query = "Search=1&FirstSelection=1&FromDate=2026-03-01&ToDate=2026-03-31&CreateSIE4=";
    for (const char* value : {"1", "01", "2"}) {
        SCOPED_TRACE(value);
        CgiResult r = env.get("KX_PayrollExport", query + value, boss);
        // A served write by GET is refused; a value it does not serve is no request.
        EXPECT_EQ(r.headers().find(std::string(value) == "1" ? "Status: 403" : "Status: 400"), 0u) << r.headers();
        EXPECT_EQ(r.body().find("excelfiles"), std::string::npos);
    }
    CgiRequest foreign;
    foreign.method = "POST";
    foreign.contentType = "application/x-www-form-urlencoded";
    foreign.body = query + "1";
    foreign.cookie = boss;
    foreign.env = {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}};
    EXPECT_EQ(env.run("KX_PayrollExport", foreign).headers().find("Status: 403"), 0u);
    EXPECT_EQ(env.readFile("excel/lon.si"), "earlier\n");

    for (const char* value : {"0", ""}) {
        SCOPED_TRACE(value);
        CgiResult r = env.get("KX_PayrollExport", query + value, boss);
        EXPECT_EQ(r.headers().find("Status: 403"), std::string::npos);
        EXPECT_NE(r.body().find("<b>Ek, Anna</b>"), std::string::npos) << r.body();
    }
    EXPECT_EQ(env.readFile("excel/lon.si"), "earlier\n");
}

TEST_F(PayrollTest, SearchPageAndHostileFields) {
    CgiResult leader = env.post("KX_PayrollExport", formBody({{"FirstSelection", "2"}, {"UserName", "x\"</script>"}}), boss);
    EXPECT_NE(leader.body().find("from_op[0] = new FromOption(\"Al, Bert\",\"bert\",\"200\")"), std::string::npos)
        << leader.body();
    EXPECT_NE(leader.body().find("userName[0] = new UserName(\"x\\\"\\x3C/script>\")"), std::string::npos);
    CgiResult member = env.post("KX_PayrollExport", "", anna);
    EXPECT_EQ(member.body().find("new FromOption("), std::string::npos);
    EXPECT_NE(member.body().find("userName[0] = new UserName(\"anna\")"), std::string::npos);

    settings("", "");
    // The fixed-width file's name must be one plain component.
    env.sql("UPDATE KX_Settings SET SettingValue = '../salary.txt' WHERE SettingName = 'SalaryExportFileName';");
    settings("hogia", "210000");
    EXPECT_NE(run({{"CreateSIE4", "1"}}, boss).find("The operation failed. Nothing was changed, or the changes were not completed."), std::string::npos);
    EXPECT_FALSE(env.fileExists("salary.txt"));
}

}  // namespace
