// What a program includes: the runtime's upper layer (session, rights, words,
// templates, the request flow, the line protocol) and the business code the
// programs share (option lists, the project and time loaders, invoices).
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
#include "Protocol.h"
#include "Rights.h"
#include "Invoices.h"
#include "Sie.h"
#include "PrintCustomer.h"
#include "PlanStamps.h"
#include "RowStamp.h"
#include "ProjectFolders.h"
