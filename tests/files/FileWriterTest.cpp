// The file writer: a file appears whole or not at all, the previous file
// stays on every failure and no temporary file is left behind; and typed
// text never becomes a live spreadsheet formula.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileWriter.h"
#include "ReportFile.h"

namespace fs = std::filesystem;

namespace {
class FileWriterTest : public ::testing::Test {
protected:
    FileWriterTest() {
        dir = fs::temp_directory_path() / ("kxfilewriter_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        target = (dir / "anna.xls").string();
        std::ofstream(target, std::ios::binary) << "previous";
    }
    ~FileWriterTest() override { fs::remove_all(dir); }
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The folder's names: only the target, never a temporary file.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(dir)) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    fs::path dir;
    std::string target;
};
}  // namespace

TEST_F(FileWriterTest, CommitReplacesTheFileWhole) {
    std::string big(200000, 'x');  // more than the buffer: written past it
    {
        FileWriter f;
        ASSERT_TRUE(f.open(target, 0644));
        f.write("head\t");
        f.put('\n');
        f.printf("%d|%s|", 42, std::string(600, 'y').c_str());  // longer than printf's small buffer
        f.write(big);
        // Nothing is seen under the name before the commit.
        EXPECT_EQ(read(target), "previous");
        EXPECT_EQ(names().size(), 2u);
        EXPECT_TRUE(f.commit()) << f.error();
    }
    EXPECT_EQ(read(target), "head\t\n42|" + std::string(600, 'y') + "|" + big);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(names(), std::vector<std::string>{"anna.xls"});
}

TEST_F(FileWriterTest, DroppedOrDiscardedWriterLeavesThePreviousFile) {
    {
        FileWriter f;
        ASSERT_TRUE(f.open(target));
        f.write("half a file");
    }
    EXPECT_EQ(read(target), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{"anna.xls"});
    FileWriter f;
    ASSERT_TRUE(f.open(target));
    f.write("other");
    f.discard();
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(read(target), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{"anna.xls"});
}

// A disk that takes only part of the file: the write is cut short, the next
// one fails; nothing of it reaches the name.
TEST_F(FileWriterTest, ShortWriteAndFullDiskKeepThePreviousFile) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    FileWriter f;
    bool opened = f.open(target);
    f.write(std::string(70000, 'z'));  // past the buffer: straight to the file, 4096 bytes taken
    f.write("more");
    bool committed = opened && f.commit();
    int error = f.error();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read(target), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{"anna.xls"});
}

TEST_F(FileWriterTest, FailedOpenAndRenameLeaveNothing) {
    FileWriter missing;
    EXPECT_FALSE(missing.open((dir / "no such folder" / "x.xls").string()));
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(missing.commit());

    // A target that cannot be replaced (a folder with a file in it).
    fs::create_directories(dir / "busy");
    std::ofstream((dir / "busy" / "inside").string()) << "x";
    FileWriter f;
    ASSERT_TRUE(f.open((dir / "busy").string()));
    f.write("data");
    EXPECT_FALSE(f.commit());
    EXPECT_NE(f.error(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"anna.xls", "busy"}));
}

// A new name never replaces a file: EEXIST, and the data waits for another.
TEST_F(FileWriterTest, CommitUnderANewNameNeverReplaces) {
    FileWriter f;
    ASSERT_TRUE(f.open((dir / "Upload1.dat").string()));
    f.write("DATA");
    EXPECT_FALSE(f.commitAs(target, false));
    EXPECT_EQ(f.error(), EEXIST);
    EXPECT_EQ(read(target), "previous");
    EXPECT_TRUE(f.commitAs((dir / "Upload2.dat").string(), false));
    EXPECT_EQ(read((dir / "Upload2.dat").string()), "DATA");
    EXPECT_EQ(names(), (std::vector<std::string>{"Upload2.dat", "anna.xls"}));
}

TEST(SheetCell, TypedTextNeverStartsAFormula) {
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "' =1"},
        {"\r=1", "' =1"},
        {"a\tb\nc\rd", "a b c d"},
        {"Alpha = Beta", "Alpha = Beta"},
        {"", ""},
        {"'quoted", "'quoted"},
    };
    for (const auto& [typed, cell] : cases) EXPECT_EQ(sheetCell(typed), cell) << typed;
    std::string line = "x\t";
    appendSheetCell(line, "=1");
    EXPECT_EQ(line, "x\t'=1");
}
