/*
 * Checks that CommandLineArguments turns argv bytes into a QStringList, decoding them in the
 * locale's encoding.
 */
#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

TEST(CommandLine, TakesArgvInTheLocalesEncoding) {
    const char* argv[] = {"zarkel", "--list=\xE7\xBD\x91.txt"};
    EXPECT_EQ(CommandLineArguments(2, argv),
              (QStringList{QStringLiteral("zarkel"), QStringLiteral("--list=网.txt")}));
}

}  // namespace
