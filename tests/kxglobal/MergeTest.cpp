// The merge of a save made from an older load with what is stored now, and
// the base a form carries beside its stamp.
#include <gtest/gtest.h>

#include "RowStamp.h"

namespace {

struct MergeCase {
    const char* what;
    FormValues typed;
    std::optional<FormValues> base;
    FormValues now;
    FormValues stored;                   // what the save stores
    std::vector<std::string> conflicts;  // and where it is refused
};

TEST(Merge, EachSaveKeepsWhatOthersChanged) {
    const MergeCase cases[] = {
        {"two users, two fields: both kept",
         {{"Phone", "1"}, {"Mail", "b@x"}},
         FormValues{{"Phone", "1"}, {"Mail", "a@x"}},
         {{"Phone", "2"}, {"Mail", "a@x"}},
         {{"Phone", "2"}, {"Mail", "b@x"}},
         {}},
        {"one field, changed alike by both: no conflict",
         {{"Phone", "2"}},
         FormValues{{"Phone", "1"}},
         {{"Phone", "2"}},
         {{"Phone", "2"}},
         {}},
        {"one field, changed differently: a conflict that keeps the typed value",
         {{"Phone", "3"}, {"Mail", "a@x"}},
         FormValues{{"Phone", "1"}, {"Mail", "a@x"}},
         {{"Phone", "2"}, {"Mail", "c@x"}},
         {{"Phone", "3"}, {"Mail", "c@x"}},
         {"Phone"}},
        {"a box left unchecked keeps the other's tick; a list row added meanwhile stays",
         {{"Member_1", "1"}},
         FormValues{{"Member_1", "1"}, {"Member_2", ""}},
         {{"Member_1", "1"}, {"Member_2", "1"}, {"Member_3", "1"}},
         {{"Member_1", "1"}, {"Member_2", "1"}, {"Member_3", "1"}},
         {}},
        {"a box the user unticked while the other changed nothing there",
         {},
         FormValues{{"Member_1", "1"}},
         {{"Member_1", "1"}, {"Member_2", "1"}},
         {{"Member_1", ""}, {"Member_2", "1"}},
         {}},
        {"without a base every differing field is a conflict",
         {{"Phone", "3"}, {"Mail", "a@x"}},
         std::nullopt,
         {{"Phone", "2"}, {"Mail", "a@x"}},
         {{"Phone", "3"}, {"Mail", "a@x"}},
         {"Phone"}},
    };
    for (const MergeCase& c : cases) {
        FormMerge m = mergeFormValues(c.typed, c.base, c.now);
        EXPECT_EQ(m.values, c.stored) << c.what;
        EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    }
}

TEST(Merge, TheBaseTravelsAsOneFieldAndBack) {
    const FormValues values{{"Name", "a & b = c"}, {"Note", "line 1\nline 2 <b>"}, {"Empty", ""},
                            {"Many", std::string("x") + kValueSeparator + "y"}, {"Ö", "å%"}};
    std::string text = encodeFormValues(values);
    EXPECT_EQ(text.find_first_of("<>\"'\n"), std::string::npos) << text;
    EXPECT_EQ(decodeFormValues(text), values);
    EXPECT_EQ(decodeFormValues(""), FormValues{});
    for (const char* bad : {"a", "=1", "a=%4", "a=%zz", "a=1&b"}) EXPECT_EQ(decodeFormValues(bad), std::nullopt) << bad;
}

}  // namespace
