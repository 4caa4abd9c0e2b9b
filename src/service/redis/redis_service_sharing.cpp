#include <QString>
#include <QSysInfo>
#include <algorithm>

#include "service/redis/redis_address.h"
#include "service/redis/redis_answer_cache.h"
#include "service/redis/redis_link.h"
#include "service/redis/redis_lookup_leases.h"
#include "service/redis/redis_pace_book.h"
#include "service/redis/redis_replica_roster.h"
#include "service/redis/redis_work_stream.h"
#include "service/service_settings.h"
#include "service/service_sharing.h"
#include "service/serving/lookup_service.h"

struct ServiceSharing::Parts {
    RedisAddress address;
    std::unique_ptr<RedisLink> link;
    std::unique_ptr<RedisAnswerCache> answers;
    std::unique_ptr<RedisLookupLeases> leases;
    std::unique_ptr<RedisPaceBook> paces;
    std::unique_ptr<RedisReplicaRoster> replicas;
    std::unique_ptr<RedisWorkStream> ahead;
};

ServiceSharing::ServiceSharing() = default;
ServiceSharing::~ServiceSharing() = default;

std::string ServiceSharing::Open(const ServiceSettings& settings) {
    const auto address = ParseRedisAddress(settings.redis);
    if (!address) return "ZARKEL_LOOKUP_REDIS is not a redis:// or unix:// address";
    auto parts = std::make_unique<Parts>(
        Parts{*address, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    parts->link = std::make_unique<RedisLink>(*address, RedisLink::Options{});
    parts->answers = std::make_unique<RedisAnswerCache>(*parts->link, settings.cacheLifetime);
    // The lease is renewed while its holder works: its life only says how soon the work of a
    // service that died is taken over. A waiter gives up after the longest a lookup may
    // take, its time-outs with an engine's turns before them.
    const auto longest = std::max({settings.fetchTimeout, settings.whoisTimeout,
                                   settings.rdapTimeout, settings.engineInterval});
    parts->leases = std::make_unique<RedisLookupLeases>(
        *parts->link, RedisLookupLeases::Options{.leaseLife = std::chrono::seconds(10),
                                                 .patience = 10 * longest});
    parts->paces = std::make_unique<RedisPaceBook>(*parts->link, settings.directName);
    parts->replicas =
        std::make_unique<RedisReplicaRoster>(*parts->link, RedisReplicaRoster::Options{});
    // Entries of a service that died are taken over as soon as its lookup leases expire.
    if (settings.aheadHosts > 0) {
        parts->ahead = std::make_unique<RedisWorkStream>(
            *parts->link, RedisWorkStream::Options{.windowHosts = settings.aheadHosts,
                                                   .workers = settings.aheadLookups,
                                                   .claimLease = std::chrono::seconds(10)});
    }
    m_parts = std::move(parts);
    return {};
}

std::string ServiceSharing::Description() {
    if (!m_parts) return {};
    return m_parts->address.Printable() +
           (m_parts->link->Command({"PING"}) ? "" : " (not answering yet)");
}

DeskSharing ServiceSharing::Sharing() const {
    if (!m_parts) return {};
    return {m_parts->answers.get(), m_parts->leases.get(), m_parts->paces.get(),
            m_parts->ahead.get()};
}

// The replica is named by its machine and listening address on /status.
ServiceWatch ServiceSharing::Watch() const {
    ServiceWatch watch;
    watch.machine = QSysInfo::machineHostName().toStdString();
    if (!m_parts) return watch;
    watch.redis = &m_parts->link->counters();
    watch.redisUp = [link = m_parts->link.get()] { return link->Up(); };
    watch.replicas = m_parts->replicas.get();
    return watch;
}
