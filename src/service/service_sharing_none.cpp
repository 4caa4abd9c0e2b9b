#include "service/service_sharing.h"

struct ServiceSharing::Parts {};

ServiceSharing::ServiceSharing() = default;
ServiceSharing::~ServiceSharing() = default;

std::string ServiceSharing::Open(const ServiceSettings&) {
    return "ZARKEL_LOOKUP_REDIS is set, but this build has no Redis sharing";
}

std::string ServiceSharing::Description() {
    return {};
}

DeskSharing ServiceSharing::Sharing() const {
    return {};
}

ServiceWatch ServiceSharing::Watch() const {
    return {};
}
