#include "app/service_choice.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "addresses/address_file.h"
#include "settings/access_token.h"

std::string LookupdBesideProgram() {
    return ProgramDirectory() + "/zarkel-lookupd";
}

ServiceChoice ChooseService(const Text& configuredHost, const ServiceSettings& settings,
                            const std::string& lookupdProgram,
                            std::vector<std::string> childEnvironment) {
    ServiceChoice choice;
    if (!configuredHost.empty()) {
        choice.configured = std::make_unique<ServiceHostList>(SplitServiceHosts(configuredHost));
        choice.token = AccessTokenFromEnvironment().token;
        return choice;
    }
    // The child sees this program's own variable over any entry given here, so one set there
    // is the token; else a new one.
    const char* set = std::getenv(kServiceTokenVariable);
    choice.token = set != nullptr && *set != '\0' ? std::string(set) : NewRandomToken();
    childEnvironment.push_back(std::string(kServiceTokenVariable) + "=" + choice.token);
    choice.child = ChildService::Start(lookupdProgram, {}, std::chrono::steady_clock::now,
                                       std::move(childEnvironment));
    if (choice.child) return choice;
    // Loopback only: the program's own service is not one for the network.
    ServiceSettings own = settings;
    own.access = {choice.token, {}};
    choice.embedded = LookupService::Start(own, "127.0.0.1", 0);
    if (choice.embedded) choice.host = "127.0.0.1:" + std::to_string(choice.embedded->Port());
    return choice;
}

void ServiceChoice::SetChildEnvironment(std::vector<std::string> environment) {
    if (!child) return;
    environment.push_back(std::string(kServiceTokenVariable) + "=" + token);
    child->SetEnvironment(std::move(environment));
}

std::vector<std::string> ChildEnvironment(const ConfigValues& stored) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : stored) {
        // Only the service's own settings, whatever else the file holds.
        if (name.starts_with("ZARKEL_LOOKUP_") && !value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}
