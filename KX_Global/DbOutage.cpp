// The outage answer (see DbOutage.h). Its texts are a fixed table: the
// words of the installation's languages are in the database.
#include "DbOutage.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "Cgi.h"
#include "Config.h"
#include "Html.h"
#include "Output.h"
#include "OutputRaw.h"
#include "Protocol.h"
#include "Session.h"

namespace {
// One text per outcome of a lost connection plus the page title; databaseLossText picks among the
// last four fields by the DbLoss value and whether the request was a save.
struct LossTexts {
    const char *title, *nothingSaved, *saveNothingSaved, *savedNotShown, *notConfirmed;
};

// These texts also answer every language that isSwedish does not match.
const LossTexts kEnglish = {
    "The database cannot be reached",
    "The database cannot be reached right now. Nothing was saved. Please try again in a moment: go back, and "
    "your form is still there.",
    "The database cannot be reached right now. Nothing was saved. The form is still here: save again when the "
    "database is back.",
    "Your change was saved, but the page could not be shown because the connection to the database was lost. "
    "Reload the page in a moment.",
    "The connection to the database was lost while saving, so the save could not be confirmed. Check whether "
    "your change is there before you save it again.",
};
// Windows-1252, as the pages are.
const LossTexts kSwedish = {
    "Databasen g\xE5r inte att n\xE5",
    "Databasen g\xE5r inte att n\xE5 just nu. Inget sparades. F\xF6rs\xF6k igen om en stund: g\xE5 tillbaka, "
    "s\xE5 finns formul\xE4ret kvar.",
    "Databasen g\xE5r inte att n\xE5 just nu. Inget sparades. Formul\xE4ret finns kvar: spara igen n\xE4r "
    "databasen \xE4r tillbaka.",
    "Din \xE4ndring sparades, men sidan kunde inte visas eftersom f\xF6rbindelsen med databasen br\xF6ts. "
    "Ladda om sidan om en stund.",
    "F\xF6rbindelsen med databasen br\xF6ts medan du sparade, s\xE5 det g\xE5r inte att bekr\xE4" "fta att "
    "\xE4ndringen sparades. Kontrollera om den finns innan du sparar igen.",
};

// Compares only the first two characters, upper-cased, so "se", "SV" and "sv-FI" all match, while
// "" or "s" do not.
bool isSwedish(std::string_view language) {
    std::string l(language.substr(0, 2));
    for (char& c : l) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return l == "SE" || l == "SV";
}

const LossTexts& textsOf(std::string_view language) { return isSwedish(language) ? kSwedish : kEnglish; }

// Texts of the 500 answer; saved is chosen when dbRequestCommitted() reports a committed write,
// nothingSaved otherwise.
struct FaultTexts {
    const char *title, *nothingSaved, *saved;
};
const FaultTexts kEnglishFault = {
    "Something went wrong",
    "Something went wrong on the server and the request was stopped. Nothing was saved. Please try again; if it "
    "happens again, tell your administrator.",
    "Something went wrong on the server after your change was saved. Reload the page to see it.",
};
const FaultTexts kSwedishFault = {
    "N\xE5got gick fel",
    "N\xE5got gick fel p\xE5 servern och beg\xE4ran avbr\xF6ts. Inget sparades. F\xF6rs\xF6k igen; h\xE4nder det "
    "igen, kontakta din administrat\xF6r.",
    "N\xE5got gick fel p\xE5 servern efter att din \xE4ndring sparades. Ladda om sidan f\xF6r att se den.",
};

// Compares byte by byte, ignoring case; a text shorter than the prefix is false, and an empty
// prefix always matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}
}  // namespace

const char* databaseLossText(DbLoss loss, std::string_view language, bool save) {
    const LossTexts& t = textsOf(language);
    switch (loss) {
    case DbLoss::SavedNotShown:
        return t.savedNotShown;
    case DbLoss::NotConfirmed:
        return t.notConfirmed;
    // Every other DbLoss value, None included, gets the nothing-saved text, worded for a save or
    // for a page read.
    default:
        return save ? t.saveNothingSaved : t.nothingSaved;
    }
}

const char* databaseLossTitle(std::string_view language) { return textsOf(language).title; }

// The KX_SHIPPED_LANGUAGES build definition replaces "EN,SE"; shippedLanguage compares each
// comma-separated item exactly, so the items must be upper case with no spaces.
std::string_view shippedLanguages() {
#ifdef KX_SHIPPED_LANGUAGES
    return KX_SHIPPED_LANGUAGES;
#else
    return "EN,SE";
#endif
}

// Upper-cases id and walks the list item by item, e.g. "se" against "EN,SE": "EN" fails, "SE"
// matches and "SE" is returned; "fr" returns empty. An empty id returns before the walk, so an
// empty item in the list never matches.
std::string shippedLanguage(std::string_view id) {
    std::string upper(id);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.empty()) return {};
    std::string_view list = shippedLanguages();
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (list.substr(0, comma) == upper) return upper;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return {};
}

// Splits the header at commas and reads each item's weight after ";q=" with atof (1 when absent, 0
// when unparsable). Only a strictly greater weight replaces the best, so ties keep the earlier
// item and q=0 items never win. For "sv-SE,sv;q=0.9,en;q=0.8" the first item gives SE at weight 1,
// and the later, lighter items leave it.
std::string acceptedLanguage(std::string_view accept) {
    std::string best;
    double bestWeight = 0;
    while (!accept.empty()) {
        const size_t comma = accept.find(',');
        std::string_view item = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
        double weight = 1;
        if (size_t q = item.find(";q="); q != std::string_view::npos) {
            weight = std::atof(std::string(item.substr(q + 3)).c_str());
            item = item.substr(0, q);
        }
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
        // The primary subtag; the tag of Swedish is "sv", the site's SE.
        std::string_view primary = item.substr(0, item.find_first_of("-; "));
        // Only a primary tag of exactly two letters "sv" maps to SE; any other tag is looked up as
        // it stands, e.g. "en-GB" gives primary "en", hence "EN".
        std::string language = startsWithNoCase(primary, "sv") && primary.size() == 2 ? shippedLanguage("SE")
                                                                                         : shippedLanguage(primary);
        if (!language.empty() && weight > bestWeight) {
            best = language;
            bestWeight = weight;
        }
    }
    return best;
}

// An unshipped language returns "" so that the caller can leave the Set-Cookie header out.
std::string languageCookie(std::string_view language) {
    const std::string shipped = shippedLanguage(language);
    if (shipped.empty()) return {};
    return std::string(kLanguageCookie) + "=" + shipped + "; Path=/; SameSite=Strict";
}

// The session's language is returned as it is; each later source goes through shippedLanguage, so
// an unshipped cookie, header or default falls to the next source and finally to "EN".
std::string databaseLossLanguage() {
    std::string language = sessionUser().Language;
    if (!language.empty()) return language;
    std::string cookie;
    if (findCookie(cgiEnv().HTTP_COOKIE, kLanguageCookie, cookie)) language = shippedLanguage(cookie);
    if (language.empty()) language = acceptedLanguage(cgiEnv().HTTP_ACCEPT_LANGUAGE);
    if (language.empty()) {
        getProductConfig("DEFAULTLANGUAGE", language);
        language = shippedLanguage(language);
    }
    return language.empty() ? "EN" : language;
}

namespace {
// Replaces the request's answer by an error answer (see the header).
void answerInstead(const char* status, const char* title, const char* text, const char* id, bool lineProtocol,
                   bool retry) {
    // outDiscard hands back what was still buffered and reports whether none of the answer had
    // gone out. A dropped plain-text answer switches to the line protocol so that its client gets
    // errors in the format it reads.
    std::string dropped;
    const bool whole = outDiscard(&dropped);
    if (startsWithNoCase(dropped, "Content-type: text/plain")) lineProtocol = true;
    // Headers have been sent in this case, so no Status line can follow; only the error text is
    // appended.
    if (!whole) {
        // The first part of the page has gone out (a progress page): the
        // outcome follows it.
        outWrite("\n");
        if (lineProtocol) {
            protocolErrorOpen(text);
            protocolEnd();
        } else {
            outHtml(htmlf("<p class=\"error\" id=\"?\">?</p>\n", id, text));
        }
        return;
    }
    // Only the outage answer sets retry, so only a 503 carries Retry-After.
    outRaw(std::string("Status: ") + status + "\n");
    if (retry) outWrite("Retry-After: 5\n");
    if (lineProtocol) {
        printProtocolContentType();
        protocolBegin();
        protocolError(text);
        return;
    }
    // The title and text go through htmlf and are escaped; the id ("databaseLoss" or
    // "serverFault") names the outcome in the markup.
    printContentType("text/html");
    outHtml(htmlf("<html>\n<head>\n<title>?</title>\n"
                  "<link rel=\"stylesheet\" type=\"text/css\" href=\"/kx/OVS_StyleSheet.css\">\n</head>\n"
                  "<body class=\"main\">\n<h1>?</h1>\n<p class=\"error\" id=\"?\">?</p>\n</body>\n</html>\n",
                  title, title, id, text));
}
}  // namespace

// Returns false without printing anything when the connection held. A save is a POST that carries
// a session id (getSessionId returning 1); the login post has none and gets the page-read wording.
bool answerDatabaseLoss(bool lineProtocol) {
    const DbLoss loss = dbLoss();
    if (loss == DbLoss::None) return false;
    const std::string language = databaseLossLanguage();
    // A save: a post made in a session (the login's post is none).
    std::string session;
    const bool save = isPostRequest() && getSessionId(session) == 1;
    answerInstead("503 Service Unavailable", databaseLossTitle(language), databaseLossText(loss, language, save),
                  "databaseLoss", lineProtocol, true);
    return true;
}

// databaseLossLanguage reads the session, cookies and config, and any of these may throw; the
// exception is swallowed and the empty language then selects English, so the 500 answer always
// goes out.
void answerServerFault(bool lineProtocol) {
    std::string language;
    try {
        language = databaseLossLanguage();
    } catch (...) {
        // The language is a nicety; the answer is not.
    }
    const FaultTexts& t = isSwedish(language) ? kSwedishFault : kEnglishFault;
    answerInstead("500 Internal Server Error", t.title, dbRequestCommitted() ? t.saved : t.nothingSaved,
                  "serverFault", lineProtocol, false);
}
