/*
 * Serves the lookup HTTP service. Start builds a State that owns the byte budget, the desk, the
 * metrics and the server, and gives the server a handler that routes each request by path and
 * method. /get.php answers a figure from the desk, /plan hands a run plan to the desk, and
 * /metrics and /status render levels read from the desk, budget and watch. Every request is
 * counted by endpoint and status after routing. Stop stops the desk before the server and acts
 * once, also when called from the destructor.
 */
#include "service/serving/lookup_service.h"

#include <atomic>

#include "platform/http_server.h"
#include "protocol/answer_words.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_origin.h"
#include "protocol/lookup_request.h"
#include "protocol/run_plan.h"
#include "service/desk/lookup_desk.h"
#include "service/serving/client_key.h"
#include "service/serving/plan_endpoint.h"
#include "service/serving/service_metrics.h"
#include "service/serving/status_page.h"
#include "settings/access_token.h"

// Holds everything one running service owns. LookupService keeps it behind a unique_ptr, so the
// reference the server's lambdas capture stays valid.
struct LookupService::State {
    State(const ServiceSettings& settings, bool refusePrivate, std::string listenAddress,
          DeskSharing sharing, ServiceWatch serviceWatch)
        : bodyBudget(settings.bodyBudgetBytes),
          desk(settings, refusePrivate, sharing),
          token(settings.access.token),
          listen(std::move(listenAddress)),
          watch(std::move(serviceWatch)) {}
    ByteBudget bodyBudget;  // first: the desk's plans and the server's bodies hold its bytes
    LookupDesk desk;
    ServiceMetrics metrics;
    const std::string token;  // empty: every request is served
    const std::string listen;
    const ServiceWatch watch;
    // Stays zero until Start stores the bound port, so Name() before that ends in ":0".
    std::atomic<int> port{0};  // once listening

    // Gives, for example, "host1 [::1]:8080", or only the address when no machine name is known.
    std::string Name() const {
        const std::string address = listen + ":" + std::to_string(port.load());
        return watch.machine.empty() ? address : watch.machine + " " + address;
    }
    // Declared after the desk and the budget, so it is destroyed before them while its handler
    // still refers to them.
    std::unique_ptr<HttpServer> server;
    bool stopped = false;

    ServiceMetrics::Levels Levels() {
        const AheadPlanner::Backlog backlog = desk.Backlog();
        ServiceMetrics::Levels levels;
        levels.plansHeld = desk.PlanCount();
        levels.hostsAhead = backlog.hosts;
        levels.aheadLag = backlog.lag;
        levels.budgetHeldBytes = bodyBudget.Used();
        levels.budgetLimitBytes = bodyBudget.Limit();
        levels.tokenRequired = !token.empty();
        levels.identities = desk.Identities();
        levels.engines = desk.EngineServers();
        levels.engineInterval = desk.EngineInterval();
        levels.paces = desk.PaceLines(true);
        levels.redis = watch.redis;
        // redisUp is called only when it is set; without it the level reads as down.
        levels.redisUp = watch.redisUp && watch.redisUp();
        return levels;
    }

    ReplicaList Replicas() {
        ReplicaList list{Name(), metrics.Uptime(), watch.replicas != nullptr, std::nullopt};
        if (watch.replicas != nullptr) list.seen = watch.replicas->Seen();
        return list;
    }
};

namespace {

using Endpoint = ServiceMetrics::Endpoint;

// A target that does not parse still gets a 200 with the no-figure body, and no reason header.
HttpAnswer ServeLookup(LookupDesk& desk, ServiceMetrics& metrics, std::string_view target) {
    const auto query = ParseLookupRequest(target);
    if (!query) return HttpAnswer{200, "text/plain; charset=utf-8", std::string(kNoFigure)};
    FigureAnswer answer = desk.Answer(query->kind, query->address, query->tag);
    metrics.CountAnswer(query->kind, answer);
    HttpAnswer reply{200, "text/plain; charset=utf-8", std::move(answer.text)};
    // The reason header goes only with a no-figure body. The origin header goes only with a real
    // figure, one that is neither no-figure nor not-configured.
    if (answer.reason && reply.body == kNoFigure) {
        reply.headers.emplace_back(kReasonHeader, ReasonWord(*answer.reason));
    }
    if (answer.origin && reply.body != kNoFigure && reply.body != kNotConfigured) {
        reply.headers.emplace_back(kOriginHeader, OriginText(*answer.origin));
    }
    return reply;
}

// One line per endpoint.
HttpAnswer Route(LookupService::State& state, HttpRequest request, Endpoint& endpoint) {
    const std::string_view target = request.head.target;
    // Matching uses the path without its query. A known path requested with the wrong method falls
    // through to the 404 under kOther.
    const std::string_view path = target.substr(0, target.find('?'));
    const bool post = request.head.method == "POST";
    endpoint = Endpoint::kOther;
    if (path == "/get.php" && !post) {
        endpoint = Endpoint::kLookup;
        return ServeLookup(state.desk, state.metrics, target);
    }
    if (path == "/plan" && post) {
        endpoint = Endpoint::kPlan;
        std::string client = ClientKey(request, !state.token.empty());
        const int status = ServeRunPlan(state.desk, std::move(request.body), std::move(client),
                                        std::move(request.bodyHold));
        return HttpAnswer{status, "text/plain; charset=utf-8", {}};
    }
    if (path == "/metrics" && !post) {
        endpoint = Endpoint::kMetrics;
        return HttpAnswer{200, "text/plain; version=0.0.4; charset=utf-8",
                          state.metrics.PrometheusText(state.Levels())};
    }
    if (path == "/status" && !post) {
        endpoint = Endpoint::kStatus;
        return HttpAnswer{200, "text/html; charset=utf-8",
                          StatusPage(state.metrics, state.Levels(), state.Replicas())};
    }
    return HttpAnswer{404, "text/plain; charset=utf-8", "Not Found"};
}

HttpAnswer Serve(LookupService::State& state, HttpRequest request) {
    Endpoint endpoint = Endpoint::kOther;
    // Route sets `endpoint`, so every request, a 404 included, is counted under its endpoint and
    // status.
    HttpAnswer answer = Route(state, std::move(request), endpoint);
    state.metrics.CountRequest(endpoint, answer.status);
    return answer;
}

}  // namespace

LookupService::LookupService(std::unique_ptr<State> state) : m_state(std::move(state)) {}

LookupService::~LookupService() {
    Stop();
}

std::unique_ptr<LookupService> LookupService::Start(const ServiceSettings& settings,
                                                    const std::string& bindAddress, int port,
                                                    DeskSharing sharing, ServiceWatch watch) {
    // A token that could not be read must not leave the service open.
    if (!settings.access.error.empty()) return nullptr;
    // An IPv6 bind address is bracketed for the listen name: "::1" becomes "[::1]".
    const std::string listen =
        bindAddress.find(':') == std::string::npos ? bindAddress : "[" + bindAddress + "]";
    auto state = std::make_unique<State>(settings, RefusesPrivateTargets(settings, bindAddress),
                                         listen, sharing, std::move(watch));
    // This reference points into the heap State, so it stays valid after `state` moves into
    // LookupService; the handler and admits lambdas rely on that.
    State& served = *state;
    HttpServerOptions options;
    options.maxBodyBytes = kMaxRunPlanBytes;
    options.bodyBudget = &state->bodyBudget;
    options.maxPendingPerPeer = settings.pendingPerPeer;
    // Requests wait on engines' pacing and on slow sites, each on a worker of its own; a
    // client that is slow to send its request holds none (HttpServer).
    if (!served.token.empty()) {
        // A request whose bearer token does not match is refused before it is served, and counted
        // as unauthorized.
        options.admits = [&served](const HttpRequestHead& head) {
            if (TokensMatch(served.token, head.bearer)) return true;
            served.metrics.CountUnauthorized();
            return false;
        };
    }
    state->server = HttpServer::Start(
        bindAddress, port,
        [&served](HttpRequest request) { return Serve(served, std::move(request)); }, options);
    if (state->server == nullptr) return nullptr;
    // The port is stored before joining the replica roster, so the joined name carries the port
    // the server reports.
    state->port = state->server->Port();
    if (state->watch.replicas != nullptr) state->watch.replicas->Join(state->Name());
    return std::unique_ptr<LookupService>(new LookupService(std::move(state)));
}

const ByteBudget& LookupService::BodyBudget() const {
    return m_state->bodyBudget;
}

std::size_t LookupService::PlanCount() const {
    return m_state->desk.PlanCount();
}

std::string LookupService::ReplicaName() const {
    return m_state->Name();
}

int LookupService::Port() const {
    // Reads the server's port directly. A LookupService is only built by Start after the server
    // started, so `server` is set.
    return m_state->server->Port();
}

void LookupService::Reconfigure(const ServiceSettings& settings) {
    m_state->desk.Reconfigure(settings);
}

void LookupService::Stop() {
    // Acts at most once: the destructor calls Stop again after any explicit Stop.
    if (m_state == nullptr || m_state->stopped) return;
    m_state->stopped = true;
    // The desk first: lookups in progress are cut short, so the workers end soon.
    m_state->desk.Stop();
    m_state->server->Stop();
}
