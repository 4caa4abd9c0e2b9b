/*
 * Answers rank lookups from a list file the user has set, or from a downloaded list. The
 * constructor creates the downloader only when no path is set but a cache directory is.
 * CurrentList prefers the downloader, and otherwise loads the set file once under call_once.
 * Lookup turns the list's answer into a figure labelled with the list's date.
 */
#include "service/sources/rank/rank_source.h"

#include "service/shared/site_address.h"

RankSource::RankSource(SourceContext context) : m_context(context) {
    const ServiceSettings& settings = context.settings;
    // With neither setting there is no list, and every lookup reports the list missing.
    if (settings.rankListPath.empty() && !settings.rankCacheDirectory.empty()) {
        m_downloaded = std::make_unique<DownloadedRankList>(context);
    }
}

void RankSource::Stop() {
    if (m_downloaded) m_downloaded->Stop();
}

std::shared_ptr<const RankList> RankSource::CurrentList() {
    if (m_downloaded) return m_downloaded->Current();
    if (m_context.settings.rankListPath.empty()) return nullptr;
    // The file is read only once; a failed load is not retried, so the source keeps answering
    // list-missing for as long as it exists.
    std::call_once(m_fileRead,
                   [this] { m_fileList = RankList::Load(m_context.settings.rankListPath); });
    return m_fileList;
}

SourceAnswer RankSource::Lookup(std::string_view /*kind*/, const SiteAddress& site) {
    const auto list = CurrentList();
    if (list == nullptr) return NoFigure(FailureReason::kRankListMissing);
    const auto rank = list->Rank(site.host);
    // A host missing from an existing list answers kNotRanked, which is distinct from a missing
    // list.
    return {rank ? std::to_string(*rank) : kNotRanked,
            {},
            std::nullopt,
            FigureOrigin{OriginKind::kRankList, list->Date()}};
}
