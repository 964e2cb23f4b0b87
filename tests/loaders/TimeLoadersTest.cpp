// Time sums, time rows, holidays, dimensions, time types and the writers,
// against the fixture of LoaderFixture.h.
#include <gtest/gtest.h>

#include <functional>

#include "Dates.h"
#include "LoaderFixture.h"
#include "TimeLoaders.h"
#include "LoadAll.h"

using namespace kxtest;

namespace {

class TimeLoaders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = &loaderEnv();
        env->sql(R"SQL(
INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES
  (1, '2026-12-24', 0, 'Christmas Eve', 'Julafton'), (2, '2026-12-31', 1, 'New Year''s Eve', 'Nyårsafton'),
  (3, '2027-01-06', 0, 'Epiphany', 'Trettondagen');
INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText) VALUES
  (1, -1, 'X', '2026-12-28', '2026-12-30', 'everyone'),
  (2, 2, 'X', '2026-07-01', '2026-07-31', 'group 2'),
  (3, 1, 'X', '2026-07-06', '2026-08-02', 'group 1'),
  (4, 2, 'anna', '2026-12-17', '2026-12-18', 'anna'),
  (5, 1, 'bob', '2026-12-21', '2026-12-23', 'bob'),
  (6, -1, 'X', '2025-12-29', '2025-12-31', 'last year');
)SQL");
    }
    static TestEnv* env;
};
TestEnv* TimeLoaders::env = nullptr;

}  // namespace

TEST(TimeSumsMath, PercentAndDifferences) {
    struct Case {
        int a, b, expected;
    } cases[] = {{50, 0, 999}, {0, 0, 0}, {1, 3, 33}, {3, 2, 150}, {-1, 3, -33}, {0, 5, 0}};
    for (const auto& c : cases) EXPECT_EQ(percentOf(c.a, c.b), c.expected) << c.a << "/" << c.b;

    TimeSums s{};
    s[1] = 480;
    s[2] = 120;
    s[4] = 90;
    s[8] = 60;
    computeDifferences(s);
    const TimeSums expected = {0, 480, 120, 360, 90, 390, 30, 25, 60, 420, 60, 75, 30, 18, 12, 66, 50, -30};
    EXPECT_EQ(s, expected);
}

TEST_F(TimeLoaders, DayModeGivesEveryProjectNodeTheDaysWorkingTime) {
    const TimeSelection anna{.userName = "anna", .dateFrom = "2026-03-02", .dateTo = "2026-03-02"};
    EXPECT_TRUE(loadall::perDate(anna, 0, {}).empty());

    auto nodes = loadall::perDate(anna, 15, {.mode = kPeriodDay});
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].ProjectID, 10);
    EXPECT_EQ(nodes[0].PartID, 11);
    EXPECT_EQ(nodes[1].ProjectID, 30);
    EXPECT_EQ(nodes[2].ProjectID, kWorkingTimeProjectID);
    for (const PeriodSums& n : nodes) {
        EXPECT_EQ(n.sums[kWorkingTime], 480);
        EXPECT_EQ(n.year, 2026);
        EXPECT_EQ(n.month, 3);
        EXPECT_EQ(n.day, 2);
        EXPECT_EQ(n.week, 10);
        EXPECT_EQ(n.weekYear, 2026);
        EXPECT_EQ(n.yearDay, 60);
    }
    EXPECT_EQ(nodes[0].sums[kPlannedTime], 120);
    EXPECT_EQ(nodes[0].sums[kRegisteredTime], 90);
    EXPECT_EQ(nodes[0].sums[kDebitableTime], 90);
    EXPECT_EQ(nodes[0].sums[6], 30);  // planned - registered
    EXPECT_EQ(nodes[1].sums[kRegisteredTime], 60);
    EXPECT_EQ(nodes[1].sums[kDebitableTime], 0);
    EXPECT_EQ(nodes[2].sums[kRegisteredTime], 0);
    EXPECT_EQ(nodes[2].sums[7], 0);  // 0 planned of 480 working
}

TEST_F(TimeLoaders, WeekModeAddsWorkingTimeOfDaysAfterANodeWasMade) {
    auto nodes =
        loadall::perDate({.userName = "anna", .dateFrom = "2026-03-01", .dateTo = "2026-03-08"}, 15, {.mode = kPeriodWeek});
    ASSERT_EQ(nodes.size(), 4u);
    // 10/1/11 and 30 appear on 03-02 and see both days; 10/1/12 only 03-03.
    EXPECT_EQ(nodes[0].PartID, 11);
    EXPECT_EQ(nodes[0].sums[kWorkingTime], 960);
    EXPECT_EQ(nodes[1].PartID, 12);
    EXPECT_EQ(nodes[1].sums[kWorkingTime], 480);
    EXPECT_EQ(nodes[1].sums[kRegisteredTime], 30);
    EXPECT_EQ(nodes[2].ProjectID, 30);
    EXPECT_EQ(nodes[2].sums[kWorkingTime], 960);
    EXPECT_EQ(nodes[3].sums[kWorkingTime], 960);
    EXPECT_EQ(nodes[3].week, 10);
    EXPECT_EQ(nodes[3].year, 0);  // unused by the mode
    EXPECT_EQ(nodes[3].day, 0);

    // The project filter leaves working time alone.
    auto one = loadall::perDate({.projectId = 30, .userName = "anna", .dateFrom = "2026-03-01", .dateTo = "2026-03-08"},
                              5, {.mode = kPeriodMonth});
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].ProjectID, 30);
    EXPECT_EQ(one[0].month, 3);
    EXPECT_EQ(one[1].sums[kWorkingTime], 960);
}

TEST_F(TimeLoaders, WeeksAtYearEndsGoToTheirWeekYear) {
    // Mon 2024-12-30 and Thu 2025-01-02 are week 1 of 2025; Thu 2026-12-31
    // and Fri 2027-01-01 are week 53 of 2026.
    const TimeSelection bob{.userName = "bob", .dateFrom = "2024-12-01", .dateTo = "2027-01-31"};
    auto nodes = loadall::perDate(bob, kWorkingTime, {.mode = kPeriodWeek, .firstWeekDay = 1, .minimalDaysInWeek1 = 4});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].weekYear, 2025);
    EXPECT_EQ(nodes[0].week, 1);
    EXPECT_EQ(nodes[0].sums[kWorkingTime], 720);
    EXPECT_EQ(nodes[1].weekYear, 2026);
    EXPECT_EQ(nodes[1].week, 53);
    EXPECT_EQ(nodes[1].sums[kWorkingTime], 500);

    // By year the same days split at 1 January.
    auto years = loadall::perDate(bob, kWorkingTime, {.mode = kPeriodYear});
    ASSERT_EQ(years.size(), 4u);
    EXPECT_EQ(years[0].year, 2024);
    EXPECT_EQ(years[3].year, 2027);
    EXPECT_EQ(years[3].sums[kWorkingTime], 200);
}

TEST_F(TimeLoaders, UserFiltersOfTheSums) {
    // Group 1 is bob and carl; result unit 100 is anna and bob.
    const TimeSelection march{.dateFrom = "2026-03-01", .dateTo = "2026-03-31"};
    TimeSelection group1 = march;
    group1.userGroupId = 1;
    group1.userName = "X";
    auto group = loadall::perDay(group1, kRegisteredTime);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0].sums[kRegisteredTime], 180);
    EXPECT_EQ(group[1].sums[kRegisteredTime], 45);
    EXPECT_EQ(group[1].date.tm_mday, 4);
    TimeSelection unit100 = march;
    unit100.userResultUnit = "100";
    auto unit = loadall::perDay(unit100, kRegisteredTime);
    ASSERT_EQ(unit.size(), 2u);
    EXPECT_EQ(unit[0].sums[kRegisteredTime], 330);
    EXPECT_EQ(unit[1].sums[kRegisteredTime], 30);
    // A named user wins over group and unit.
    TimeSelection named1 = group1;
    named1.userName = "anna";
    auto named = loadall::perDay(named1, kRegisteredTime);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].sums[kRegisteredTime], 150);
    // Project attributes: group 1 is projects 10, 30 and 40.
    auto projGroup = loadall::perDay({.projectGroup = 1}, kRegisteredTime);
    ASSERT_EQ(projGroup.size(), 3u);
    EXPECT_EQ(projGroup[0].sums[kRegisteredTime], 210);
}

TEST_F(TimeLoaders, DaysOfAUserForThePlanner) {
    const TimeSelection anna{.userName = "anna", .dateFrom = "2026-03-01", .dateTo = "2026-03-31"};
    auto days = loadall::perDay(anna, kWorkingTime | kPlannedTime);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(tmToSeconds(days[0].date) / 86400, dateTextToTime("2026-03-02") / 86400);
    EXPECT_EQ(days[0].sums[kWorkingTime], 480);
    EXPECT_EQ(days[0].sums[kPlannedTime], 120);
    EXPECT_EQ(days[0].sums[kRegisteredTime], 0);
    EXPECT_EQ(days[1].sums[kWorkingTime], 480);
    EXPECT_EQ(days[1].sums[kPlannedTime], 0);
    // Ids limit planned and registered time only.
    TimeSelection part12 = anna;
    part12.projectId = 10;
    part12.phaseId = 1;
    part12.partId = 12;
    auto part = loadall::perDay(part12, 15);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].sums[kRegisteredTime], 0);
    EXPECT_EQ(part[1].sums[kRegisteredTime], 30);
    EXPECT_EQ(part[1].sums[kWorkingTime], 480);
}

// Every field of a selection restricts every loader alike: the sums agree
// with the rows of the fixture whichever loader reads them.
TEST_F(TimeLoaders, EveryLoaderHonoursEverySelectionField) {
    struct Case {
        const char* name;
        TimeSelection selection;
        int registered, planned;
    };
    const Case cases[] = {
        {"all", {}, 405, 120},
        {"phase", {.projectId = 10, .phaseId = 1}, 120, 120},
        {"part", {.projectId = 10, .phaseId = 1, .partId = 12}, 30, 0},
        {"project group", {.projectGroup = 1}, 285, 120},
        {"project and user group", {.projectGroup = 1, .userGroupId = 1}, 105, 0},
        {"project unit", {.projectResultUnit = "100"}, 180, 120},
        {"user of a project", {.projectId = 30, .userName = "carl"}, 45, 0},
        {"from a date", {.dateFrom = "2026-03-03"}, 75, 0},
        {"nothing", {.projectId = 20, .dateTo = "2026-03-01"}, 0, 0},
    };
    const int sources = kPlannedTime | kRegisteredTime;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto add = [](auto& total, const auto& list) {
            for (const auto& n : list) {
                total.first += n.sums[kRegisteredTime];
                total.second += n.sums[kPlannedTime];
            }
        };
        const std::pair<int, int> expected{c.registered, c.planned};
        std::pair<int, int> days{}, dates{}, users{}, split{};
        add(days, loadall::perDay(c.selection, sources));
        add(dates, loadall::perDate(c.selection, sources, {.mode = kPeriodMonth}));
        add(users, loadall::userSums(c.selection, sources, {.mode = kPeriodWeek}));
        for (const UserProjectDayMinutes& m : loadall::perUserProjectDay(c.selection, sources))
            (m.source == kRegisteredTime ? split.first : split.second) += m.minutes;
        EXPECT_EQ(days, expected);
        EXPECT_EQ(dates, expected);
        EXPECT_EQ(users, expected);
        EXPECT_EQ(split, expected);
        EXPECT_EQ(loadall::any(c.selection, sources), c.registered + c.planned > 0);
    }
}

TEST_F(TimeLoaders, UserPeriodSums) {
    auto sums = loadall::userSums({.dateFrom = "2026-03-01", .dateTo = "2026-03-31"},
                                 kRegisteredTime | kDebitableTime | kWorkingTime, {.mode = kPeriodMonth});
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_EQ(sums[0].UserName, "anna");
    EXPECT_EQ(sums[0].User_LName, "Andersson");
    EXPECT_EQ(sums[0].sums[kRegisteredTime], 180);
    EXPECT_EQ(sums[0].sums[kDebitableTime], 120);
    EXPECT_EQ(sums[0].sums[kWorkingTime], 960);
    EXPECT_EQ(sums[0].sums[13], 18);  // 180 of 960
    EXPECT_EQ(sums[1].UserName, "bob");
    EXPECT_EQ(sums[1].sums[kRegisteredTime], 180);
    EXPECT_EQ(sums[2].UserName, "carl");
    EXPECT_EQ(sums[2].sums[kRegisteredTime], 45);
    EXPECT_EQ(sums[2].month, 3);

    // By day: periods first, users within a period.
    auto days = loadall::userSums({.dateFrom = "2026-03-02", .dateTo = "2026-03-03"}, kRegisteredTime, {});
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].UserName, "anna");
    EXPECT_EQ(days[0].day, 2);
    EXPECT_EQ(days[1].UserName, "bob");
    EXPECT_EQ(days[1].sums[kRegisteredTime], 180);
    EXPECT_EQ(days[2].UserName, "anna");
    EXPECT_EQ(days[2].day, 3);
}

TEST_F(TimeLoaders, TimeRowsAndExtras) {
    auto timeRows = [](int project, int phase, std::string_view from, std::string_view to, std::string_view user) {
        std::vector<TimeRow> out;
        EXPECT_TRUE(getTimeRows(project, phase, 0, from, to, user, out).done());
        return out;
    };
    auto rows = timeRows(0, 0, "2026-03-01", "2026-03-31", "anna");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ProjectID, 10);
    EXPECT_EQ(rows[0].PartID, 11);
    EXPECT_EQ(rows[0].RegTime, 90);
    EXPECT_EQ(rows[0].PhaseName, "Design");
    EXPECT_EQ(rows[0].PartName, "Sketch");
    EXPECT_EQ(rows[0].TimeTypeName, "Normal time");
    EXPECT_EQ(rows[0].Project_Title, "Alpha");
    EXPECT_EQ(rows[0].Comments, "drafts");
    EXPECT_EQ(rows[0].User_LName, "Andersson");
    EXPECT_EQ(rows[0].RegDate.tm_mday, 2);
    EXPECT_EQ(rows[1].PartID, 12);
    EXPECT_EQ(rows[2].ProjectID, 30);
    EXPECT_EQ(rows[2].PhaseName, "");  // no phase: still listed
    EXPECT_EQ(timeRows(10, 2, "", "", "").size(), 1u);
    EXPECT_EQ(timeRows(0, 0, "", "", "anna' OR 'a'='a").size(), 0u);

    std::vector<ExtraRow> extras;
    ASSERT_TRUE(getTimeRowsByUser(10, 0, 0, "", "", "", extras).done());
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[0].ArticleText, "Paper");  // the catalogue name for ArtID 7
    EXPECT_EQ(extras[0].PartName, "Sketch");
    EXPECT_EQ(extras[1].ArticleText, "Taxi");   // free text for ArtID 0
    EXPECT_DOUBLE_EQ(extras[1].Price, 120);
    EXPECT_EQ(extras[1].User_FName, "Bob");
}

// The list a loader reads, expecting the read to succeed.
template <class T, class F>
std::vector<T> readListOf(F read) {
    std::vector<T> out;
    EXPECT_FALSE(read(out).failed());
    return out;
}
#define READ(loader, T, ...) readListOf<T>([&](std::vector<T>& out) { return loader(__VA_ARGS__, out); })

TEST_F(TimeLoaders, HolidaysAndAbsences) {
    auto holidays = READ(getHolidays, Holiday, "SE", "2026-12-01", "2026-12-31");
    ASSERT_EQ(holidays.size(), 2u);
    std::tm eve = parseDate("2026-12-31");
    const Holiday* h = findHoliday(eve, holidays);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->IsHalfHoliday, 1);
    EXPECT_EQ(h->name, "Ny\xE5rsafton");
    EXPECT_EQ(findHoliday(parseDate("2026-12-30"), holidays), nullptr);
    EXPECT_EQ(READ(getHolidays, Holiday, "EN", "", "").size(), 3u);

    // anna of group 2 without a group: everyone, anna and group 2.
    auto anna = READ(getUserHolidays, UserHoliday, -1, "anna", "2026-01-01", "2026-12-31");
    std::vector<int> ids;
    for (const auto& u : anna) ids.push_back(u.UserHolidayID);
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 1}));  // by DateFrom
    // A group alone: everyone and that group.
    ids.clear();
    for (const auto& u : READ(getUserHolidays, UserHoliday, 1, "X", "2026-01-01", "2026-12-31")) ids.push_back(u.UserHolidayID);
    EXPECT_EQ(ids, (std::vector<int>{3, 1}));
    // The dates keep the absences that overlap them.
    EXPECT_EQ(READ(getUserHolidays, UserHoliday, -1, "X", "2025-12-31", "2026-01-05").size(), 1u);

    const UserHoliday* u = findUserHoliday(parseDate("2026-12-18"), anna);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->UserText, "anna");
    EXPECT_NE(findUserHoliday(parseDate("2026-12-30"), anna), nullptr);
    EXPECT_EQ(findUserHoliday(parseDate("2026-12-31"), anna), nullptr);
}

TEST_F(TimeLoaders, DimensionsAndTimeTypes) {
    auto dims = READ(getTimeDimensions, TimeDimension, -1);
    ASSERT_EQ(dims.size(), 17u);
    EXPECT_EQ(dims[0].DimensionID, 1);
    EXPECT_EQ(dims[0].tinyName, "Work");
    const TimeDimension* d = findTimeDimension(5, dims);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->CalcID1, 1);
    EXPECT_EQ(d->CalcID2, 4);
    EXPECT_EQ(READ(getTimeDimensions, TimeDimension, 8).at(0).shortName, "Debitable time");
    EXPECT_EQ(findTimeDimension(99, dims), nullptr);

    auto debitable = READ(loadTimeTypes, TimeType, -1, 1, -1);
    std::vector<int> ids;
    for (const auto& t : debitable) ids.push_back(t.TimeTypeID);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3}));
    auto overtime = READ(loadTimeTypes, TimeType, 1, -1, -1);
    ASSERT_EQ(overtime.size(), 1u);
    EXPECT_EQ(overtime[0].name, "Overtime");
    EXPECT_DOUBLE_EQ(overtime[0].CostPercent, 150);
    EXPECT_EQ(READ(loadTimeTypes, TimeType, -1, -1, -1).size(), 6u);
}

// A failed read answers Failed with the list empty, never an empty success.
TEST_F(TimeLoaders, AFailedReadIsNoEmptyList) {
    struct Case {
        const char* table;
        std::function<DbResult()> read;
        std::function<size_t()> size;
    };
    std::vector<Holiday> holidays{Holiday{}};
    std::vector<UserHoliday> absences{UserHoliday{}};
    std::vector<TimeDimension> dims{TimeDimension{}};
    std::vector<TimeType> types{TimeType{}};
    std::string text = "old";
    const Case cases[] = {
        {"KX_Holidays", [&] { return getHolidays("EN", "", "", holidays); }, [&] { return holidays.size(); }},
        {"KX_UserHolidays", [&] { return getUserHolidays(-1, "anna", "", "", absences); },
         [&] { return absences.size(); }},
        {"KX_TimeDimensions", [&] { return getTimeDimensions(-1, dims); }, [&] { return dims.size(); }},
        {"KX_TimeTypes", [&] { return loadTimeTypes(-1, -1, -1, types); }, [&] { return types.size(); }},
        {"KX_Project", [&] { return getProjectDescription(10, text); }, [&] { return text.size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        env->sql(std::string("ALTER TABLE ") + c.table + " RENAME TO kx_renamed_for_test");
        DbResult read = c.read();
        env->sql(std::string("ALTER TABLE kx_renamed_for_test RENAME TO ") + c.table);
        EXPECT_TRUE(read.failed());
        EXPECT_EQ(c.size(), 0u);
        EXPECT_FALSE(c.read().failed());
    }
}
