// The working calendar a user starts with, or starts again with in another
// group: filled from his default week, the common holidays and the absences
// the way the working-days register fills a month for his group. Shared by
// the user register and the user import.
#pragma once
#include <cstdint>
#include <string>

#include "Sql.h"

// Today as the programs see it (the current date, Dates.h), as a day value.
std::int64_t firstDayFromToday();
// The first of this month, as a day value.
std::int64_t firstDayOfThisMonth();
// The last day of the month of a day value.
std::int64_t lastDayOfMonth(std::int64_t day);

// Fills the calendars of the users a query names (a SELECT of one column of
// user names, or a list of quoted names) from firstDay to the end of the last
// month anybody's calendar is filled for, at least to the end of this month:
// each user's days in that span are replaced, days before firstDay stay. A
// user's week is his own row of his present group first, else his group's;
// a holiday takes the day (a half holiday halves it), an absence of
// everybody, of his group or his own takes it too. A fixed number of
// statements whatever the number of users and days. Runs inside the
// caller's transaction. 0 done, 1 failed (logged).
int fillStartingCalendars(const Sql& userNames, std::int64_t firstDay);
int fillStartingCalendar(const std::string& userName, std::int64_t firstDay);

// A user who starts (again) in his present group: each user the query names
// gets a copy of his group's default week in place of his own (none when the
// group has none), then his calendar from firstDay as above. Runs inside the
// caller's transaction. 0 done, 1 failed (logged).
int startGroupCalendars(const Sql& userNames, std::int64_t firstDay);
