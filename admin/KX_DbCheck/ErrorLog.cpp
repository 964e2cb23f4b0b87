// The SQL error log as a table, and its removal. The log is read one
// character at a time: an entry line becomes a row of two cells (the time,
// the rest), each following line indented by three tabs a detail row.
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "DbCheck.h"
#include "CFile.h"

namespace {

std::string logPath() {
    std::string dir;
    getProductConfig("LOGDIR", dir);
    return dir + "KX_sqllog.log";
}

enum class Cell { None, First, Second, Detail };
enum class Next { Entry, Second, Detail };

}  // namespace

void printErrorLogList() {
    CFile f = openFile(logPath().c_str(), "rb");
    if (!f) return;
    Cell cell = Cell::None;
    Next next = Next::Entry;
    int tabs = 0, line = 0;
    char one[2] = {0, 0};
    for (int c; (c = std::fgetc(f.get())) != EOF;) {
        if (c == '\n' || c == '\t') {
            tabs = c == '\n' ? 0 : tabs + 1;
            switch (cell) {
            case Cell::First: outWrite("</td>"); next = Next::Second; break;
            case Cell::Second: outWrite("</td></tr>"); next = Next::Detail; break;
            case Cell::Detail: outWrite("</td></tr>"); next = Next::Entry; break;
            case Cell::None: break;
            }
            cell = Cell::None;
            continue;
        }
        if (cell == Cell::None) {
            if (tabs == 3 || next == Next::Detail) {
                outPrintf("<tr><td class=\"listLine%d\">&nbsp;</td><td class=\"listLine%d\" valign=\"top\">", line,
                          line);
                cell = Cell::Detail;
            } else if (next == Next::Entry) {
                line = line == 1 ? 2 : 1;
                outPrintf("<tr><td class=\"listLine%d\" nowrap>", line);
                cell = Cell::First;
            } else {
                outPrintf("<td class=\"listLine%d\" valign=\"top\">", line);
                cell = Cell::Second;
            }
        }
        one[0] = static_cast<char>(c);
        printHtml(one);
    }
    f.reset();
    // A log cut short still gives a whole table.
    if (cell != Cell::None) outWrite("</td></tr>");
}

bool deleteErrorLog() { return ::unlink(logPath().c_str()) == 0 || errno == ENOENT; }
