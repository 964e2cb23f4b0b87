// The planning protocol client of the tests (see PlannerClient.h).
#include "PlannerClient.h"

#include <cstdlib>

namespace kxtest {

std::vector<std::vector<std::string>> ProtocolAnswer::fields() const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : lines) {
        std::vector<std::string> f;
        size_t pos = 0;
        while (true) {
            size_t tab = line.find('\t', pos);
            f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos) break;
            pos = tab + 1;
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<std::string> ProtocolAnswer::block(const std::string& marker) const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : lines) {
        if (!in) {
            in = line == marker;
            continue;
        }
        if (line == "$end$") return out;
        out.push_back(line);
    }
    return {};
}

bool ProtocolAnswer::has(const std::string& line) const {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

ProtocolAnswer PlannerClient::request(PlannerCode code, const Fields& extra,
                                      const std::vector<std::string>& env) const {
    Fields fields = {{"Code", std::to_string(code)}};
    if (projectId_ >= 0) fields.push_back({"ProjectID", std::to_string(projectId_)});
    if (phaseId_ >= 0) fields.push_back({"PhaseID", std::to_string(phaseId_)});
    fields.insert(fields.end(), extra.begin(), extra.end());
    CgiRequest req;
    req.method = "POST";
    req.contentType = "application/x-www-form-urlencoded";
    req.body = formBody(fields);
    req.cookie = cookie_;
    for (const std::string& kv : env) {
        size_t eq = kv.find('=');
        req.env[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
    }
    ProtocolAnswer a;
    a.result = env_.run("KX_BarPlanner", req);
    std::string body = a.result.body();
    a.endsWithLineFeed = !body.empty() && body.back() == '\n';
    size_t pos = 0;
    while (pos < body.size()) {
        size_t lf = body.find('\n', pos);
        if (lf == std::string::npos) {
            a.lines.push_back(body.substr(pos));
            break;
        }
        a.lines.push_back(body.substr(pos, lf - pos));
        pos = lf + 1;
    }
    return a;
}

ProtocolAnswer PlannerClient::save(long long timeStamp, bool overwrite, const std::vector<DateEntry>& dates,
                                   const std::vector<MinuteEntry>& minutes) const {
    Fields f = {{"TimeStamp", std::to_string(timeStamp)}, {"Overwrite", overwrite ? "1" : "0"}};
    for (const DateEntry& d : dates) {
        f.push_back({"Phase", std::to_string(d.phase)});
        f.push_back({"Part", std::to_string(d.part)});
        f.push_back({"User", d.user});
        f.push_back({"Start", d.start});
        f.push_back({"End", d.end});
        f.push_back({"Time", "0"});
    }
    for (const MinuteEntry& m : minutes) {
        f.push_back({"MPhase", std::to_string(m.phase)});
        f.push_back({"MPart", std::to_string(m.part)});
        f.push_back({"MUser", m.user});
        f.push_back({"MDate", m.date});
        f.push_back({"MTime", std::to_string(m.minutes)});
    }
    return request(kPlanSave, f);
}

long long PlannerClient::timeStampOf(const ProtocolAnswer& a) {
    for (const auto& f : a.fields())
        if (f.size() == 2 && f[0] == "$timestamp$") return std::atoll(f[1].c_str());
    return -1;
}

long long PlannerClient::savedStampOf(const ProtocolAnswer& a) {
    if (a.lines.empty()) return -1;
    const std::string& last = a.lines.back();
    if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoll(last.c_str());
}

}  // namespace kxtest
