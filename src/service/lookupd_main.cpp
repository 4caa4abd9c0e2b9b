// zarkel-lookupd: the lookup service on its own, for a team that shares one.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/command_line.h"
#include "platform/net/parent_link.h"
#include "platform/stop_requests.h"
#include "service/service_sharing.h"
#include "service/serving/lookup_service.h"
#include "settings/config_file.h"
#include "settings/egress_setting.h"

namespace {

// Exit statuses as the usage text lists them; 0 and 1 are returned as plain numbers.
constexpr int kUsageError = 2;
constexpr int kNoToken = 3;

// The text printed for --help, which also documents the settings read and the exit statuses.
constexpr char kUsage[] =
    "Usage: zarkel-lookupd [--listen ADDRESS:PORT] [--parent-fd FD]\n"
    "The lookup service that answers the figure requests of zarkel and zarkel-batch.\n\n"
    "  --listen ADDRESS:PORT  where to listen; default 127.0.0.1:8080, an IPv6 address in\n"
    "                         brackets, port 0 for a free one\n"
    "  --parent-fd FD         a socket from the program that started the service: the bound\n"
    "                         port goes there as a line, and the service ends when it closes\n"
    "  --help, -h             print this text\n"
    "  --version              print the version\n\n"
    "Settings come from the ZARKEL_LOOKUP_* variables, else from the [service] group of\n"
    "~/.config/zarkel/zarkel.conf. With ZARKEL_LOOKUP_REDIS (redis://[:PASSWORD@]HOST[:PORT][/DB]\n"
    "or unix:///PATH[?db=N]) the cache, the lookups under way, the engines' pace and the\n"
    "run plans worked ahead are shared with every service that uses the same Redis. With\n"
    "ZARKEL_SERVICE_TOKEN (or the first line of the file ZARKEL_SERVICE_TOKEN_FILE names)\n"
    "every request must carry\n"
    "\"Authorization: Bearer TOKEN\"; a service listening beyond loopback does not start\n"
    "without one.\n"
    "Exit status: 0 after SIGINT or SIGTERM, 1 the address cannot be listened on, 2 a wrong\n"
    "command line or setting, 3 no usable token for an address beyond loopback, or an\n"
    "unusable one.\n";

// Prints the message on stderr and gives the status for a wrong command line or setting.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zarkel-lookupd: %s (see zarkel-lookupd --help)\n", message.c_str());
    return kUsageError;
}

// "host:port" or "[v6]:port".
bool SplitListen(const std::string& text, std::string& host, int& port) {
    // The last colon splits, so "[::1]:8080" gives host "::1" and port 8080; a text starting with
    // a colon has no host and is refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    // Brackets are stripped only when both are there.
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const char* digits = text.c_str() + colon + 1;
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 10);
    // Nothing may follow the number, and it must lie in 0 to 65535: "8080x" and "70000" are
    // refused, while 0 passes.
    if (end == digits || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

// Any int: a busy parent's descriptor, or its handle on Windows, may lie past 65535.
bool ParseDescriptor(const char* text, int& fd) {
    char* end = nullptr;
    // errno is cleared so that ERANGE can only come from this strtoll.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // Values past INT_MAX are refused rather than cut: "70000" passes and "3000000000" does not.
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > INT_MAX) {
        return false;
    }
    fd = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption listen(QStringLiteral("listen"), {}, QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption parent(QStringLiteral("parent-fd"), {}, QStringLiteral("FD"));
    QCommandLineParser parser;
    parser.addOptions({help, version, listen, parent});
    // An error from parsing ends the program with status 2 before any option is acted on.
    const std::string error = ParseCommandLine(parser, CommandLineArguments(argc, argv));
    if (!error.empty()) return UsageError(error);
    // Help and version are answered before the options are validated, so they print even beside a
    // bad --listen.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::puts("zarkel-lookupd " ZARKEL_VERSION);
        return 0;
    }
    std::string host = "127.0.0.1";
    int port = 8080;
    // -1 means no parent; a valid descriptor is never negative.
    int parentFd = -1;
    if (parser.isSet(listen)) {
        const std::string text = parser.value(listen).toStdString();
        if (!SplitListen(text, host, port)) return UsageError("bad --listen '" + text + "'");
    }
    if (parser.isSet(parent)) {
        const std::string text = parser.value(parent).toStdString();
        if (!ParseDescriptor(text.c_str(), parentFd)) {
            return UsageError("bad --parent-fd '" + text + "'");
        }
    }
    // Taken before any thread starts, then waited for here.
    StopRequests stopRequests;

    // Every client waiting on a slow lookup holds a descriptor: take all the system allows.
    RaiseOpenFileLimit();

    // The program's own config file too, under the environment; a damaged one is said once
    // and left unread, so the service starts at once on the defaults.
    const std::string configPath = UserConfigPath();
    if (const std::optional<ConfigFileProblem> problem = UserConfigProblem(configPath)) {
        std::fprintf(stderr, "zarkel-lookupd: %s: ignored, the defaults are used\n",
                     ConfigProblemText(configPath, *problem).c_str());
    }
    const ServiceSettings settings =
        ServiceSettingsFromEnvironmentAnd(WithEgressPasswordsJoined(ReadUserConfig(configPath)));
    if (!settings.egressFileProblem.empty()) {
        std::fprintf(stderr,
                     "zarkel-lookupd: egress identity file %s; the machine's own address is "
                     "used alone\n",
                     settings.egressFileProblem.c_str());
    }
    // The identities left out, so that a typo does not go unnoticed (passwords hidden).
    for (const EgressRefusal& refusal : settings.egressRefused) {
        std::fprintf(stderr, "zarkel-lookupd: egress identity on line %zu left out (%s): %s\n",
                     refusal.line, EgressProblemText(refusal.problem), refusal.shown.c_str());
    }
    // A token setting that could not be used stops the start with status 3, even on loopback.
    if (!settings.access.error.empty()) {
        std::fprintf(stderr, "zarkel-lookupd: %s\n", settings.access.error.c_str());
        return kNoToken;
    }
    // Checked before Redis is opened or a socket is bound, so a service reachable beyond loopback
    // never listens without a token.
    if (settings.access.token.empty() && !LoopbackAddress(host)) {
        std::fprintf(stderr,
                     "zarkel-lookupd: %s can be reached from other machines; set "
                     "ZARKEL_SERVICE_TOKEN or ZARKEL_SERVICE_TOKEN_FILE\n",
                     host.c_str());
        return kNoToken;
    }
    ServiceSharing shared;
    if (!settings.redis.empty()) {
        // A failure to open the shared state is treated as a setting error, with status 2.
        if (const std::string problem = shared.Open(settings); !problem.empty()) {
            return UsageError(problem);
        }
        // The sharing line is printed only when the service is run by hand.
        if (parentFd < 0) {
            std::printf("zarkel-lookupd: sharing state on %s\n", shared.Description().c_str());
        }
    }
    // A null service means the address cannot be listened on, which ends with status 1.
    auto service = LookupService::Start(settings, host, port, shared.Sharing(), shared.Watch());
    if (!service) {
        std::fprintf(stderr, "zarkel-lookupd: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    // Port() is the port actually bound, which differs from the one asked for when that was 0.
    if (parentFd >= 0) {
        // Started by the program: it reads the port here and needs no message on stdout.
        if (!SendLineToParent(parentFd, std::to_string(service->Port())) ||
            !ServeParentLink(parentFd)) {
            // A failed send or parent link ends with status 1.
            return 1;
        }
    } else {
        // RefusesPrivateTargets decides from the settings and the listening host; here it adds a
        // note to the listening line.
        const bool guarded = RefusesPrivateTargets(settings, host);
        std::printf("zarkel-lookupd: listening on %s:%d%s%s\n", host.c_str(), service->Port(),
                    settings.access.token.empty() ? "" : " (token required)",
                    guarded ? " (private and loopback sites refused)" : "");
        // Flushed at once, since stdout to a pipe or file is block-buffered and would hold the
        // line back.
        std::fflush(stdout);
    }
    // Blocks until a stop is requested; the service is stopped before main returns 0.
    stopRequests.Wait();
    service->Stop();
    return 0;
}
