// KX_HoursSpent: the request of the time-use report and its chart link.
#pragma once
#include <string>
#include <vector>

#include "TimeLoaders.h"

// ViewType is a PeriodMode: days, weeks or months.
struct HoursSpentRequest {
    std::string DateFrom, DateTo, ResultUnit, UserName, UserResultUnit;
    std::string ResultUnitText, UserGroupText, ProjectTypeName, CustomerName, DimensionText1, DimensionText2,
        UserResultUnitText, UserNameText;
    int ViewType = kPeriodMonth, UserGroupID = 0, ReportType = 0, DimensionIDValue1 = 0, DimensionIDValue2 = 0;
    int SingleSearch = 0, ComplexSearch = 0, ProjectGroup = 0, ProjectType = 0, CustomerID = 0;
    int DimensionID1 = 0, DimensionID2 = 0;

    bool ownUser = false, leader = false, datesValid = true;
    int FirstWeekDay = 0, MinimalDaysInWeek1 = 0;
    PeriodMode chartView = kPeriodMonth;  // the ViewType the chart is drawn in (see chartViewOf)
};

// A chart keeps within kChartWidth pixels whatever its period: a period of
// more bars than that holds moves to weeks, then months, and a chart of
// months is no wider.
inline constexpr int kChartWidth = 4000;
// The ViewType the chart of r is drawn in: r.ViewType, or a coarser one.
PeriodMode chartViewOf(const HoursSpentRequest& r);

// One bucket of the chart: its days and label, and a sum per series.
struct ChartBucket {
    long long from = 0, to = 0;  // day values, both included
    std::string label;
    std::vector<int> minutes;
};

// The buckets from DateFrom to DateTo by ViewType (days, weeks, else months).
// r.chartView is not read.
std::vector<ChartBucket> chartBuckets(const HoursSpentRequest& r, const std::vector<std::string>& monthNames);

// The axis of the largest bar: tickStep and maxY.
struct ChartScale {
    double tickStep = 0;
    int maxY = 0;
};
ChartScale chartScale(int largestMinutes);
// tickStep as the chart link prints it: whole numbers, a half rounded up.
std::string tickStepText(double tickStep);

// The chart element (or word 14 without time, or the refusal).
void printTimeUseChart(const HoursSpentRequest& r);
