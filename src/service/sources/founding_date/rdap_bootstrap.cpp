/*
 * Keeps the RDAP bootstrap list for the founding-date lookups. BaseUrls loads the cache file once.
 * It refetches when the list is missing or older than kLifetime, unless a failed refresh set a
 * retry time still ahead. It then answers from a shared snapshot outside the lock. The cache file
 * holds the bootstrap address on its first line, so a changed address makes the file unusable.
 */
#include "service/sources/founding_date/rdap_bootstrap.h"

#include <optional>
#include <system_error>

#include "common/file_io.h"
#include "service/desk/source_fetch.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBootstrapCap = 4 * 1024 * 1024;
constexpr auto kLifetime = std::chrono::hours(24);
constexpr auto kRetryAfterFailure = std::chrono::minutes(5);

bool IsLoopbackUrl(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme) return false;
    const std::string_view rest = url.substr(kScheme.size());
    const std::string_view host = rest.substr(0, rest.find_first_of(":/"));
    if (host == "localhost" || rest.substr(0, 5) == "[::1]") return true;
    if (host.substr(0, 4) != "127.") return false;
    return host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The cached file: the address it came from on the first line, then the list as fetched.
std::string CachedFile(const std::string& address, std::string_view list) {
    std::string bytes;
    bytes.reserve(address.size() + 1 + list.size());
    bytes.append(address).append(1, '\n').append(list);
    return bytes;
}

// The list in a cached file when it came from `address`; nullopt for another address's list
// (or a file without one: written before the address was kept).
std::optional<std::string_view> CachedList(std::string_view file, std::string_view address) {
    // A file holding only the address, or one whose first line is another address, gives nullopt;
    // with address "a", the file "a\n{...}" gives "{...}".
    if (file.size() <= address.size() || file.substr(0, address.size()) != address ||
        file[address.size()] != '\n') {
        return std::nullopt;
    }
    return file.substr(address.size() + 1);
}

}  // namespace

RdapBootstrap::RdapBootstrap(SourceContext context)
    : m_context(context), m_fromLoopback(IsLoopbackUrl(context.settings.rdapBootstrapUrl)) {
    if (!context.settings.cacheFolder.empty()) {
        m_file = fs::path(context.settings.cacheFolder) / "rdap-dns.json";
    }
}

void RdapBootstrap::LoadFile() {
    std::error_code error;
    const std::string& address = m_context.settings.rdapBootstrapUrl;
    // The size limit allows the list cap plus the address line; a missing, unreadable or oversized
    // file leaves m_services empty, so BaseUrls fetches.
    if (m_file.empty() || fs::file_size(m_file, error) > kBootstrapCap + address.size() + 1 ||
        error) {
        return;
    }
    const auto written = fs::last_write_time(m_file, error);
    if (error) return;
    const std::string bytes = ReadWholeFile(m_file.string());
    const auto list = CachedList(bytes, address);
    if (!list) return;
    auto services = ReadRdapBootstrap(*list);
    if (!services) return;
    m_services = std::make_shared<const RdapServices>(std::move(*services));
    // The file's write time becomes the fetch time, so a cached list older than kLifetime is
    // refreshed in the same BaseUrls call.
    m_fetchedAt = written;
}

void RdapBootstrap::Refresh() {
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.cap = kBootstrapCap;
    options.timeout = m_context.settings.rdapTimeout;
    // The connect time-out never exceeds the whole time-out.
    options.connectTimeout = std::min(options.connectTimeout, options.timeout);
    options.maxRedirects = 3;
    options.headers = {"Accept: application/json"};
    const WebPage page = FetchWebPage(m_context.settings.rdapBootstrapUrl, options);
    auto services = page.outcome == WebPage::Outcome::kOk && page.status == 200
                        ? ReadRdapBootstrap(page.body)
                        : std::nullopt;
    // A failed refresh keeps any earlier list and holds off further attempts for
    // kRetryAfterFailure.
    if (!services) {
        m_nextTry = std::chrono::steady_clock::now() + kRetryAfterFailure;
        return;
    }
    m_services = std::make_shared<const RdapServices>(std::move(*services));
    // The file clock is used here so that fetch times from the file and from memory compare on one
    // clock.
    m_fetchedAt = fs::file_time_type::clock::now();
    if (!m_file.empty()) {
        std::error_code error;
        fs::create_directories(m_file.parent_path(), error);
        WriteWholeFile(m_file.string(), CachedFile(m_context.settings.rdapBootstrapUrl, page.body));
    }
}

std::vector<std::string> RdapBootstrap::BaseUrls(std::string_view domain) {
    std::shared_ptr<const RdapServices> services;
    {
        // One fetch at a time; lookups that need the list wait for it.
        std::lock_guard lock(m_mutex);
        if (!m_fileTried) {
            m_fileTried = true;
            LoadFile();
        }
        // m_nextTry starts at the clock's epoch, so the first stale check fetches at once.
        const bool stale =
            !m_services || fs::file_time_type::clock::now() - m_fetchedAt > kLifetime;
        if (stale && std::chrono::steady_clock::now() >= m_nextTry) Refresh();
        // The shared_ptr copy keeps this snapshot alive while RdapBaseUrls reads it after the lock
        // is released, even if a later refresh replaces m_services.
        services = m_services;
    }
    if (!services) return {};
    return RdapBaseUrls(*services, domain);
}
