// Test shorthands over the loaders: each reads into a list, expects the read
// done and hands the list back, so that a case reads as one expression.
#pragma once
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Loaders.h"
#include "TimeLoaders.h"

namespace loadall {

template <class Row, class Load>
std::vector<Row> read(Load load) {
    std::vector<Row> rows;
    EXPECT_TRUE(load(rows).done());
    return rows;
}

inline std::vector<ProjectInfo> projects(const ProjectQuery& q) {
    return read<ProjectInfo>([&](auto& out) { return getProjectInfo(q, out); });
}
inline std::vector<ProjectInfo> projectsOf(const ProjectKeys& keys, const ProjectQuery& q) {
    return read<ProjectInfo>([&](auto& out) { return getProjectInfoOf(keys, q, out); });
}
inline std::vector<ProjectInfo> heads(const ProjectKeys* keys, StateCode state, ProjectRights rights,
                                      std::string_view user) {
    return read<ProjectInfo>([&](auto& out) { return getProjectHeads(keys, state, rights, user, out); });
}
inline std::vector<PhaseInfo> phases(const PhaseQuery& q) {
    return read<PhaseInfo>([&](auto& out) { return getPhaseInfo(q, out); });
}
inline std::vector<PartInfo> parts(const PartQuery& q) {
    return read<PartInfo>([&](auto& out) { return getPartInfo(q, out); });
}
inline std::vector<PhaseInfo> phasesOf(const std::vector<int>& ids, const PhaseQuery& q) {
    return read<PhaseInfo>([&](auto& out) { return getPhaseInfoOf(ids, q, out); });
}
inline std::vector<PartInfo> partsOf(const std::vector<int>& ids, const PartQuery& q) {
    return read<PartInfo>([&](auto& out) { return getPartInfoOf(ids, q, out); });
}
inline std::vector<MemberInfo> members(const MemberQuery& q) {
    return read<MemberInfo>([&](auto& out) { return getMemberInfo(q, out); });
}
inline std::vector<PeriodSums> perDate(const TimeSelection& s, TimeSources sources, const PeriodRule& rule) {
    return read<PeriodSums>([&](auto& out) { return getTimePerDate(s, sources, rule, out); });
}
inline std::vector<DaySums> perDay(const TimeSelection& s, TimeSources sources) {
    return read<DaySums>([&](auto& out) { return getTimePerDay(s, sources, out); });
}
inline std::vector<UserProjectDayMinutes> perUserProjectDay(const TimeSelection& s, TimeSources sources) {
    return read<UserProjectDayMinutes>([&](auto& out) { return getTimePerUserProjectDay(s, sources, out); });
}
inline std::vector<UserPeriodSums> userSums(const TimeSelection& s, TimeSources sources, const PeriodRule& rule) {
    return read<UserPeriodSums>([&](auto& out) { return loadUserTimeSums(s, sources, rule, out); });
}
inline bool any(const TimeSelection& s, TimeSources sources) {
    bool found = false;
    EXPECT_TRUE(anyTimePerDay(s, sources, found).done());
    return found;
}

// The same with the sources as the sum of their DimensionIDs (1, 2, 4, 8).
inline std::vector<PeriodSums> perDate(const TimeSelection& s, int ids, const PeriodRule& rule) {
    return perDate(s, TimeSources::ofBaseIds(ids), rule);
}
inline std::vector<DaySums> perDay(const TimeSelection& s, int ids) { return perDay(s, TimeSources::ofBaseIds(ids)); }
inline std::vector<UserProjectDayMinutes> perUserProjectDay(const TimeSelection& s, int ids) {
    return perUserProjectDay(s, TimeSources::ofBaseIds(ids));
}
inline std::vector<UserPeriodSums> userSums(const TimeSelection& s, int ids, const PeriodRule& rule) {
    return userSums(s, TimeSources::ofBaseIds(ids), rule);
}
inline bool any(const TimeSelection& s, int ids) { return any(s, TimeSources::ofBaseIds(ids)); }

}  // namespace loadall
