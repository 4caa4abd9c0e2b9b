#include "service/serving/lookup_service.h"

#include "platform/http_server.h"
#include "protocol/answer_words.h"
#include "protocol/failure_reason.h"
#include "protocol/figure_origin.h"
#include "protocol/lookup_request.h"
#include "protocol/run_plan.h"
#include "service/desk/lookup_desk.h"
#include "service/serving/client_key.h"
#include "service/serving/plan_endpoint.h"

namespace {

HttpAnswer ServeLookup(LookupDesk& desk, std::string_view target) {
    const auto query = ParseLookupRequest(target);
    if (!query) return HttpAnswer{200, "text/plain; charset=utf-8", std::string(kNoFigure)};
    FigureAnswer answer = desk.Answer(query->kind, query->address, query->tag);
    HttpAnswer reply{200, "text/plain; charset=utf-8", std::move(answer.text)};
    if (answer.reason && reply.body == kNoFigure) {
        reply.headers.emplace_back(kReasonHeader, ReasonWord(*answer.reason));
    }
    if (answer.origin && reply.body != kNoFigure && reply.body != kNotConfigured) {
        reply.headers.emplace_back(kOriginHeader, OriginText(*answer.origin));
    }
    return reply;
}

// One line per endpoint.
HttpAnswer Serve(LookupDesk& desk, HttpRequest request) {
    const std::string_view target = request.head.target;
    const std::string_view path = target.substr(0, target.find('?'));
    const bool post = request.head.method == "POST";
    if (path == "/get.php" && !post) return ServeLookup(desk, target);
    if (path == "/plan" && post) {
        std::string client = ClientKey(request);
        const int status = ServeRunPlan(desk, std::move(request.body), std::move(client),
                                        std::move(request.bodyHold));
        return HttpAnswer{status, "text/plain; charset=utf-8", {}};
    }
    return HttpAnswer{404, "text/plain; charset=utf-8", "Not Found"};
}

}  // namespace

struct LookupService::State {
    State(const ServiceSettings& settings, bool refusePrivate)
        : bodyBudget(settings.bodyBudgetBytes), desk(settings, refusePrivate) {}
    ByteBudget bodyBudget;  // first: the desk's plans and the server's bodies hold its bytes
    LookupDesk desk;
    std::unique_ptr<HttpServer> server;
    bool stopped = false;
};

LookupService::LookupService(std::unique_ptr<State> state) : m_state(std::move(state)) {}

LookupService::~LookupService() {
    Stop();
}

std::unique_ptr<LookupService> LookupService::Start(const ServiceSettings& settings,
                                                    const std::string& bindAddress, int port) {
    auto state = std::make_unique<State>(settings, RefusesPrivateTargets(settings, bindAddress));
    LookupDesk& desk = state->desk;
    HttpServerOptions options;
    options.maxBodyBytes = kMaxRunPlanBytes;
    options.bodyBudget = &state->bodyBudget;
    options.maxPendingPerPeer = settings.pendingPerPeer;
    // Requests wait on engines' pacing and on slow sites, each on a worker of its own; a
    // client that is slow to send its request holds none (HttpServer).
    state->server = HttpServer::Start(
        bindAddress, port, [&desk](HttpRequest request) { return Serve(desk, std::move(request)); },
        options);
    if (state->server == nullptr) return nullptr;
    return std::unique_ptr<LookupService>(new LookupService(std::move(state)));
}

const ByteBudget& LookupService::BodyBudget() const {
    return m_state->bodyBudget;
}

std::size_t LookupService::PlanCount() const {
    return m_state->desk.PlanCount();
}

int LookupService::Port() const {
    return m_state->server->Port();
}

void LookupService::Reconfigure(const ServiceSettings& settings) {
    m_state->desk.Reconfigure(settings);
}

void LookupService::Stop() {
    if (m_state == nullptr || m_state->stopped) return;
    m_state->stopped = true;
    // The desk first: lookups in progress are cut short, so the workers end soon.
    m_state->desk.Stop();
    m_state->server->Stop();
}
