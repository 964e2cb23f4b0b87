// The month reports of one user (by task, by day and as a calendar): the
// request fields, the report user, the month and its names, the choice of
// page and the markers the pages share.
#pragma once
#include <string>

#include "KX_Global.h"

struct MonthReportRequest {
    std::string action;  // up to 48
    std::string top;     // up to 3; any value asks for the top page
    int month = 0, year = 0;
    std::string userName;  // the report user
    std::string firstName, lastName;
    bool userRead = true;  // false when the user's name could not be read
    WordList monthNames;   // Nurv_Months, the n-th is month n
    int days = 0;          // days of the month
    std::string monthFrom, monthTo;  // "YYYY-MM-DD"
};

// Reads Action, Top, Month, Year and UserName. A Month outside 1 to 12 or a
// Year outside 1900 to 2100 (or one missing or not a number) is the current
// one; the UserName counts only for User_Role 1 and 2, anyone else gets his
// own report.
void readMonthReportFields(MonthReportRequest& r);

enum class MonthPage { Top, Wrong, Report };
// Top given: the top page; else the report when Action is reportAction
// (always when reportAction is empty), else the error page.
MonthPage chooseMonthPage(const MonthReportRequest& r, std::string_view reportAction);

// The report user's first and last name; false when the read failed.
bool loadReportUser(MonthReportRequest& r);
// Loads the month names, and with dayKey also the day names of that key
// (the first is Sunday) in the same statement.
void loadMonthNames(MonthReportRequest& r, std::string_view dayKey = "", WordList* dayNames = nullptr);
const std::string& monthName(const MonthReportRequest& r);

// Markers every month report prints: Months, Users, NameOfUser, ReportDate,
// Help_Program and UserLabel (word userLabelWord for roles 1 and 2).
void addMonthReportMarkers(MarkerTable& markers, const MonthReportRequest& r, unsigned userLabelWord);

// Minutes as a time in the session user's time format.
std::string reportTime(int minutes);
