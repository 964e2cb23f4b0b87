// KX_PartUserRows against the time rows it counts: after inserts, moves
// between parts and users, updates of other columns, deletes, NULL keys,
// several statements of one transaction with a savepoint rolled back, and
// TRUNCATE. No key keeps a row once its time rows are gone.
#include "DbCheckFixture.h"

using namespace kxtest;
using namespace dbchecktest;

TEST_F(DbCheckTest, PartUserRowsFollowTheTimeRows) {
    // Keys whose count differs either way, and rows left without time rows.
    const std::string differences =
        "SELECT (SELECT COUNT(*) FROM ((SELECT ProjectID, PhaseID, PartID, UserName, COUNT(*) FROM NURV_TimeTable "
        "GROUP BY 1, 2, 3, 4 EXCEPT ALL SELECT ProjectID, PhaseID, PartID, UserName, TimeRows FROM KX_PartUserRows) "
        "UNION ALL (SELECT ProjectID, PhaseID, PartID, UserName, TimeRows FROM KX_PartUserRows EXCEPT ALL SELECT "
        "ProjectID, PhaseID, PartID, UserName, COUNT(*) FROM NURV_TimeTable GROUP BY 1, 2, 3, 4)) d) || '/' || "
        "(SELECT COUNT(*) FROM KX_PartUserRows)";
    const std::string row =
        "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID) VALUES ";
    const std::vector<std::pair<std::string, std::string>> steps = {
        {row + "('anna', '2031-01-06', 0, 30, NULL, NULL, NULL), ('anna', '2031-01-06', 1, 45, 1, NULL, NULL), "
               "('anna', '2031-01-06', 2, NULL, 1, 10, 100), ('lead', '2031-01-07', 0, 60, 1, 10, 100), ('lead', "
               "'2031-01-07', 1, 0, 1, 10, 100)",
         "0/4"},
        {"UPDATE NURV_TimeTable SET PartID = 200 WHERE UserName = 'lead' AND DayPos = 0", "0/5"},
        {"UPDATE NURV_TimeTable SET PartID = 200, UserName = 'anna' WHERE UserName = 'lead'", "0/4"},
        {"UPDATE NURV_TimeTable SET Comments = 'x', RegTime = 5", "0/4"},
        {"DELETE FROM NURV_TimeTable WHERE ProjectID IS NULL OR PhaseID IS NULL", "0/2"},
        {"BEGIN;" + row + "('bob', '2031-02-03', 0, 90, 1, 10, 100); SAVEPOINT s; DELETE FROM NURV_TimeTable; "
                          "ROLLBACK TO SAVEPOINT s; DELETE FROM NURV_TimeTable WHERE UserName = 'anna' AND PartID = "
                          "100;" +
             row + "('bob', '2031-02-03', 1, 90, 1, 10, 100); COMMIT",
         "0/2"},
        {"TRUNCATE NURV_TimeTable", "0/0"},
        {row + "('anna', '2031-03-03', 0, 15, 1, 10, 100)", "0/1"},
    };
    for (const auto& [statement, expected] : steps) {
        SCOPED_TRACE(statement);
        env->sql(statement);
        EXPECT_EQ(value(differences), expected);
    }
}
