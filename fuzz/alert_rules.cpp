// A rules file of zarkel-batch --alerts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "alerts/alert_rules.h"

// Feeds any bytes to ParseAlertRules as a rules file and aborts, which the fuzzer reports as a
// crash, when the result breaks a bound checked below.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ParsedAlertRules parsed =
        ParseAlertRules(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.rules.size() > kMaxRules || parsed.refusals.size() > kMaxRefusals) std::abort();
    for (const AlertRule& rule : parsed.rules) {
        // Each kept rule needs non-empty text of at most kMaxRuleLineBytes, a line number from 1,
        // and an amount from 0 to kMaxRuleAmount.
        if (rule.text.empty() || rule.text.size() > kMaxRuleLineBytes || rule.line < 1 ||
            rule.amount < 0 || rule.amount > kMaxRuleAmount) {
            std::abort();
        }
    }
    return 0;
}
