/*
 * Implements ServiceSharing for a build without Redis. Open always returns a one-line refusal,
 * Description and Sharing return empty values, and Watch fills in only this machine's host name.
 */
#include "service/service_sharing.h"

#include <QString>
#include <QSysInfo>

#include "service/serving/lookup_service.h"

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
    ServiceWatch watch;
    watch.machine = QSysInfo::machineHostName().toStdString();
    return watch;
}
