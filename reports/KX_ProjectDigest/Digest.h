// KX_ProjectDigest: the request of the project report and its printers.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Html.h"
#include "KX_Global.h"

// A phase and a part as the page prints them. The phase's minutes are the
// totals of all its rows (also of parts no longer in its structure); the
// part's are those of the chosen user and period.
struct DigestPhase {
    int ProjectID = 0, PhaseID = 0;
    std::string_view name;  // in DigestRequest::phaseNames
    int RegTime = 0, PlannedTime = 0;
};
struct DigestPart {
    int ProjectID = 0, PhaseID = 0, PartID = 0;
    std::string_view name;  // in DigestRequest::partNames
    int chosenTime = 0;
};

struct Totals {
    int RegTime = 0, PlannedTime = 0;
};

// A user's "First Last" as the page prints it and as the export file's
// cell, and the place of his UserName among those of the rows (byte order).
struct DigestUser {
    Html html;
    std::string cell;
    uint32_t rank = 0;
};

// A time row as the report prints it: its date (YYYY-MM-DD) and comment are
// in DigestRequest::rowTexts.
struct DigestRow {
    int ProjectID = 0, PhaseID = 0, PartID = 0, RegTime = 0;
    uint32_t dateAt = 0, commentsAt = 0;
    uint16_t dateSize = 0, commentsSize = 0;
    const DigestUser* user = nullptr;
};

// A piece of the part or time-row template (see splitTemplateText) and what
// it prints: a plain run, a part's or a row's value, or a marker the filler
// itself knows.
struct RowPiece {
    enum Kind { Text, Shared, PartName, PartTime, Date, User, Comment, Time } kind = Text;
    TemplatePiece piece;
    Html markup;  // Text: the template's own markup
};

struct DigestRequest {
    int InitValues = 1, ProjStatus = -1;
    int UsedTime = 0, PlannedTime = 0, RemainingTime = 0, ActivityTime = 0, Material = 0;
    int UsersChoice = 0;
    std::string UserName, DateFrom, DateTo;
    int ProjectID = 0;
    std::vector<std::string> posted;  // the ProjectID values as posted (checked)
    std::string chosenUser;           // "First Last" of UserName, or word 45
    bool member = false;              // User_Role 3 or higher: reports on himself
    Html arrays;                      // the selection page's script arrays (readArrays)
    bool failed = false;              // a statement of the report failed: its error was printed

    // The records being printed.
    const ProjectInfo* project = nullptr;
    const DigestPhase* phase = nullptr;
    const DigestPart* part = nullptr;
    const ExtraRow* extra = nullptr;
    std::vector<ProjectInfo> head;  // the article page's project
    int projectSum = 0, phaseSum = 0, partSum = 0;
    // The page's records, loaded once for every project printed: phases by
    // ProjectID and Phase_Order, parts by ProjectID, PhaseID and Part_Order;
    // the time rows (ActivityTime only) of the batch of projects being
    // printed, by ProjectID, PhaseID and PartID.
    std::vector<DigestPhase> phases;
    std::vector<DigestPart> parts;
    std::vector<DigestRow> rows;
    std::string rowTexts;
    // The users' names by UserName, read once for the rows (a user without a
    // name row prints blanks); the page's and the file's texts of each time
    // printed.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, DigestUser, NameHash, std::equal_to<>> users;
    bool usersRanked = false;
    std::unordered_map<int, std::pair<Html, std::string>> times;
    // With ActivityTime and a chosen user or period, the parts' chosen time
    // is summed from each batch's rows; the parts by ProjectID, PhaseID and
    // PartID for that.
    bool chosenFromRows = false;
    std::vector<DigestPart*> partsByKey;
    std::unordered_map<int, Totals> projectTotals;  // minutes by ProjectID
    std::unordered_map<int, std::string> phaseNames, partNames;  // the catalogue's, by key
    // The page's markers, made once; the templates filled per record, read
    // once.
    MarkerTable pageTable, phaseTable;
    // The part and time-row templates, split once; a part's line and its
    // rows are built here and written at once.
    std::vector<RowPiece> partPieces, rowPieces;
    bool partPiecesRead = false, rowPiecesRead = false;
    Html pageLines;
    std::string fileLines;
    std::map<std::string, std::string, std::less<>> templates;
};

// A template read once per request; nullptr (its missing line printed) when
// it cannot be read.
const std::string* subTemplate(DigestRequest& r, std::string_view file);
// Fills such a template.
void fillSubTemplate(DigestRequest& r, std::string_view file, const MarkerTable& markers);

// A time as the page prints it / as hours in the export file.
std::string pageTime(int minutes);
std::string hours(int minutes);
// A figure with two decimals as the export file writes it: with the decimal
// sign of the user's language.
std::string fileDecimal(double value);
// The page's markers (also those of the five small templates).
MarkerTable pageMarkers(DigestRequest& r);
// The phase sub-template's markers.
MarkerTable phaseMarkers(DigestRequest& r);
// The project, phase and part loops (markers Projects, Phases, Parts).
void printProjects(DigestRequest& r);
void printPhases(DigestRequest& r);
void printParts(DigestRequest& r);
// The article section (marker Report).
void printArticles(DigestRequest& r);
// The line of a selection that names no project the user may see, as a
// table row of the given width.
void printNoProject(int columns);
