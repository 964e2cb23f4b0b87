// The request runtime's upper layer: session, words, templates, option
// lists, dates and the project and time loaders.
#pragma once
#include "Dates.h"
#include "ELQ_Global.h"
#include "KX_GlobalPrint.h"
#include "LanguageNames.h"
#include "Loaders.h"
#include "Session.h"
#include "Template.h"
#include "TimeLoaders.h"
#include "Words.h"
#include "Program.h"
#include "Rights.h"
#include "Invoices.h"
#include "Sie.h"
#include "PrintCustomer.h"
#include "PlanStamps.h"
#include "ProjectFolders.h"
