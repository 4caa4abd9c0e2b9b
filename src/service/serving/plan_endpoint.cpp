/*
 * Hands the posted plan, its client key and its hold on the body budget to the desk, then turns
 * the desk's verdict into the HTTP status the server sends back.
 */
#include "service/serving/plan_endpoint.h"

#include "service/desk/lookup_desk.h"

int ServeRunPlan(LookupDesk& desk, std::string body, std::string clientKey,
                 ByteBudget::Hold bodyHold) {
    switch (desk.TakePlan(std::move(body), std::move(clientKey), std::move(bodyHold))) {
        case LookupDesk::PlanOutcome::kTaken:
            return 204;
        case LookupDesk::PlanOutcome::kMalformed:
            return 400;
        case LookupDesk::PlanOutcome::kNotWorkingAhead:
            return 404;
        case LookupDesk::PlanOutcome::kTooLarge:
            return 413;
        case LookupDesk::PlanOutcome::kNoRoom:
            return 503;
    }
    // Reached only when the outcome matches none of the listed cases, so an unexpected value is
    // answered like a malformed plan.
    return 400;
}
