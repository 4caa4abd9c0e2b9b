/*
 * Runs a lookup once across the services that share a Redis: the first caller holds a lease and
 * publishes its answer, while the others poll for it. Share takes the lease with SET NX GET or
 * learns who holds it. It then either does the work itself through Hold, or polls the holder's
 * done key and the lease key with a growing pause. Hold registers its token in m_held for the
 * keeper thread, which renews every held lease until the destructor sets m_ending. When Redis
 * gives no usable reply, the work is done locally.
 */
#include "service/redis/redis_lookup_leases.h"

#include <random>
#include <thread>

#include "service/redis/shared_answer.h"

namespace {

// Deletes the lease only while it is still this holder's.
constexpr std::string_view kRelease =
    "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) end "
    "return 0";
// Extends the lease only while it is still this holder's.
constexpr std::string_view kRenew =
    "if redis.call('get', KEYS[1]) == ARGV[1] then "
    "return redis.call('pexpire', KEYS[1], ARGV[2]) end return 0";
constexpr std::chrono::milliseconds kFirstPoll{5};
constexpr std::chrono::milliseconds kLongestPoll{100};

std::string RandomName() {
    std::random_device device;
    // Two 32-bit draws make 64 bits, printed as 16 hex digits with leading zeros; the 17 bytes
    // leave room for the terminator.
    const std::uint64_t value = (std::uint64_t{device()} << 32) | device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The done key carries the holder's token, so answers left by an earlier holder of the same work
// are never taken for the current holder's.
std::string DoneKey(const std::string& workKey, const std::string& token) {
    return "zarkel:done:" + workKey + ' ' + token;
}

std::string Milliseconds(std::chrono::milliseconds duration) {
    // At least 1 ms, so PX and PEXPIRE get a positive count even for a zero duration.
    return std::to_string(std::max<long long>(1, duration.count()));
}

}  // namespace

// m_keeper starts here; because it is declared last, every member it uses already exists.
RedisLookupLeases::RedisLookupLeases(RedisLink& link, Options options)
    : m_link(link), m_options(options), m_name(RandomName()), m_keeper([this] { KeepLeases(); }) {}

RedisLookupLeases::~RedisLookupLeases() {
    {
        std::lock_guard lock(m_heldMutex);
        // Set under the lock so the keeper cannot miss it between testing its predicate and
        // starting to wait.
        m_ending = true;
    }
    m_wake.notify_all();
    m_keeper.join();
}

void RedisLookupLeases::KeepLeases() {
    const std::string life = Milliseconds(m_options.leaseLife);
    std::unique_lock lock(m_heldMutex);
    // Wakes every third of the lease life: with leaseLife 3000 ms, each held lease is reset to
    // 3000 ms once a second, so two lost renewals still leave it alive.
    while (!m_wake.wait_for(lock, m_options.leaseLife / 3, [this] { return m_ending; })) {
        // Copies m_held and renews without the lock, so a slow Redis call never blocks Hold.
        const std::map<std::string, std::string> held = m_held;
        lock.unlock();
        for (const auto& [token, leaseKey] : held) {
            // kRenew extends the lease only while the key still holds this token, so a lease
            // another service has taken over is left alone.
            const auto renewed = m_link.Command({"EVAL", kRenew, "1", leaseKey, token, life});
            if (renewed && renewed->integer == 1) ++m_link.counters().leaseRenewals;
        }
        lock.lock();
    }
}

SourceAnswer RedisLookupLeases::Hold(const std::string& leaseKey, const std::string& workKey,
                                     const std::string& token, const std::string& kind,
                                     const std::function<SourceAnswer()>& work) {
    {
        std::lock_guard lock(m_heldMutex);
        // The token is registered before the work starts, so the keeper renews the lease for as
        // long as the work runs.
        m_held.emplace(token, leaseKey);
    }
    SourceAnswer answer = work();
    {
        std::lock_guard lock(m_heldMutex);
        m_held.erase(token);
    }
    // The answer is stored before the lease is released; otherwise a watcher that sees the lease
    // gone with no answer would take the lease and redo the work.
    m_link.Command({"SET", DoneKey(workKey, token), WriteSharedAnswer(kind, answer), "PX",
                    Milliseconds(m_options.answerLife)});
    m_link.Command({"EVAL", kRelease, "1", leaseKey, token});
    return answer;
}

SourceAnswer RedisLookupLeases::Share(const std::string& workKey, const std::string& kind,
                                      const std::function<SourceAnswer()>& work,
                                      const std::atomic<bool>& stopping) {
    const std::string leaseKey = "zarkel:lease:" + workKey;
    // Each call gets a fresh token made of the service name and a counter, so two lookups of the
    // same work in one service are told apart.
    const std::string token = m_name + ':' + std::to_string(++m_sequence);
    const auto deadline = std::chrono::steady_clock::now() + m_options.patience;
    bool waited = false;
    while (!stopping) {
        // Takes the lease, or names its holder.
        const auto taken = m_link.Command(
            {"SET", leaseKey, token, "NX", "GET", "PX", Milliseconds(m_options.leaseLife)});
        // An error reply, such as from a Redis that refuses NX together with GET, or no reply at
        // all means the work is done alone, unshared.
        if (!taken || (taken->type != RedisReply::Type::kNil && !taken->IsString())) {
            return work();  // Redis down, or one that cannot lease: alone
        }
        // Nil means the SET went through and the lease is this caller's; otherwise the reply is
        // the current holder's token.
        if (taken->type == RedisReply::Type::kNil) {
            if (waited) ++m_link.counters().leaseTakeovers;
            return Hold(leaseKey, workKey, token, kind, work);
        }
        const std::string holder = taken->text;
        if (!waited) ++m_link.counters().leaseWaits;
        waited = true;
        const std::string doneKey = DoneKey(workKey, holder);
        auto pause = kFirstPoll;
        while (true) {
            // The deadline counts from the first try across all rounds, so retaking the lease
            // after a holder dies does not restart patience; running out gives NoFigure, not local
            // work.
            if (stopping || std::chrono::steady_clock::now() >= deadline) return NoFigure();
            const auto seen = m_link.Command({"MGET", doneKey, leaseKey});
            if (!seen || seen->elements.size() != 2) return work();
            if (seen->elements[0].IsString()) {
                if (auto answer = ReadSharedAnswer(seen->elements[0].text, kind)) return *answer;
                return work();  // not an answer this side can read
            }
            // Gone without answers (the holder died), or another holds it now: ask again.
            if (!seen->elements[1].IsString() || seen->elements[1].text != holder) break;
            std::this_thread::sleep_for(pause);
            // The pause doubles from 5 ms and stops growing at 100 ms: 5, 10, 20, 40, 80, then 100
            // each time.
            pause = std::min(pause * 2, kLongestPoll);
        }
    }
    // Reached only when stopping is set between rounds.
    return NoFigure();
}
