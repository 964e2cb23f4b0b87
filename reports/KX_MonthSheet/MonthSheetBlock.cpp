// KX_MonthSheet: the printing of a report's blocks. The block template is
// split once per report and its markers bound once; the texts of the
// calendar that do not depend on the block (week heads, day heads with their
// styles and holiday images, days and weeks without a value) are made at the
// first block, the selection headings once per user and per project. A
// block is then mostly whole weeks and days copied to the output.
#include <algorithm>
#include <iterator>

#include "MonthSheet.h"

namespace {

const char* const kBlockTemplate = "KX_MonthSheet_report_ex.htm";

Html dayStyle(bool inMonth, bool redDay) {
    if (!inMonth) return htmlf(" class=\"grey\"");
    return redDay ? htmlf(" class=\"red\"") : Html();
}

bool withPercent(const MonthSheetRequest& r) { return r.dim2 && r.otherDim; }

void writeOut(const Html& text) { outHtml(text); }

// A day's row from its value on: the value (0 none) and, with a percent
// dimension, the percent (0 none).
template <class Out>
void printDayValues(const MonthSheetRequest& r, const CalendarDay& day, int value, int percent, Out out) {
    if (value != 0) {
        out(day.inMonth ? htmlf("<font>") : htmlf("<font class=\"grey\">"));
        out(htmlf("?</font>", formatTimeValue(value, r.def.TimeFormat)));
    } else {
        out(htmlf("&nbsp;"));
    }
    if (!withPercent(r)) {
        out(htmlf("</td><td class=\"listLine2\">&nbsp;</td></tr>\n"));
        return;
    }
    out(day.inMonth ? htmlf("</td><td class=\"listLine2\" align=\"right\" nowrap><font>")
                    : htmlf("</td><td class=\"listLine2\" align=\"right\" nowrap><font class=\"grey\">"));
    if (percent != 0) out(htmlf("?", percent));
    else out(htmlf("&nbsp;"));
    out(htmlf("</font></td></tr>\n"));
}

// The end of a week: its sums and the closing of its table.
template <class Out>
void printWeekEnd(const MonthSheetRequest& r, const TimeSums& weekSums, Out out) {
    const MonthSheetDefinition& d = r.def;
    out(r.texts.foot1);
    out(htmlf("?</b></td>", formatTimeValue(sumAt(weekSums, d.DimensionID1), d.TimeFormat)));
    if (withPercent(r)) {
        int percent = percentOf(sumAt(weekSums, r.dim2->CalcID1), sumAt(weekSums, r.dim2->CalcID2));
        out(htmlf("<td class=\"listLabel\" align=\"right\" nowrap>"));
        if (percent != 0) out(htmlf("?", percent));
        else out(htmlf("&nbsp;"));
        out(r.texts.foot2);
        out(htmlf("?</b></td>", formatTimeValue(sumAt(weekSums, r.base2), d.TimeFormat)));
    }
    out(htmlf("<td class=\"listLabel\">&nbsp;</td></tr>\n</table></td>\n"));
}

// A week whose first day has place first in the span; day walks the
// block's days from the week's first on and is left after its last.
template <class Out>
void printWeek(const MonthSheetRequest& r, const CalendarWeek& week, int first, const SpanDay*& day,
               const SpanDay* end, Out out) {
    const MonthSheetDefinition& d = r.def;
    TimeSums weekSums{};
    out(week.head);
    for (int i = 0; i < 7; ++i) {
        const CalendarDay& cell = week.days[static_cast<size_t>(i)];
        int value = 0, percent = 0;
        if (day != end && day->at == first + i) {
            for (size_t k = 0; k < weekSums.size(); ++k) weekSums[k] += day->sums[k];
            value = sumAt(day->sums, d.DimensionID1);
            percent = withPercent(r) ? sumAt(day->sums, d.DimensionID2) : 0;
            ++day;
        }
        if (value == 0 && percent == 0) {
            out(cell.empty);
        } else {
            out(cell.head);
            printDayValues(r, cell, value, percent, out);
        }
    }
    printWeekEnd(r, weekSums, out);
}

// The texts every block shares (see BlockTexts).
void makeTexts(MonthSheetRequest& r) {
    BlockTexts& x = r.texts;
    x.made = true;
    x.weeks.clear();
    if (r.def.DimensionID2 > 0 && withPercent(r)) {
        // Words print as they are; the dimensions' names are texts.
        const Html month = trustedHtml(getWord(2));
        x.bottom1 = htmlf("<tr><td nowrap><b>?:</b></td><td>?</td><td nowrap><font class=\"tiny\">?"
                          ":</font></td><td align=\"right\" nowrap><b>",
                          r.otherDim->tinyName, r.otherDim->shortName, month);
        x.bottom2 = htmlf("<tr><td nowrap><b>?:</b></td><td>?</td><td nowrap><font class=\"tiny\">?"
                          ":</font></td><td align=\"right\" nowrap><b>",
                          trustedHtml(getWord(14)), r.dim2->shortName, month);
    }
    if (!r.dim1) return;
    x.foot1 = htmlf("<tr><td class=\"listLabel\" align=\"center\" colspan=2 height=18 nowrap><font class=\"tiny\">?"
                    "</font></td>\n<td class=\"listLabel\" align=\"right\" nowrap><b>",
                    r.dim1->tinyName);
    if (withPercent(r))
        x.foot2 = htmlf("</td></tr>\n<tr><td class=\"listLabel\" align=\"center\" colspan=2 nowrap><font class=\"tiny\">?"
                        "</font></td>\n<td class=\"listLabel\" align=\"right\" nowrap><b>",
                        r.otherDim->tinyName);
    const int weeks = r.period.weeks;
    std::int64_t t = r.period.firstDay;
    for (int column = 0; column < weeks; ++column) {
        CalendarWeek& week = x.weeks.emplace_back();
        int wk = weekOfYear(t, r.FirstWeekDay, r.MinimalDaysInWeek1);
        week.head = htmlf(
            "<td width=\"?%\" valign=\"top\">\n<table width=\"100%\" cellspacing=0 cellpadding=1 border=0>\n"
            "<tr><td width=\"100%\" colspan=4 align=\"center\" class=\"listHdr\">\n? ?</td></tr>\n"
            "<tr><td width=\"40%\" class=\"listLabel\" align=\"center\" colspan=2>?</td>\n",
            100 / weeks, trustedHtml(getWord(4)), wk, trustedHtml(getWord(6)));
        if (withPercent(r))
            week.head.append("<td width=\"35%\" class=\"listLabel\" align=\"right\">?</td>\n<td width=\"25%\" "
                             "class=\"listLabel\" align=\"right\">%</td>\n</tr>\n",
                             trustedHtml(getWord(7)));
        else
            week.head.append(
                "<td class=\"listLabel\" align=\"right\">?</td>\n<td class=\"listLabel\">&nbsp;</td>\n</tr>\n",
                trustedHtml(getWord(7)));
        for (int i = 0; i < 7; ++i, t += 86400) {
            CalendarDay& day = week.days.emplace_back();
            day.inMonth = r.period.inMonth(t);
            std::tm date = timeToTm(t);
            const Holiday* holiday = findHoliday(date, r.holidays);
            const UserHoliday* absence = findUserHoliday(date, r.absences);
            const Html style = dayStyle(day.inMonth, date.tm_wday == 0 || holiday);
            Html shortDay;
            if (static_cast<size_t>(date.tm_wday) < r.shortDays.size())
                shortDay = trustedHtml(r.shortDays[static_cast<size_t>(date.tm_wday)].text);  // a word
            day.head = htmlf("<tr><td class=\"listLine2\" align=\"right\" height=18><font?>?</font></td>\n"
                             "<td class=\"listLine2\" align=\"center\" nowrap><font?>?</font>",
                             style, date.tm_mday, style, shortDay);
            if (holiday || absence)
                day.head.append("<img src=\"../images/holidayinfo.gif\" alt=\"?\">",
                                holiday ? holiday->name : absence->UserText);
            day.head.append("</td>\n<td class=\"listLine2\" align=\"right\" nowrap>");
            day.empty = day.head;
            printDayValues(r, day, 0, 0, [&day](const Html& text) { day.empty += text; });
        }
        const SpanDay* none = nullptr;
        printWeek(r, week, 0, none, none, [&week](const Html& text) { week.empty += text; });
    }
}

Html userSelection(const MonthSheetRequest& r) {
    const MonthSheetDefinition& d = r.def;
    const Combination& c = r.current;
    const bool userLevelBroken = d.PerUserName || d.PerUserGroup || d.PerUserResult;
    if (!userLevelBroken && c.userName != "X") return htmlf("?", c.userFullName);
    Html out;
    if (!c.userResultUnit.empty() && r.headUserResult) out.append("?:&nbsp;&nbsp;", c.userResultName);
    if (c.userGroupId >= 0 && r.headUserGroup) out.append("?:&nbsp;&nbsp;", c.userGroupName);
    if (c.userName != "X" && r.headUser) out.append("?", c.userFullName);
    return out;
}

Html projectSelection(const MonthSheetRequest& r) {
    const Combination& c = r.current;
    Html out;
    auto row = [&out](unsigned word, const Html& value) {
        out.append("<tr><td>?: <b>?</b></td></tr>", trustedHtml(getWord(word)), value);
    };
    if (c.projectId > 0 && r.headProject) {
        row(40008, htmlf("?", c.projectTitle));
        return out;
    }
    if (c.projectGroup == kExternalGroup || c.projectGroup == kInternalGroup)
        row(23, trustedHtml(getWord(25u + static_cast<unsigned>(c.projectGroup))));
    if (c.projectType > 0 && r.headProjectType) row(36, htmlf("?", c.projectTypeName));
    if (!c.resultUnit.empty() && r.headResultUnit) row(25, htmlf("? - ?", c.resultUnit, c.resultUnitName));
    if (c.customerId >= 1 && r.headCustomer) row(24, htmlf("?", c.customerName));
    return out;
}

}  // namespace

void printCalendar(MonthSheetRequest& r) {
    if (!r.dim1 || r.period.weeks <= 0) return;
    if (!r.texts.made) makeTexts(r);
    const SpanDay* day = r.days.data();
    const SpanDay* end = day + r.days.size();
    int first = 0;
    for (const CalendarWeek& week : r.texts.weeks) {
        if (day == end || day->at >= first + 7) outHtml(week.empty);
        else printWeek(r, week, first, day, end, writeOut);
        first += 7;
    }
}

void printMonthTime(const MonthSheetRequest& r) {
    if (!r.dim1) return;
    printTimeValue(sumAt(r.monthSums, r.def.DimensionID1), r.def.TimeFormat);
}

void printBottomLines(MonthSheetRequest& r) {
    if (r.def.DimensionID2 <= 0 || !withPercent(r)) return;
    if (!r.texts.made) makeTexts(r);
    outHtml(r.texts.bottom1);
    outHtml(htmlf("?", formatTimeValue(sumAt(r.monthSums, r.base2), r.def.TimeFormat)));
    outWrite("</b></td></tr>\n");
    outHtml(r.texts.bottom2);
    outHtml(htmlf("?", std::to_string(percentOf(sumAt(r.monthSums, r.dim2->CalcID1), sumAt(r.monthSums, r.dim2->CalcID2)))));
    outWrite("%</b></td></tr>\n");
}

void printUserSelection(MonthSheetRequest& r) {
    BlockTexts& x = r.texts;
    if (!x.userHeadMade) {
        x.userHead = userSelection(r);
        x.userHeadMade = true;
    }
    outHtml(x.userHead);
}

void printProjectSelection(MonthSheetRequest& r) {
    const Combination& c = r.current;
    if (c.projectAt >= 0 && c.projectId > 0 && r.headProject) {
        std::vector<Html>& heads = r.texts.projectHeads;
        const size_t at = static_cast<size_t>(c.projectAt);
        if (heads.size() <= at) heads.resize(at + 1);
        if (heads[at].empty()) heads[at] = projectSelection(r);
        outHtml(heads[at]);
        return;
    }
    outHtml(projectSelection(r));
}

BlockTemplate::BlockTemplate(MonthSheetRequest& r, const MarkerTable& markers) : r_(r), markers_(markers) {
    std::string text;
    // Read once for the report; when it cannot be read, each block fills
    // from the file, which shows it missing.
    read_ = readTemplate(kBlockTemplate, text);
    if (!read_) return;
    auto addText = [this](const Html& t) {
        if (t.empty()) return;
        if (pieces_.empty() || pieces_.back().kind != Kind::Text) pieces_.emplace_back();
        pieces_.back().markup += t;
    };
    static const std::pair<std::string_view, Kind> kOwn[] = {
        {"UserSelection", Kind::UserSelection}, {"ProjectSelection", Kind::ProjectSelection},
        {"Calendar", Kind::Calendar},           {"MonthTime", Kind::MonthTime},
        {"BottomLines", Kind::BottomLines},
    };
    for (const TemplatePiece& p : splitTemplateText(text)) {
        if (!p.marker) {
            addText(trustedHtml(p.text));  // the template's own markup
            continue;
        }
        auto bound = std::find_if(markers.begin(), markers.end(), [&p](const auto& m) { return m.first == p.name; });
        if (bound == markers.end()) {
            // The filler's own markers: a word is the same in every block.
            if (p.name == "Tagg") addText(trustedHtml(getWord(wordNumber(p.arg))));  // a word prints as it is
            else pieces_.push_back({Kind::Shared, {}, std::string(p.name), std::string(p.arg), nullptr});
            continue;
        }
        auto own = std::find_if(std::begin(kOwn), std::end(kOwn), [&p](const auto& o) { return o.first == p.name; });
        if (own != std::end(kOwn)) pieces_.push_back({own->second, {}, {}, {}, nullptr});
        // The names of the first dimension, as their markers print them.
        else if (p.name == "TimeDimensionTiny1") addText(r.dim1 ? htmlf("?", r.dim1->tinyName) : Html());
        else if (p.name == "TimeDimensionName1") addText(r.dim1 ? htmlf("?", r.dim1->shortName) : Html());
        else pieces_.push_back({Kind::Printer, {}, {}, std::string(p.arg), &bound->second});
    }
}

void BlockTemplate::print() {
    if (!read_) {
        fillTemplate(kBlockTemplate, markers_);
        return;
    }
    for (const Piece& p : pieces_) {
        switch (p.kind) {
            case Kind::Text: outHtml(p.markup); break;
            case Kind::UserSelection: printUserSelection(r_); break;
            case Kind::ProjectSelection: printProjectSelection(r_); break;
            case Kind::Calendar: printCalendar(r_); break;
            case Kind::MonthTime: printMonthTime(r_); break;
            case Kind::BottomLines: printBottomLines(r_); break;
            case Kind::Printer:
                if (*p.printer) (*p.printer)(p.arg);
                break;
            case Kind::Shared: printSharedMarker(p.text, p.arg); break;
        }
    }
}
