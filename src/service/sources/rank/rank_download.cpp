/*
 * Keeps a downloaded top-sites list current for concurrent lookups. Current runs on lookup
 * threads: it reads the cached file once, then starts a single background Download thread when the
 * list is missing or older than rankListMaxAge. It may wait on m_changed for that first download.
 * Download fetches the list and writes it over the cache file only when the written copy loads.
 * Under m_mutex it then publishes the list, clears m_downloading and wakes waiters. m_mutex guards
 * the list, its time and the download flags, while m_stopping is atomic so it can be read without
 * the lock.
 */
#include "service/sources/rank/rank_download.h"

#include <filesystem>

#include "common/file_io.h"
#include "platform/net/web_fetch.h"
#include "service/desk/source_fetch.h"

namespace {

// The zipped million-entry list is about 10 MB.
constexpr std::size_t kDownloadCap = 64 * 1024 * 1024;
// Delay before another try after a download that reached the server but gave no list.
constexpr std::chrono::minutes kRetryAfterFailure{15};
constexpr std::chrono::minutes kDownloadTimeout{5};
// With no list at all, a lookup waits this long for a download under way, so that a first
// run on a new machine gets ranks rather than -1 for its first hosts.
constexpr std::chrono::seconds kFirstListWait{20};

}  // namespace

DownloadedRankList::DownloadedRankList(SourceContext context)
    : m_context(context),
      m_file(context.settings.rankCacheDirectory + "/top-1m.csv.zip"),
      m_reach(context.settings.unreachablePause, context.settings.unreachablePauseLongest) {}

// Stop sets the flag the download's fetch was given as its cancel, and the thread is joined before
// the members it uses are destroyed.
DownloadedRankList::~DownloadedRankList() {
    Stop();
    if (m_download.joinable()) m_download.join();
}

void DownloadedRankList::Stop() {
    m_stopping = true;
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

std::shared_ptr<const RankList> DownloadedRankList::Current() {
    std::unique_lock lock(m_mutex);
    const auto now = Clock::now();
    if (!m_fileRead) {
        m_fileRead = true;
        std::error_code error;
        // The file's write time is taken as the download time, so a cached file already past the
        // maximum age is downloaded again on this first call. A missing file leaves the list null.
        const auto written = std::filesystem::last_write_time(m_file, error);
        if (!error) {
            m_list = RankList::Load(m_file);
            m_listTime = std::chrono::time_point_cast<Clock::duration>(
                std::chrono::file_clock::to_sys(written));
        }
    }
    // Due when there is no list, or when its age reaches the maximum; with a maximum of 7 days, a
    // list written 8 days ago is due.
    const bool due = m_list == nullptr || now - m_listTime >= m_context.settings.rankListMaxAge;
    if (due && !m_downloading && now >= m_nextTry && m_reach.MayTry() && !m_stopping &&
        !m_context.stopping) {
        if (m_download.joinable()) m_download.join();  // the last one has ended
        m_downloading = true;
        // The thread captures this, which is why the destructor joins it.
        m_download = std::thread([this] { Download(); });
    }
    // Only a call with no list at all waits, up to kFirstListWait. With an old list, the lookup
    // answers from it at once while the download runs.
    if (m_list == nullptr && m_downloading) {
        m_changed.wait_for(lock, kFirstListWait, [this] { return !m_downloading; });
    }
    return m_list;
}

void DownloadedRankList::Download() {
    const ServiceSettings& settings = m_context.settings;
    WebFetchOptions options = SourceFetchOptions(m_context);
    options.cancel = &m_stopping;
    options.cap = kDownloadCap;
    options.timeout = kDownloadTimeout;
    options.headers = {"Accept: */*"};
    std::shared_ptr<const RankList> list;
    // Once the service is stopping, no request is made.
    const WebPage page =
        m_context.stopping ? WebPage{} : FetchWebPage(settings.rankListUrl, options);
    if (page.outcome == WebPage::Outcome::kUnreachable) {
        m_reach.Unreachable();
    } else if (page.outcome == WebPage::Outcome::kOk) {
        m_reach.Reached();
    }
    // A non-200 reply counts as reaching the server but yields no list.
    if (page.outcome == WebPage::Outcome::kOk && page.status == 200) {
        std::error_code error;
        std::filesystem::create_directories(settings.rankCacheDirectory, error);
        RemoveStaleTemporaries(m_file);  // those of a download that was killed
        // Only a list read whole from the flushed copy replaces the old one.
        const bool replaced =
            WriteWholeFile(m_file, page.body, [&list](const std::string& written) {
                list = RankList::Load(written);
                return list != nullptr;
            });
        // When the replacement does not succeed, any list the loader built is dropped, so memory
        // never holds a list the file does not.
        if (!replaced) list = nullptr;
    }
    std::lock_guard lock(m_mutex);
    m_downloading = false;
    m_changed.notify_all();
    if (list != nullptr) {
        m_list = std::move(list);
        m_listTime = Clock::now();
    } else if (page.outcome != WebPage::Outcome::kUnreachable) {
        m_nextTry = Clock::now() + kRetryAfterFailure;
    }
}
