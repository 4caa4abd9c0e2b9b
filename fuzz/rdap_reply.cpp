// RDAP JSON: IANA's bootstrap file and a registry's domain object.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/sources/founding_date/rdap_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    // The bootstrap's base URLs are looked up for a fixed domain only to run that code; the result
    // is not checked.
    if (const auto services = ReadRdapBootstrap(json)) RdapBaseUrls(*services, "example.com");
    const RdapRegistration registration = ReadRdapRegistration(json);
    // A date read from the registration must be exactly 10 characters with a hyphen at index 4.
    if (registration.outcome == RdapRegistration::Outcome::kDate &&
        (registration.date.size() != 10 || registration.date[4] != '-')) {
        std::abort();
    }
    return 0;
}
