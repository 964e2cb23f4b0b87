// KX_HoursSpent: the chart link. Sums one or two time dimensions per day,
// week or month and writes the image element whose URL carries the chart's
// size, scale, captions and bars for the chart program; a long period is
// drawn at a coarser scale (see chartViewOf).
#include <algorithm>
#include <cmath>

#include "HoursSpent.h"
#include "Html.h"
#include "KX_Global.h"
#include "KX_GlobalPrint.h"

namespace {
constexpr long long kDay = 86400;
const char* const kFirstColor = "728B6C";
const char* const kSecondColor = "256993";
}  // namespace

std::vector<ChartBucket> chartBuckets(const HoursSpentRequest& r, const std::vector<std::string>& monthNames) {
    std::vector<ChartBucket> buckets;
    const long long last = dateTextToTime(r.DateTo);
    for (long long t = dateTextToTime(r.DateFrom); t <= last;) {
        ChartBucket& b = buckets.emplace_back();
        b.from = t;
        std::tm d = timeToTm(t);
        if (r.ViewType == kPeriodDay) {
            b.to = t;
            b.label = strPrintf("%d", d.tm_mday);
        } else if (r.ViewType == kPeriodWeek) {
            b.to = t + 6 * kDay;
            b.label = strPrintf("%d", weekOfYear(t, r.FirstWeekDay, r.MinimalDaysInWeek1));
        } else {
            // As many days as t's month has: from the 15th, the 15th to the 14th.
            b.to = t + (daysInMonth(d.tm_year + 1900, d.tm_mon + 1) - 1) * kDay;
            b.label = d.tm_mon < static_cast<int>(monthNames.size()) ? monthNames[static_cast<size_t>(d.tm_mon)] : "";
        }
        t = b.to + kDay;
    }
    return buckets;
}

namespace {
int bucketWidth(int viewType) { return viewType == kPeriodDay || viewType == kPeriodWeek ? 40 : 180; }
}  // namespace

PeriodMode chartViewOf(const HoursSpentRequest& r) {
    HoursSpentRequest view = r;
    while (view.ViewType < kPeriodMonth &&
           static_cast<long long>(chartBuckets(view, {}).size()) * bucketWidth(view.ViewType) > kChartWidth)
        ++view.ViewType;
    return static_cast<PeriodMode>(view.ViewType);
}

ChartScale chartScale(int largestMinutes) {
    int m = largestMinutes / 60, n = 0;
    while (m > 10) {
        m /= 10;
        ++n;
    }
    const double p = std::pow(10.0, n);
    double step = 0;
    int top = 0;
    if (m <= 1) {
        step = 0.5;
        top = 2;
    } else {
        step = m / 5 + 1;
        top = static_cast<int>(step) * 5;
    }
    return ChartScale{step * p, static_cast<int>(top * p)};
}

std::string tickStepText(double tickStep) { return strPrintf("%.0f", std::floor(tickStep + 0.5)); }

void printTimeUseChart(const HoursSpentRequest& r) {
    std::vector<TimeDimension> dims;
    if (getTimeDimensions(-1, dims).failed()) return printReadFailure();
    auto valid = [&](int id) {
        return id == 0 || (id > 0 && id < static_cast<int>(TimeSums().size()) && findTimeDimension(id, dims));
    };
    if (!r.datesValid || !valid(r.DimensionID1) || !valid(r.DimensionID2)) {
        printRefusal();
        return;
    }
    std::vector<int> series;
    if (r.ComplexSearch == 1 && r.SingleSearch == 1) {
        const TimeDimension* d = findTimeDimension(r.DimensionID1, dims);
        for (int id : {d ? d->CalcID1 : 0, d ? d->CalcID2 : 0})
            series.push_back(id > 0 && id < static_cast<int>(TimeSums().size()) ? id : 0);
    } else if (r.ComplexSearch == 0 && r.SingleSearch == 1) {
        series = {r.DimensionID1};
    } else {
        series = {r.DimensionID1, r.DimensionID2};
    }
    // Only the sources the series are computed from are summed; a period
    // without any of their rows, but with rows of the other sources, is still
    // a chart (of nothing), as when all sources are summed.
    TimeSources sources;
    for (int id : series)
        if (id != 0) sources |= timeSourcesOf(id);
    const TimeSelection selection{.projectGroup = r.ProjectGroup, .projectType = r.ProjectType,
                                  .customerId = r.CustomerID, .projectResultUnit = r.ResultUnit,
                                  .userResultUnit = r.UserResultUnit, .userGroupId = r.UserGroupID,
                                  .userName = r.UserName, .dateFrom = r.DateFrom, .dateTo = r.DateTo};
    std::vector<DaySums> days;
    bool others = false;
    if (getTimePerDay(selection, sources, days).failed() ||
        (days.empty() && anyTimePerDay(selection, sources.others(), others).failed()))
        return printReadFailure();
    if (days.empty() && !others) {
        printWord(14);
        return;
    }

    std::vector<std::string> monthNames;
    for (const Word& w : getWords("Nurv_Months", false)) monthNames.push_back(w.text.substr(0, 20));
    HoursSpentRequest shown = r;
    shown.ViewType = r.chartView;
    std::vector<ChartBucket> buckets = chartBuckets(shown, monthNames);
    size_t next = 0;
    int largest = 0;
    for (ChartBucket& b : buckets) {
        b.minutes.assign(series.size(), 0);
        for (; next < days.size(); ++next) {
            long long day = tmToSeconds(days[next].date);
            if (day < b.from) continue;
            if (day > b.to) break;
            for (size_t s = 0; s < series.size(); ++s)
                b.minutes[s] += days[next].sums[static_cast<size_t>(series[s])];
        }
        for (int m : b.minutes) largest = std::max(largest, m);
    }

    std::string bars;
    for (const ChartBucket& b : buckets) {
        const std::string label = urlEncode(b.label);
        bars += strPrintf("&val=%.2f&text=%s&color=%s", b.minutes[0] / 60.0, label.c_str(), kFirstColor);
        if (series.size() > 1)
            bars += strPrintf("&val=%.2f&text=%s&color=%s", b.minutes[1] / 60.0, label.c_str(), kSecondColor);
    }
    const ChartScale scale = chartScale(largest);
    const long long perBucket = bucketWidth(shown.ViewType);
    const int width = static_cast<int>(
        std::clamp(static_cast<long long>(buckets.size()) * perBucket, 300LL, static_cast<long long>(kChartWidth)));
    const unsigned labelX = shown.ViewType == kPeriodDay ? 2 : shown.ViewType == kPeriodWeek ? 3 : 28;
    std::string url = strPrintf(
        "elq_chart.exe?chartType=bar&sizeX=%d&sizeY=300&tickStep=%s&maxY=%d&labelX=%s&labelY=%s"
        "&labelXStyle=downrightcorner&useDecimal=yes",
        width, tickStepText(scale.tickStep).c_str(), scale.maxY, urlEncode(getWord(labelX)).c_str(),
        urlEncode(getWord(16)).c_str());
    outHtml(htmlf("<img src=\"?\" border=0>", url + bars));
}
