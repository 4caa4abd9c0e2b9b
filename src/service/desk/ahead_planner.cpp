/*
 * Keeps the run plans that programs send and has a pool of worker threads call the prepare
 * callback ahead of those programs, for one kind and one host at a time. Take admits a plan within
 * count and byte limits, fills its window with the first parsed hosts, and starts the workers on
 * first use. Follow moves each window that holds a requested host up to that host and refills it.
 * Workers pick jobs round-robin across plans and run them outside the mutex. Plans whose hosts go
 * unasked for the idle time expire at each Take, each Follow and each idle wake-up, and the
 * destructor's Stop joins every worker.
 */
#include "service/desk/ahead_planner.h"

#include <algorithm>

namespace {

// How often a standby plan's workers look whether the others still work it.
constexpr std::chrono::milliseconds kStandbyCheck{250};

}  // namespace

AheadPlanner::AheadPlanner(Options options, LaneOf laneOf, Prepare prepare,
                           std::function<bool()> sharedWorks)
    : m_options(options),
      m_laneOf(std::move(laneOf)),
      m_prepare(std::move(prepare)),
      m_sharedWorks(std::move(sharedWorks)) {}

AheadPlanner::~AheadPlanner() {
    Stop();
}

// Workers need the mutex to see m_stopping and to come back from a lookup, so they are joined only
// after it is released; a second call finds no thread joinable and only clears again.
void AheadPlanner::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_plans.clear();
        m_anyPlan = false;
        m_changed.notify_all();
    }
    for (auto& worker : m_workers) {
        if (worker.joinable()) worker.join();
    }
}

std::size_t AheadPlanner::PlanCount() {
    std::lock_guard lock(m_mutex);
    return m_plans.size();
}

AheadPlanner::Backlog AheadPlanner::CurrentBacklog() {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    Backlog backlog;
    for (const auto& plan : m_plans) {
        // A plan adds its unread entries plus its window, the host its program is at included;
        // e.g. 100 entries with 40 read and 10 in the window add 70.
        backlog.hosts += plan->plan.Size() - plan->scanned + plan->window.size();
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - plan->lastSeen);
        backlog.lag = std::max(backlog.lag, waited);
    }
    return backlog;
}

AheadPlanner::Outcome AheadPlanner::Take(RunPlan runPlan, std::string clientKey,
                                         ByteBudget::Hold hold, bool standby) {
    // With no window or no workers nothing would ever be worked, so the plan is dropped yet
    // reported as taken.
    if (m_options.windowHosts == 0 || m_options.workers == 0) return Outcome::kTaken;
    auto plan = std::make_unique<Plan>();
    // Kinds with no work are left out; the rest keep plan order, which is the order a slot's kinds
    // are handed out.
    for (const std::string& kind : runPlan.Kinds()) {
        // At most 32 kinds fit the dispatch bits; the protocol has kFigureCount.
        if (plan->kinds.size() == 32) break;
        if (const auto lane = m_laneOf(kind)) plan->kinds.push_back({kind, *lane});
    }
    plan->footprint = runPlan.Footprint();
    plan->plan = std::move(runPlan);
    plan->lastSeen = Clock::now();
    plan->clientKey = std::move(clientKey);
    plan->standby = standby && m_sharedWorks;
    // Checked before the lock: a plan too large on its own is refused whatever the others hold.
    if (plan->footprint > m_options.maxPlanBytes) return Outcome::kTooLarge;

    std::lock_guard lock(m_mutex);
    if (m_stopping) return Outcome::kTaken;
    ExpireLocked(plan->lastSeen);
    const auto replaced = std::find_if(m_plans.begin(), m_plans.end(), [&](const auto& p) {
        return p->clientKey == plan->clientKey && p->plan.Client() == plan->plan.Client();
    });
    // The plan being replaced is not counted, so a client resending at the limit gets in; e.g.
    // with maxPlans 16 and 16 plans, one its own, others is 15.
    std::size_t others = 0;
    std::size_t othersBytes = 0;
    for (auto p = m_plans.begin(); p != m_plans.end(); ++p) {
        if (p == replaced) continue;
        ++others;
        othersBytes += (*p)->footprint;
    }
    if (others >= m_options.maxPlans || othersBytes + plan->footprint > m_options.maxPlanBytes ||
        !hold.Resize(plan->footprint)) {
        return Outcome::kNoRoom;
    }
    plan->hold = std::move(hold);
    // The old plan goes only after every check passed, so a refused plan leaves it working.
    if (replaced != m_plans.end()) m_plans.erase(replaced);
    FillLocked(*plan);
    m_plans.push_back(std::move(plan));
    m_anyPlan = true;
    while (m_workers.size() < m_options.workers) m_workers.emplace_back([this] { Work(); });
    m_changed.notify_all();
    return Outcome::kTaken;
}

void AheadPlanner::Follow(const std::string& hostPort) {
    // The relaxed read lets requests skip the lock while no plan is held.
    if (!m_anyPlan.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    ExpireLocked(now);
    bool moved = false;
    for (const auto& plan : m_plans) {
        const auto at =
            std::find_if(plan->window.begin(), plan->window.end(),
                         [&](const Slot& slot) { return slot.site.hostPort == hostPort; });
        if (at == plan->window.end()) continue;
        // Any request for a host in the window keeps the plan from expiring, even when the window
        // does not move.
        plan->lastSeen = now;
        if (at == plan->window.begin() && plan->followed) continue;
        // Hosts before it go with their dispatch bits; lookups for them already under way go on
        // with their own copy of the site.
        plan->window.erase(plan->window.begin(), at);
        plan->followed = true;
        FillLocked(*plan);
        moved = true;
    }
    if (moved) m_changed.notify_all();
}

void AheadPlanner::FillLocked(Plan& plan) {
    // The host the program is at, and the next windowHosts after it.
    const std::size_t want = m_options.windowHosts + (plan.followed ? 1 : 0);
    while (plan.window.size() < want && plan.scanned < plan.plan.Size()) {
        // An entry that does not parse is skipped but still counted in scanned, so it is not read
        // again.
        auto site = ParseSiteAddress(plan.plan.Address(plan.scanned++));
        if (site) plan.window.push_back(Slot{std::move(*site), 0});
    }
}

void AheadPlanner::ExpireLocked(Clock::time_point now) {
    std::erase_if(m_plans, [&](const auto& p) { return p->lastSeen + m_options.idle <= now; });
    m_anyPlan = !m_plans.empty();
}

std::optional<AheadPlanner::Job> AheadPlanner::PickLocked() {
    std::optional<bool> sharedWorks;  // asked once per pick, and only for a standby plan
    for (std::size_t turn = 0; turn < m_plans.size(); ++turn) {
        // The modulo also covers m_nextPlan left past the end by expired plans; with no plans the
        // loop does not run.
        Plan& plan = *m_plans[(m_nextPlan + turn) % m_plans.size()];
        if (plan.standby) {
            if (!sharedWorks) sharedWorks = m_sharedWorks();
            if (*sharedWorks) continue;
        }
        for (Slot& slot : plan.window) {
            for (std::size_t k = 0; k < plan.kinds.size(); ++k) {
                const std::uint32_t bit = 1u << k;
                const void* lane = plan.kinds[k].lane;
                if ((slot.dispatched & bit) != 0) continue;
                // A kind whose lane is busy waits; as slots are scanned in window order, a lane's
                // kinds go to the nearest host first.
                if (lane != nullptr && m_busyLanes.contains(lane)) continue;
                slot.dispatched |= bit;
                if (lane != nullptr) m_busyLanes.insert(lane);
                // The next pick starts at the plan after this one, so plans take turns.
                m_nextPlan = (m_nextPlan + turn + 1) % m_plans.size();
                // The job copies the kind and the site, so the plan may move, be replaced or
                // expire while the lookup runs.
                return Job{plan.kinds[k].kind, slot.site, lane};
            }
        }
    }
    return std::nullopt;
}

void AheadPlanner::Work() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        auto job = PickLocked();
        if (!job) {
            // Waking now and then lets plans whose requests stopped expire, and a standby
            // plan be worked soon after the others stop working it.
            const bool standby = std::any_of(m_plans.begin(), m_plans.end(),
                                             [](const auto& p) { return p->standby; });
            // Wakes early on a new plan, a moved window or a freed lane; e.g. with idle at two
            // minutes and a standby plan held, it waits at most 250 ms.
            m_changed.wait_for(
                lock, standby ? std::min<std::chrono::milliseconds>(m_options.idle, kStandbyCheck)
                              : m_options.idle);
            ExpireLocked(Clock::now());
            continue;
        }
        // The lookup runs without the mutex, so other workers, Take and Follow go on meanwhile.
        lock.unlock();
        try {
            m_prepare(job->kind, job->site);
        } catch (...) {
            // Work ahead is a hint: its failure leaves the lookup to the request itself.
        }
        lock.lock();
        // Freeing the lane wakes the workers that skipped its kinds; a job with no lane frees
        // nothing and wakes no one.
        if (job->lane != nullptr) {
            m_busyLanes.erase(job->lane);
            m_changed.notify_all();
        }
    }
}
