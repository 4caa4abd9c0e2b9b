#pragma once

#include <string>

#include "common/byte_budget.h"

class LookupDesk;

// "POST /plan": a program's run plan for the desk to work ahead on, from the client
// `clientKey`; the HTTP status to answer: 204 when taken, 400 when malformed, 404 when the
// service does not work ahead, 413 when it is past the planner's bound on its own, 503 when
// it does not fit beside the plans of others (nothing is dropped for it). A body past
// kMaxRunPlanBytes or the body budget is refused by the server before it is read.
int ServeRunPlan(LookupDesk& desk, std::string body, std::string clientKey,
                 ByteBudget::Hold bodyHold);
