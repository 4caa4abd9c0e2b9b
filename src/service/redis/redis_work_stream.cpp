/*
 * Shares looking ahead across services through Redis. Take uploads a client's plan of distinct
 * host:ports, and the install script registers it, replaces the same owner's previous plan and
 * adds the first window of host-and-kind cells to a stream with group "ahead". Follow moves each
 * plan's window on as its hosts are requested. One reader thread fetches one entry at a time into
 * m_queue and m_held and keeps held entries renewed; worker threads run m_prepare on them, and
 * Done acknowledges and deletes each, dropping a plan once all its cells are appended and done.
 * Start begins the threads; Stop ends and joins them.
 */
#include "service/redis/redis_work_stream.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <unordered_set>

#include "service/shared/site_address.h"

namespace {

// Must match the group name written literally in the Lua scripts.
constexpr std::string_view kGroup = "ahead";
// Hosts and index pairs per command while a plan is written.
constexpr std::size_t kChunk = 1000;
// A host name with its port is far shorter; anything longer in the stream is not ours.
constexpr std::size_t kMaxHostPort = 300;
// Kinds beyond this many are left out of a plan's kind list.
constexpr std::size_t kMaxKinds = 32;

// Helpers every script starts with. A plan's keys all start with its id; `keep` renews their
// expiry, `drop` deletes them, `append` adds the cells of the hosts from `from` (or the first not
// yet added) to `upto`.
constexpr std::string_view kCommon = R"lua(
local function keys(id)
  local p = 'zarkel:plan:' .. id
  return p, p .. ':hosts', p .. ':index', 'zarkel:work:' .. id
end
local function keep(id, idle)
  for _, k in ipairs({keys(id)}) do redis.call('pexpire', k, idle) end
end
local function drop(id)
  local plan = keys(id)
  local owner = redis.call('hget', plan, 'owner')
  if owner and redis.call('get', 'zarkel:planof:' .. owner) == id then
    redis.call('del', 'zarkel:planof:' .. owner)
  end
  redis.call('del', keys(id))
  redis.call('srem', 'zarkel:plans', id)
end
local function append(id, from, upto)
  local plan, hosts, _, work = keys(id)
  local size = tonumber(redis.call('hget', plan, 'size'))
  local appended = math.max(from, tonumber(redis.call('hget', plan, 'appended')))
  if upto > size then upto = size end
  if appended >= upto then return end
  local kinds = {}
  for kind in string.gmatch(redis.call('hget', plan, 'kinds'), '%S+') do
    kinds[#kinds + 1] = kind
  end
  local cap = (upto - appended + 1) * #kinds + redis.call('xlen', work) + 1
  for _, host in ipairs(redis.call('lrange', hosts, appended, upto - 1)) do
    for _, kind in ipairs(kinds) do
      redis.call('xadd', work, 'maxlen', '~', cap, '*', 'host', host, 'kind', kind)
    end
  end
  redis.call('hset', plan, 'appended', upto)
end
)lua";

// ARGV: owner, id, most plans, window hosts, idle ms. 1 taken, 0 no room.
constexpr std::string_view kInstall = R"lua(
local owner, id = ARGV[1], ARGV[2]
local old = redis.call('get', 'zarkel:planof:' .. owner)
local others = 0
for _, held in ipairs(redis.call('smembers', 'zarkel:plans')) do
  if redis.call('exists', 'zarkel:plan:' .. held) == 0 then drop(held)
  elseif held ~= old then others = others + 1 end
end
if others >= tonumber(ARGV[3]) then return 0 end
if old then drop(old) end
redis.call('set', 'zarkel:planof:' .. owner, id, 'px', ARGV[5])
redis.call('sadd', 'zarkel:plans', id)
local _, _, _, work = keys(id)
redis.call('xgroup', 'create', work, 'ahead', '0', 'mkstream')
append(id, 0, tonumber(ARGV[4]))
keep(id, ARGV[5])
return 1
)lua";

// ARGV: host, window hosts, idle ms. The windows moved.
constexpr std::string_view kFollow = R"lua(
local moved = 0
for _, id in ipairs(redis.call('smembers', 'zarkel:plans')) do
  local plan, _, index = keys(id)
  if redis.call('exists', plan) == 0 then drop(id) else
    local at = redis.call('hget', index, ARGV[1])
    if at then
      at = tonumber(at)
      keep(id, ARGV[3])
      redis.call('pexpire', 'zarkel:planof:' .. redis.call('hget', plan, 'owner'), ARGV[3])
      if at > tonumber(redis.call('hget', plan, 'pos')) then
        redis.call('hset', plan, 'pos', at)
        append(id, at, at + 1 + tonumber(ARGV[2]))
        moved = moved + 1
      end
    end
  end
end
return moved
)lua";

// ARGV: id, entry. Acknowledges and deletes the entry; the plan goes once all is done.
constexpr std::string_view kDone = R"lua(
local plan, _, _, work = keys(ARGV[1])
if redis.call('exists', work) == 0 then return 0 end
redis.call('xack', work, 'ahead', ARGV[2])
redis.call('xdel', work, ARGV[2])
if redis.call('hget', plan, 'appended') == redis.call('hget', plan, 'size') and
   redis.call('xlen', work) == 0 then drop(ARGV[1]) end
return 1
)lua";

// ARGV: id, entry, consumer. Resets the entry's idle time while this consumer holds it.
constexpr std::string_view kRenew = R"lua(
local _, _, _, work = keys(ARGV[1])
local pending = redis.pcall('xpending', work, 'ahead', ARGV[2], ARGV[2], 1, ARGV[3])
if type(pending) ~= 'table' or #pending ~= 1 then return 0 end
redis.call('xclaim', work, 'ahead', ARGV[3], 0, ARGV[2], 'JUSTID')
return 1
)lua";

// Each script text begins with kCommon, so its helpers are defined before the body runs; the text
// is rebuilt on every call.
std::string Script(std::string_view body) {
    return std::string(kCommon) + std::string(body);
}

// Two draws of std::random_device, the first shifted up 32 bits, printed as 16 hex digits; used
// for the consumer name and to make plan ids unique.
std::string RandomHex() {
    std::random_device device;
    const std::uint64_t value = (std::uint64_t{device()} << 32) | device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The same on every service, so that a client's new plan replaces its old one anywhere.
std::string OwnerOf(const std::string& clientKey, const std::string& client) {
    // The newline between the parts keeps, for example, "ab" with "c" apart from "a" with "bc".
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const std::string& part : {clientKey, std::string(1, '\n'), client}) {
        for (const unsigned char byte : part) {
            hash = (hash ^ byte) * 1099511628211ULL;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A plan id as this side writes them; anything else in the set is not read.
bool PlanId(std::string_view id) {
    // Sixteen hex digits of owner, a dash and sixteen random hex digits give the 33 characters
    // checked here.
    return id.size() == 33 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
           });
}

std::string Text(std::size_t number) {
    return std::to_string(number);
}

// Clamped to at least 1 so an expiry never goes out as zero or negative.
std::string Milliseconds(std::chrono::milliseconds duration) {
    return std::to_string(std::max<long long>(1, duration.count()));
}

// Both a missing reply and an error reply count as not answered.
bool Answered(const std::optional<RedisReply>& reply) {
    return reply && reply->type != RedisReply::Type::kError;
}

// Passes no KEYS: the scripts build every key name from the ids given in ARGV.
std::optional<RedisReply> Eval(RedisLink& link, const std::string& script,
                               std::initializer_list<std::string_view> arguments) {
    std::vector<std::string_view> command{"EVAL", script, "0"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return link.Command(command);
}

}  // namespace

// The random name makes each instance a separate consumer of the group.
RedisWorkStream::RedisWorkStream(RedisLink& link, Options options)
    : m_link(link), m_options(options), m_name(RandomHex()) {}

RedisWorkStream::~RedisWorkStream() {
    Stop();
}

void RedisWorkStream::Start(Prepare prepare, LaneOf laneOf) {
    std::lock_guard lock(m_mutex);
    // Start runs only once; after Stop or with no workers it does nothing.
    if (m_started || m_stopping || m_options.workers == 0) return;
    m_started = true;
    m_prepare = std::move(prepare);
    m_laneOf = std::move(laneOf);
    // One reader thread plus `workers` worker threads, all joined by Stop.
    m_threads.emplace_back([this] { Read(); });
    for (std::size_t i = 0; i < m_options.workers; ++i) m_threads.emplace_back([this] { Work(); });
}

void RedisWorkStream::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();  // read but not started: taken over by the others after the lease
    }
    m_changed.notify_all();
    for (auto& thread : m_threads) {
        if (thread.joinable()) thread.join();
    }
}

// `hosts` reports the distinct host:ports counted; on reaching one past maxPlanHosts it returns no
// id at once, e.g. with a cap of 3 the fourth distinct host gives hosts 4. Writes the plan hash
// with pos -1 and appended 0, then the host list and the host-to-position index, all with the idle
// expiry, and deletes them if any write fails.
std::string RedisWorkStream::Upload(const RunPlan& plan, const std::string& owner,
                                    const std::vector<std::string>& kinds, std::size_t& hosts) {
    std::vector<std::string> hostPorts;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < plan.Size(); ++i) {
        auto site = ParseSiteAddress(plan.Address(i));
        if (!site || site->hostPort.size() > kMaxHostPort) continue;
        if (!seen.insert(site->hostPort).second) continue;  // its cells are done by then
        if (hostPorts.size() == m_options.maxPlanHosts) {
            hosts = hostPorts.size() + 1;
            return {};
        }
        hostPorts.push_back(std::move(site->hostPort));
    }
    hosts = hostPorts.size();
    std::string kindList;
    for (std::size_t k = 0; k < kinds.size() && k < kMaxKinds; ++k) {
        kindList += (k == 0 ? "" : " ") + kinds[k];
    }
    const std::string id = owner + '-' + RandomHex();
    const std::string key = "zarkel:plan:" + id;
    const std::string hostsKey = key + ":hosts";
    const std::string indexKey = key + ":index";
    const std::string idle = Milliseconds(m_options.idle);
    const std::string size = Text(hostPorts.size());
    bool written = Answered(m_link.Command({"HSET", key, "size", size, "pos", "-1", "appended", "0",
                                            "kinds", kindList, "owner", owner})) &&
                   Answered(m_link.Command({"PEXPIRE", key, idle}));
    // Commands carry at most kChunk hosts each, e.g. 2500 hosts go as 0–999, 1000–1999 and
    // 2000–2499, each as an RPUSH and an HSET.
    for (std::size_t from = 0; written && from < hostPorts.size(); from += kChunk) {
        const std::size_t to = std::min(hostPorts.size(), from + kChunk);
        std::vector<std::string_view> push{"RPUSH", hostsKey};
        std::vector<std::string> places;
        places.reserve(to - from);
        std::vector<std::string_view> index{"HSET", indexKey};
        for (std::size_t i = from; i < to; ++i) {
            push.push_back(hostPorts[i]);
            places.push_back(Text(i));
            index.push_back(hostPorts[i]);
            index.push_back(places.back());
        }
        written = Answered(m_link.Command(push)) && Answered(m_link.Command(index));
    }
    // With no hosts the list and index were never created, so there is nothing to expire.
    if (written && !hostPorts.empty()) {
        written = Answered(m_link.Command({"PEXPIRE", hostsKey, idle})) &&
                  Answered(m_link.Command({"PEXPIRE", indexKey, idle}));
    }
    if (!written) {
        m_link.Command({"DEL", key, hostsKey, indexKey});
        return {};
    }
    return id;
}

// Outcomes: link down, failed upload or an unanswered install give kUnavailable; too many hosts
// gives kTooLarge; an install answer of 0, when other owners already hold maxPlans plans (the
// owner's own old plan not counted), gives kNoRoom.
SharedWorkAhead::Outcome RedisWorkStream::Take(const RunPlan& plan, const std::string& clientKey,
                                               const std::vector<std::string>& kinds) {
    if (!m_link.Up()) return Outcome::kUnavailable;
    const std::string owner = OwnerOf(clientKey, plan.Client());
    std::size_t hosts = 0;
    const std::string id = Upload(plan, owner, kinds, hosts);
    if (id.empty())
        return hosts > m_options.maxPlanHosts ? Outcome::kTooLarge : Outcome::kUnavailable;
    const auto installed = Eval(m_link, Script(kInstall),
                                {owner, id, Text(m_options.maxPlans), Text(m_options.windowHosts),
                                 Milliseconds(m_options.idle)});
    if (!Answered(installed) || installed->integer != 1) {
        // Removes what Upload wrote, along with the stream key, so a refused plan leaves nothing
        // behind.
        m_link.Command({"DEL", "zarkel:plan:" + id, "zarkel:plan:" + id + ":hosts",
                        "zarkel:plan:" + id + ":index", "zarkel:work:" + id});
        return Answered(installed) ? Outcome::kNoRoom : Outcome::kUnavailable;
    }
    {
        std::lock_guard lock(m_mutex);
        // Lets Follow reach Redis until the reader next finds no plans; the notify wakes the
        // reader to fetch from the new stream.
        m_anyPlan = true;
    }
    m_changed.notify_all();
    return Outcome::kTaken;
}

// For every plan whose index has the host past its pos, the script renews the plan's keys, moves
// pos and appends cells up to one past the host plus windowHosts. E.g. window 10 and an install
// that appended hosts 0–9: a request for host 5 appends hosts 10–15 and sets appended to 16.
void RedisWorkStream::Follow(const std::string& hostPort) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_anyPlan) return;
    }
    const auto moved = Eval(m_link, Script(kFollow),
                            {hostPort, Text(m_options.windowHosts), Milliseconds(m_options.idle)});
    if (Answered(moved) && moved->integer > 0) m_changed.notify_all();
}

// Parses outside the lock; m_laneOf is only asked for kinds of at most 64 bytes. Under the lock
// each entry is recorded in m_held, which Renew and Done use, and queued for the workers.
void RedisWorkStream::Accept(const std::string& plan, const RedisReply& entries) {
    std::vector<Job> jobs;
    for (const RedisReply& entry : entries.elements) {
        // [id, [field, value, ...]]; one deleted meanwhile has no fields.
        if (entry.elements.size() != 2 || !entry.elements[0].IsString()) continue;
        Job job{plan, entry.elements[0].text, {}, {}, {}};
        const auto& fields = entry.elements[1].elements;
        // Stepping by pairs with i + 1 checked ignores a trailing field with no value.
        for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
            if (fields[i].text == "host") job.hostPort = fields[i + 1].text;
            if (fields[i].text == "kind") job.kind = fields[i + 1].text;
        }
        if (job.kind.size() <= 64) job.lane = m_laneOf(job.kind);
        jobs.push_back(std::move(job));
    }
    std::lock_guard lock(m_mutex);
    for (Job& job : jobs) {
        m_held.emplace(job.entry, job.plan);
        m_queue.push_back(std::move(job));
    }
    m_changed.notify_all();
}

// With `claim`, XAUTOCLAIM first takes over entries idle for at least claimLease, counted as
// takeovers; only if none come back are never-delivered entries read with ">". Returns the number
// of entries in the reply, 0 when nothing usable came.
std::size_t RedisWorkStream::Fetch(const std::string& plan, std::size_t count, bool claim) {
    const std::string work = "zarkel:work:" + plan;
    const std::string many = Text(count);
    if (claim) {
        // [cursor, entries, deleted ids]: entries idle past the lease, from their start.
        const auto claimed =
            m_link.Command({"XAUTOCLAIM", work, kGroup, m_name, Milliseconds(m_options.claimLease),
                            "0-0", "COUNT", many});
        if (claimed && claimed->elements.size() >= 2 && !claimed->elements[1].elements.empty()) {
            m_link.counters().aheadTakeovers += claimed->elements[1].elements.size();
            Accept(plan, claimed->elements[1]);
            return claimed->elements[1].elements.size();
        }
    }
    // [[stream, entries]] or nil when nothing is new.
    const auto read = m_link.Command(
        {"XREADGROUP", "GROUP", kGroup, m_name, "COUNT", many, "STREAMS", work, ">"});
    if (!read || read->elements.size() != 1 || read->elements[0].elements.size() != 2) return 0;
    const RedisReply& entries = read->elements[0].elements[1];
    Accept(plan, entries);
    return entries.elements.size();
}

// Works on a copy of m_held so no Redis call runs under the lock. The script claims an entry again
// with no minimum idle time only while this consumer still holds it as pending, resetting its idle
// time so other services' XAUTOCLAIM does not take it.
void RedisWorkStream::Renew() {
    std::map<std::string, std::string> held;
    {
        std::lock_guard lock(m_mutex);
        held = m_held;
    }
    const std::string script = Script(kRenew);
    for (const auto& [entry, plan] : held) Eval(m_link, script, {plan, entry, m_name});
}

void RedisWorkStream::Read() {
    std::size_t turn = 0;
    auto lastRenewal = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // One entry at a time, and only while every entry held is under way.
        const bool wanted = m_queue.empty() && m_busy < m_options.workers;
        lock.unlock();
        const auto now = Clock::now();
        // Renewing every third of the lease keeps each held entry's idle time below the lease
        // other services claim at, e.g. every 3.3 s for a 10 s lease.
        if (now - lastRenewal >= m_options.claimLease / 3) {
            Renew();
            lastRenewal = now;
        }
        std::vector<std::string> plans;
        if (const auto members = m_link.Command({"SMEMBERS", "zarkel:plans"})) {
            for (const RedisReply& member : members->elements) {
                if (member.IsString() && PlanId(member.text)) plans.push_back(member.text);
            }
        }
        std::size_t found = 0;
        // Plans take turns; a dead service's entries are looked for every fourth of a lease.
        for (std::size_t i = 0; wanted && i < plans.size() && found == 0; ++i) {
            const std::string& plan = plans[(turn + i) % plans.size()];
            auto& lastClaim = m_lastClaim[plan];
            const bool claim = now - lastClaim >= m_options.claimLease / 4;
            if (claim) lastClaim = now;
            found = Fetch(plan, 1, claim);
        }
        ++turn;
        // Forgets claim times of plans that are no longer listed.
        std::erase_if(m_lastClaim, [&](const auto& entry) {
            return std::find(plans.begin(), plans.end(), entry.first) == plans.end();
        });
        lock.lock();
        // A failed SMEMBERS leaves `plans` empty, so Follow skips Redis until a later pass finds
        // plans.
        m_anyPlan = !plans.empty();
        // When nothing was found the reader sleeps up to `poll`, woken earlier by Take, Follow,
        // Accept or a finishing worker.
        if (found == 0) m_changed.wait_for(lock, m_options.poll);
    }
}

// The count goes up whatever the script answers; erasing from m_held stops Renew from keeping the
// entry.
void RedisWorkStream::Done(const Job& job) {
    Eval(m_link, Script(kDone), {job.plan, job.entry});
    ++m_link.counters().aheadWorked;
    std::lock_guard lock(m_mutex);
    m_held.erase(job.entry);
}

// Needs m_mutex held; returns the first queued job with no lane or whose lane has fewer busy jobs
// than its ways.
std::deque<RedisWorkStream::Job>::iterator RedisWorkStream::StartableLocked() {
    return std::find_if(m_queue.begin(), m_queue.end(), [this](const Job& job) {
        return job.lane.lane == nullptr || m_busyLanes[job.lane.lane] < job.lane.ways;
    });
}

void RedisWorkStream::Work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || StartableLocked() != m_queue.end(); });
        if (m_stopping) return;
        const auto startable = StartableLocked();
        Job job = std::move(*startable);
        m_queue.erase(startable);
        ++m_busy;
        if (job.lane.lane != nullptr) ++m_busyLanes[job.lane.lane];
        lock.unlock();
        // What another service left is untrusted: a cell that is not a site is just done.
        const auto site = job.hostPort.size() <= kMaxHostPort && job.kind.size() <= 64
                              ? ParseSiteAddress(job.hostPort)
                              : std::nullopt;
        // Stays true when the cell is not a site or m_prepare throws, so such entries are still
        // done; only a false from m_prepare leaves the entry unacknowledged.
        bool finished = true;
        if (site) {
            try {
                finished = m_prepare(job.kind, *site);
            } catch (...) {
                // Work ahead is a hint: its failure leaves the lookup to the request itself.
            }
        }
        if (finished) Done(job);
        lock.lock();
        --m_busy;
        // A lane's count is erased at zero so the map keeps only lanes with running jobs.
        if (job.lane.lane != nullptr && --m_busyLanes[job.lane.lane] == 0) {
            m_busyLanes.erase(job.lane.lane);
        }
        // Wakes the reader, since a worker is free again, and workers whose lane now has room.
        m_changed.notify_all();
    }
}
