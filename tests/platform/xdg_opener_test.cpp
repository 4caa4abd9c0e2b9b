/*
 * Tests how an address becomes the argument handed to a browser or to the Windows shell, and how
 * XdgOpener starts xdg-open. BrowserArgument and ShellWebArgument are pure functions checked
 * against tables of inputs. The fixture writes a shell script named xdg-open into a temporary
 * folder and puts that folder first on PATH. Each run of the script records its argument count,
 * its session id and its first argument in a file called call. WaitForCall polls for that file and
 * removes it, so the next call starts clean.
 */
#include "platform/desktop/xdg_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/file_io.h"
#include "support/temp_dir.h"

namespace {

TEST(BrowserArgument, BareHostsGetHttpAndTextBecomesUtf8) {
    struct Case {
        Text address;
        std::string argument;
    };
    const Case cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"http://www.example.com/", "http://www.example.com/"},
        {"HTTPS://example.com/a?b", "HTTPS://example.com/a?b"},
        {"svn+ssh://example.com", "svn+ssh://example.com"},
        {"example.com:8080/x", "http://example.com:8080/x"},
        {"example.com/?u=http://x", "http://example.com/?u=http://x"},
        {"1a://x", "http://1a://x"},
        {"网站.cn", reinterpret_cast<const char*>(u8"http://网站.cn")},
        {"a\xFF", "http://a\xEF\xBF\xBD"},
        {"", "http://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserArgument(c.address), c.argument) << c.address;
    }
}

// On Windows the shell would run a file: address or start another scheme's handler.
TEST(ShellWebArgument, OnlyWebAddressesGoOverAsTheyAre) {
    struct Case {
        Text address;
        std::string argument;
    };
    const Case cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"http://www.example.com/", "http://www.example.com/"},
        {"HTTPS://example.com/a?b", "HTTPS://example.com/a?b"},
        {"file:///C:/Windows/System32/cmd.exe", "http://file:///C:/Windows/System32/cmd.exe"},
        {"ms-msdt://x", "http://ms-msdt://x"},
        {"httpx://example.com", "http://httpx://example.com"},
        {"http:/example.com", "http://http:/example.com"},
        {"网站.cn", reinterpret_cast<const char*>(u8"http://网站.cn")},
        {"", "http://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShellWebArgument(c.address), c.argument) << c.address;
    }
}

// A stand-in xdg-open first on PATH that writes its arguments and session id to a file.
class XdgOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old PATH is kept so TearDown can restore it; an unset PATH is stored as empty.
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The script writes to call.part and then renames it, so WaitForCall never reads a
        // half-written file. Field 6 of /proc/$$/stat is the session id of the script's process.
        const std::string script =
            "#!/bin/sh\n"
            "out='" +
            m_dir.File("call") +
            "'\n"
            "{ printf '%s\\n' \"$#\"; cut -d' ' -f6 /proc/$$/stat; printf '%s' \"$1\"; } "
            "> \"$out.part\"\n"
            "mv \"$out.part\" \"$out\"\n";
        const std::string program = m_dir.File("xdg-open");
        ASSERT_TRUE(WriteWholeFile(program, script));
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        // Prepending the temporary folder makes this script the first xdg-open found on PATH.
        setenv("PATH", (m_dir.path() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

    struct Call {
        std::string argumentCount;
        std::string session;
        std::string argument;
    };

    // Waits for the stand-in to have run; the opener itself does not wait for it.
    Call WaitForCall() {
        // Polls every 5 ms for up to 10 seconds. If the file's content lacks two newlines, an
        // empty Call is returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(m_dir.File("call")) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string bytes = ReadWholeFile(m_dir.File("call"));
        std::filesystem::remove(m_dir.File("call"));
        // The file holds the count line, then the session line, then the argument with no trailing
        // newline, so everything after the second newline is the argument.
        const std::size_t first = bytes.find('\n');
        const std::size_t second = bytes.find('\n', first + 1);
        if (second == std::string::npos) return {};
        return {bytes.substr(0, first), bytes.substr(first + 1, second - first - 1),
                bytes.substr(second + 1)};
    }

    TempDir m_dir;
    std::string m_oldPath;
};

TEST_F(XdgOpenerTest, OpensAPageDetachedInItsOwnSession) {
    XdgOpener opener;
    opener.OpenInExplorer("www.example.com/网页");
    // Nothing is left for this process to reap: the program was handed to init.
    errno = 0;
    // waitpid(-1) failing with ECHILD shows the opener left no child of this process to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    const Call call = WaitForCall();
    EXPECT_EQ(call.argumentCount, "1");
    EXPECT_EQ(call.argument, reinterpret_cast<const char*>(u8"http://www.example.com/网页"));
    // A session id different from this process's own shows the program was started in a new
    // session.
    EXPECT_NE(call.session, std::to_string(getsid(0)));
}

TEST_F(XdgOpenerTest, OpensAFileByItsAbsolutePath) {
    XdgOpener opener;
    // A relative name is resolved against the current directory before it is passed on.
    opener.OpenFile("book 1.xls");
    EXPECT_EQ(WaitForCall().argument, std::filesystem::current_path().string() + "/book 1.xls");
    // An absolute path goes over unchanged, even when the file name starts with a dash.
    opener.OpenFile(m_dir.File("-x.xls"));
    EXPECT_EQ(WaitForCall().argument, m_dir.File("-x.xls"));
}

TEST_F(XdgOpenerTest, MissingProgramIsIgnored) {
    TempDir empty;
    // PATH now names only an empty folder, so no xdg-open can be found. Both calls must still
    // return, and the script in m_dir must not run.
    setenv("PATH", empty.path().c_str(), 1);
    XdgOpener opener;
    opener.OpenInExplorer("www.example.com");
    opener.OpenFile("book.xls");
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("call")));
}

}  // namespace
