// The request runtime's lower layer: CGI entry, uploads, configuration,
// database access, SQL formatting and logs.
#pragma once
#include "Cgi.h"
#include "Config.h"
#include "Db.h"
#include "Log.h"
#include "Output.h"
#include "Sql.h"
#include "Upload.h"
