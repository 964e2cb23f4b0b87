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
// live in the database, which is away).
const char* databaseLossText(DbLoss loss, std::string_view language);
const char* databaseLossTitle(std::string_view language);

// The language of the answer: the session's, else config DEFAULTLANGUAGE,
// else the browser's first choice.
std::string databaseLossLanguage();

// The answer of a request stopped by an exception: status 500 and, in the
// user's language, whether a write of it had been committed, instead of
// whatever the program had written (or at its end when part has gone out).
// The caller has rolled back what was open.
void answerServerFault(bool lineProtocol);
