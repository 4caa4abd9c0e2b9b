#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/child_service.h"
#include "common/text.h"
#include "service/service_settings.h"
#include "service/serving/lookup_service.h"
#include "settings/config_file.h"

// The service the lookups go to: the configured one, zarkel-lookupd run as the program's
// child, or, when that program is missing, one started inside the program.
struct ServiceChoice final : public ServiceHosts {
    Text host;  // the in-process service's; unused with a child or configured hosts
    std::unique_ptr<ServiceHostList> configured;  // the configured hosts, taken in turn
    std::unique_ptr<ChildService> child;
    std::unique_ptr<LookupService> embedded;  // must outlive any run
    // What each request carries: the configured services' token from the environment, or the
    // one made for the program's own service at start, so other local users cannot use it.
    std::string token;

    Text CurrentHost() override {
        if (child) return child->CurrentHost();
        return configured ? configured->CurrentHost() : host;
    }
    void NoReplyFrom(const Text& from) override {
        if (child) child->NoReplyFrom(from);
        if (configured) configured->NoReplyFrom(from);
    }
    std::size_t HostCount() override { return configured ? configured->HostCount() : 1; }
    std::string BearerToken() override { return token; }
    // New settings for the child (ChildEnvironment), its token kept.
    void SetChildEnvironment(std::vector<std::string> environment);
};

// zarkel-lookupd in the program's directory: beside the binary in the build tree and in a
// portable copy, and in bin/ of an installed tree.
std::string LookupdBesideProgram();

// A configured host, or a comma list of them, starts nothing; requests carry the token of
// ZARKEL_SERVICE_TOKEN (or its file). Without one, `lookupdProgram` runs as a child on
// 127.0.0.1 with an ephemeral port; when it cannot be run, the service starts inside the
// program (with `settings`), likewise on loopback. Either gets a new random token, the child
// through its environment. A service that cannot start leaves no host: the program still
// runs, its lookups give empty cells.
ServiceChoice ChooseService(const Text& configuredHost, const ServiceSettings& settings,
                            const std::string& lookupdProgram,
                            std::vector<std::string> childEnvironment = {});

// The stored settings as "NAME=value" entries for the child's environment: keys kept in the
// keyring reach zarkel-lookupd only this way. Variables of the program's own environment win.
std::vector<std::string> ChildEnvironment(const ConfigValues& stored);
