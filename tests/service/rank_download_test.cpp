// The downloaded top-sites list: fetched on first need, kept in the cache folder, renewed
// when old, kept when a download breaks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/utf8.h"
#include "service/service_fixture.h"
#include "service/sources/rank/rank_list.h"
#include "support/dead_process.h"
#include "support/temp_dir.h"

namespace {

// A zip archive holding one file with `text`.
std::string Zipped(const std::string& text) {
    // The archive is built in memory. zip_source_keep holds the buffer source past zip_close,
    // which frees the archive, so the written bytes can be read back from it.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // With freep 0 libzip reads text in place, so text must stay alive until zip_close, where the
    // data is written.
    zip_source_t* file = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_file_add(archive, "top-1m.csv", file, ZIP_FL_OVERWRITE);
    zip_close(archive);
    // Reopening and seeking to the end gives the archive's size. That size sets the string length
    // before reading from the start.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const auto size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
    // Drops the extra reference taken by zip_source_keep.
    zip_source_free(buffer);
    return bytes;
}

// Serves /top.zip: the zip of `list`, or a broken body while `broken` is set.
struct ListServer {
    ListServer() {
        // The handler takes the mutex, so a Serve call from the test thread never changes list or
        // broken mid-request.
        web.server().Get("/top.zip", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            if (broken) {
                // A broken reply is only the first 40 bytes of a real archive.
                response.set_content(Zipped(list).substr(0, 40), "application/zip");
                return;
            }
            response.set_content(Zipped(list), "application/zip");
        });
        web.Start();
    }
    // Sets what the next request gets. isBroken defaults to false, so a plain Serve also ends a
    // broken spell.
    void Serve(std::string text, bool isBroken = false) {
        std::lock_guard lock(mutex);
        list = std::move(text);
        broken = isBroken;
    }
    FakeWeb web;
    std::mutex mutex;
    // The default list ranks google.com 1 and example.com 2, as the first tests expect.
    std::string list = "1,google.com\n2,example.com\n";
    bool broken = false;
};

struct Fixture {
    // Every service started from one Fixture shares the list URL and the cache folder. A later
    // start therefore finds the file an earlier one wrote.
    ServiceSettings Settings() const {
        ServiceSettings settings = LoopbackSettings();
        settings.rankListUrl = server.web.Url("/top.zip");
        settings.rankCacheDirectory = cache.path() + "/zarkel";
        settings.cacheLifetime = std::chrono::seconds(0);  // every answer from the list
        return settings;
    }
    // The path where the downloaded archive is expected inside the cache folder.
    std::string CachedFile() const { return cache.path() + "/zarkel/top-1m.csv.zip"; }
    ListServer server;
    TempDir cache;
};

TEST(DownloadedRankListTest, FirstNeedDownloadsAndAnswersRankOrNotRanked) {
    Fixture f;
    auto service = LookupService::Start(f.Settings(), "127.0.0.1", 0);
    const std::pair<const char*, std::string> cases[] = {
        {"www.google.com", "1"},
        {"mail.example.com", "2"},
        {"unlisted.example.net", U8(u8"无排名")},
    };
    // Subdomains answer with their domain's rank, and an unlisted host gets the not-ranked text.
    // All three answers come from the single request counted below.
    for (const auto& [host, answer] : cases) EXPECT_EQ(Ask(*service, "alexa", host), answer);
    EXPECT_EQ(f.server.web.RequestCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(f.CachedFile()));

    // A new service (the next start of the program) reads the copy and asks for nothing.
    f.server.Serve("1,other.com\n");
    // The server now offers another list, yet google.com still answers 1 and no request is added.
    // So the copy on disk was read.
    auto again = LookupService::Start(f.Settings(), "127.0.0.1", 0);
    EXPECT_EQ(Ask(*again, "alexa", "google.com"), "1");
    EXPECT_EQ(f.server.web.RequestCount(), 1u);
}

TEST(DownloadedRankListTest, OldCopyIsRenewedAndKeptWhenTheDownloadBreaks) {
    // Eight days back, set below as the copy's write time so the copy counts as old.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(8 * 24);
    struct Case {
        bool broken;
        std::string renewedAnswer;  // google.com's answer once the download has ended
    };
    // A good download replaces the list, so google.com drops out of it. A broken download leaves
    // the old list, so google.com stays at rank 1.
    for (const Case& c : {Case{false, U8(u8"无排名")}, Case{true, "1"}}) {
        Fixture f;
        {
            // The scope ends this service before the files are changed under it.
            auto first = LookupService::Start(f.Settings(), "127.0.0.1", 0);
            ASSERT_EQ(Ask(*first, "alexa", "google.com"), "1");
        }
        // What a download killed mid-write left: removed by the next download.
        const std::string leftover =
            f.CachedFile() + ".tmp-" + std::to_string(DeadProcessId()) + "-0";
        std::ofstream(leftover) << "half";
        // Read now so the wait below looks for exactly one more request.
        const auto before = f.server.web.RequestCount();
        std::filesystem::last_write_time(f.CachedFile(), old);
        f.server.Serve("1,renewed.com\n", c.broken);
        auto service = LookupService::Start(f.Settings(), "127.0.0.1", 0);
        // The old copy answers while the new one comes.
        EXPECT_EQ(Ask(*service, "alexa", "google.com"), "1") << c.broken;
        // First wait for the download request, then for the answer to change. In the broken case
        // the answer is already 1, so the second wait passes at once.
        ASSERT_TRUE(WaitUntil([&] { return f.server.web.RequestCount() == before + 1; }));
        ASSERT_TRUE(WaitUntil([&] {
            return Ask(*service, "alexa", "google.com") == c.renewedAnswer;
        })) << c.broken;
        if (!c.broken) {
            EXPECT_GT(std::filesystem::last_write_time(f.CachedFile()), old);
        } else {
            // The broken download left the copy untouched: same write time and still the two names
            // of the default list.
            EXPECT_EQ(std::filesystem::last_write_time(f.CachedFile()), old);
            EXPECT_EQ(RankList::Load(f.CachedFile())->size(), 2u);
        }
        // Renewed or not, the folder ends up with the list alone: no temporary stays beside it.
        EXPECT_TRUE(WaitUntil([&] {
            std::vector<std::string> names;
            for (const auto& entry :
                 std::filesystem::directory_iterator(f.cache.path() + "/zarkel")) {
                names.push_back(entry.path().filename().string());
            }
            // Only the archive may remain. Both the planted leftover and any temporary of this
            // download must be gone.
            return names == std::vector<std::string>{"top-1m.csv.zip"};
        })) << c.broken;
    }
}

TEST(DownloadedRankListTest, NoListAnswersMinusOneAndAFileOfTheUserWins) {
    Fixture f;
    ServiceSettings settings = f.Settings();
    settings.rankListUrl = "http://127.0.0.1:9/top.zip";  // nothing listens
    auto unreachable = LookupService::Start(settings, "127.0.0.1", 0);
    // When no list can be had, the answer is -1 rather than the not-ranked text.
    EXPECT_EQ(Ask(*unreachable, "alexa", "google.com"), "-1");

    {
        std::ofstream own(f.cache.File("own.csv"));
        own << "7,google.com\n";
    }
    settings = f.Settings();
    // A user's rankListPath is read instead of downloading. google.com answers 7, and the list
    // server is never asked.
    settings.rankListPath = f.cache.File("own.csv");
    auto withFile = LookupService::Start(settings, "127.0.0.1", 0);
    EXPECT_EQ(Ask(*withFile, "alexa", "google.com"), "7");
    EXPECT_EQ(f.server.web.RequestCount(), 0u);
}

// A list server that refuses connections is asked again soon, not a quarter of an hour later;
// meanwhile alexa says the list is missing.
TEST(DownloadedRankListTest, AnUnreachableListServerIsTriedAgainSoon) {
    // A port bound but not listening refuses connections until the server takes it over.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 on loopback lets the system choose a free port, which getsockname reads
    // back. The socket never listens, so connections to it are refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);

    TempDir cache;
    ServiceSettings settings = LoopbackSettings();
    settings.rankListUrl = "http://127.0.0.1:" + std::to_string(port) + "/top.zip";
    settings.rankCacheDirectory = cache.path() + "/zarkel";
    // A short pause after a refused connection, so the retry comes well within the wait below.
    settings.unreachablePause = std::chrono::milliseconds(100);
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    // Besides the -1 body, the reason names the missing list.
    const ReasonedAnswer missing = AskWithReason(*service, "alexa", "google.com");
    EXPECT_EQ(missing.body, "-1");
    EXPECT_EQ(missing.reason, "rank-list-missing");

    // Closing the holder frees the port for the real server. bind_to_port is checked first, then
    // listen_after_bind serves on a thread.
    close(holder);
    httplib::Server server;
    server.Get("/top.zip", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(Zipped("1,google.com\n"), "application/zip");
    });
    ASSERT_TRUE(server.bind_to_port("127.0.0.1", port));
    std::thread serving([&] { server.listen_after_bind(); });
    // The answer can only become 1 if the service asks the list server again after the refused
    // attempt.
    EXPECT_TRUE(WaitUntil([&] { return Ask(*service, "alexa", "google.com") == "1"; }));
    // stop ends listen_after_bind, so the thread can be joined.
    server.stop();
    serving.join();
}

TEST(RankListTest, ReadsZipAndPlainTextAndSkipsBrokenLines) {
    TempDir dir;
    // Mixed lines: a header, a CRLF, a trailing dot and capitals on Google.COM., a negative rank,
    // an empty name, a rank too large for the list and a repeated name. A long line and a long
    // name follow, and the last line has no newline.
    const std::string text =
        "rank,domain\n1,Google.COM.\r\n-3,bad.com\n2,\n99999999999,huge.com\n"
        "3,a.com\n4,a.com\n" +
        std::string(600, 'x') + "\n5," + std::string(300, 'y') + ".com\n6,last.org";
    {
        std::ofstream(dir.File("plain.csv"), std::ios::binary) << text;
        std::ofstream(dir.File("list.zip"), std::ios::binary) << Zipped(text);
        // The first 60 bytes of the archive make a zip that cannot be read.
        std::ofstream(dir.File("broken.zip"), std::ios::binary) << Zipped(text).substr(0, 60);
    }
    // The same text, plain and zipped, must give the same ranks.
    for (const char* name : {"plain.csv", "list.zip"}) {
        const auto list = RankList::Load(dir.File(name));
        ASSERT_NE(list, nullptr) << name;
        EXPECT_EQ(list->Rank("google.com"), 1) << name;
        EXPECT_EQ(list->Rank("a.com"), 3) << name;  // the first line of a name wins
        EXPECT_EQ(list->Rank("last.org"), 6) << name;
        EXPECT_EQ(list->Rank("bad.com"), std::nullopt) << name;
        EXPECT_EQ(list->Rank("huge.com"), std::nullopt) << name;
    }
    // Load gives nullptr for a cut archive or an absent file. FromText gives nullptr for a header
    // with no entries.
    EXPECT_EQ(RankList::Load(dir.File("broken.zip")), nullptr);
    EXPECT_EQ(RankList::Load(dir.File("missing.zip")), nullptr);
    EXPECT_EQ(RankList::FromText("rank,domain\n"), nullptr);
}

}  // namespace
