// A client of the planning page's line protocol, as the page script speaks
// it: sends Code requests and splits the answers into lines and fields, so
// that tests compare lines rather than search substrings.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "BarPlanner.h"
#include "TestSupport.h"

namespace kxtest {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct ProtocolAnswer {
    CgiResult result;
    std::vector<std::string> lines;  // the body's lines without their line feeds
    bool endsWithLineFeed = false;   // every protocol answer ends with one
    // Each line split at TABs (a trailing TAB gives a last empty field).
    std::vector<std::vector<std::string>> fields() const;
    // The lines of the first block opened by marker ("$check$", "$error$")
    // up to its "$end$"; empty when there is none.
    std::vector<std::string> block(const std::string& marker) const;
    bool has(const std::string& line) const;
};

// One entry of the dates list of a save.
struct DateEntry {
    int phase = 0, part = -1;
    std::string user, start, end;
};
// One entry of the minutes list of a save.
struct MinuteEntry {
    int phase = 0, part = 0;
    std::string user, date;
    int minutes = 0;
};

class PlannerClient {
public:
    // cookie: the session cookie header ("" sends none). projectId below 0
    // sends no ProjectID field.
    PlannerClient(const TestEnv& env, std::string cookie, int projectId, int phaseId = -1)
        : env_(env), cookie_(std::move(cookie)), projectId_(projectId), phaseId_(phaseId) {}

    ProtocolAnswer request(PlannerCode code, const Fields& extra = {}, const std::vector<std::string>& env = {}) const;
    ProtocolAnswer planData(const std::vector<std::string>& env = {}) const { return request(kPlanData, {}, env); }
    ProtocolAnswer labels() const { return request(kCalendarLabels); }
    ProtocolAnswer save(long long timeStamp, bool overwrite, const std::vector<DateEntry>& dates,
                        const std::vector<MinuteEntry>& minutes) const;
    // The "$timestamp$" value of a plan data answer (-1 when absent).
    static long long timeStampOf(const ProtocolAnswer& a);
    // The new time stamp of a save answer: its last line as a number (-1 when not one).
    static long long savedStampOf(const ProtocolAnswer& a);

private:
    const TestEnv& env_;
    std::string cookie_;
    int projectId_;
    int phaseId_;
};

}  // namespace kxtest
