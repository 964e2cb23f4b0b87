// Who sees a project's states, members and structure pages.
#include "StructureFixture.h"

using namespace kxtest;

namespace {


class ProjectPagesTest : public StructureTest {};

// The administrator, the project's leader and its members see the pages;
// anybody else gets the refusal (403) and none of the project's names,
// people, dates or times.
TEST_F(ProjectPagesTest, OnlyTheProjectsPeopleSeeItsPages) {
    const struct {
        const char* program;
        const char* query;
    } pages[] = {
        {"KX_StageWork", "ProjectID=900&PhaseID=-1&PartID=203"},
        {"KX_StageWork", "ProjectID=900&PhaseID=102"},
        {"KX_StageWork", "AddTime=1&ProjectID=900&PhaseID=101&PartID=201"},
        {"KX_StageWork", "UserReg=1&ProjectID=900&PhaseID=101&PartID=201&UserName=mia"},
        {"KX_TeamEdit", "ProjectID=900"},
        {"KX_TeamEdit", "ProjectID=900&PhaseID=101"},
        {"KX_TeamEdit", "ProjectID=900&PhaseID=101&PartID=201"},
        {"KX_StructureBuild", "ProjectID=900"},
    };
    const struct {
        const char* user;  // role, and what he is to project 900
        bool sees;
    } users[] = {
        {"boss", true},   // 1, none
        {"lead", true},   // 2, leader
        {"mia", true},    // 3, member
        {"pl2", false},   // 2, leads another project
        {"out", false},   // 3, none
    };
    const char* figures[] = {"Office move", "Design", "Sketches", "Walls", "Mia", "Lena", "2026-03", "4:00", "6:00"};
    for (const auto& page : pages)
        for (const auto& u : users) {
            CgiResult r = get(page.program, page.query, u.user);
            std::string body = r.body();
            std::string label = std::string(page.program) + "?" + page.query + " " + u.user;
            EXPECT_EQ(contains(body, kRefused), !u.sees) << label << body;
            EXPECT_EQ(r.headers().starts_with("Status: 403"), !u.sees) << label;
            if (u.sees) {
                EXPECT_TRUE(contains(body, "Office move")) << label;
                continue;
            }
            for (const char* f : figures) EXPECT_FALSE(contains(body, f)) << label << " shows " << f << body;
        }
}

// A refused write by somebody outside the project (403) shows no figures
// either.
TEST_F(ProjectPagesTest, RefusedWritesOfOutsidersShowNothing) {
    const struct {
        const char* program;
        Fields fields;
    } writes[] = {
        {"KX_StageWork", {{"SaveAll", "1"}, {"ProjectID", "900"}, {"PartID", "101_201"}, {"101_201", "3"}}},
        {"KX_StageWork", {{"SaveTime", "1"}, {"AddTime", "1"}, {"ProjectID", "900"}, {"PhaseID", "101"},
                          {"PartID", "201"}, {"Date", "2026-03-03"}, {"Hours", "2"}, {"TimeType", "0"}}},
        {"KX_TeamEdit", {{"Action", "saveMembers"}, {"ProjectID", "900"}, {"Member", "pl2"}}},
        {"KX_StructureBuild", {{"Action", "saveStructure"}, {"ProjectID", "900"}, {"PhaseID", "101"}}},
    };
    auto touched = [&] { return projectState() + value("SELECT COUNT(*) FROM NURV_TimeTable"); };
    std::string before = touched();
    for (const auto& w : writes) {
        CgiResult r = post(w.program, w.fields, "pl2");
        std::string body = r.body();
        EXPECT_TRUE(r.headers().starts_with("Status: 403")) << w.program;
        EXPECT_TRUE(contains(body, kRefused)) << w.program;
        EXPECT_FALSE(contains(body, "Office move")) << w.program;
        EXPECT_FALSE(contains(body, "Sketches")) << w.program;
        EXPECT_EQ(touched(), before) << w.program;
    }
}

}  // namespace
