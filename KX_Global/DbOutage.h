// The answer of a request whose database connection was lost or could not
// be made: status 503 and what became of the request's writes, in the
// user's language, instead of whatever the program had written; never the
// login page, so the session stays and the browser's Back finds the form.
#pragma once
#include <string_view>

#include "Db.h"

// Answers the request when its connection was lost (dbLoss() is not None):
// drops the page written so far and prints the outage page, or the error
// lines of the line protocol when lineProtocol is set or the dropped answer
// was one. When part of the answer has gone out already, the text is added
// at its end. False (nothing printed) when the connection held.
bool answerDatabaseLoss(bool lineProtocol = false);

// The text of an outcome: Swedish for "SE", English otherwise (the words
// live in the database, which is away). A save (save set) is told that its
// form is still there; a page read, to try again.
const char* databaseLossText(DbLoss loss, std::string_view language, bool save = false);
const char* databaseLossTitle(std::string_view language);

// The language of the answer, known without the database: the session's
// when it was read, else the language cookie set at login, else the
// browser's Accept-Language, else config DEFAULTLANGUAGE, else "EN"; each
// only when the site ships it.
std::string databaseLossLanguage();

// The languages the site ships (the columns of the words files), e.g.
// "EN,SE", fixed at build time.
std::string_view shippedLanguages();
// id in upper case when the site ships it ("se" -> "SE"), else empty.
std::string shippedLanguage(std::string_view id);
// The first language of an Accept-Language header ("sv-SE,sv;q=0.9,en;q=0.8")
// that the site ships, by weight: "sv" is SE; empty when none is shipped.
std::string acceptedLanguage(std::string_view acceptLanguage);
// The cookie that carries the user's language to answers made without the
// database; set at login beside the session cookie. Not secret.
inline constexpr std::string_view kLanguageCookie = "KX_Lang";
// The value of the Set-Cookie header that keeps the language for the outage
// page ("KX_Lang=SE; Path=/; SameSite=Strict"), or "" for a language the
// site does not ship.
std::string languageCookie(std::string_view language);

// The answer of a request stopped by an exception: status 500 and, in the
// user's language, whether a write of it had been committed, instead of
// whatever the program had written (or at its end when part has gone out).
// The caller has rolled back what was open.
void answerServerFault(bool lineProtocol);
