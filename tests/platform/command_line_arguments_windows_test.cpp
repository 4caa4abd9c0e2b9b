// CTest starts this program with a Chinese name on its command line (see CMakeLists.txt), which
// a Western ANSI code page has no place for: it must arrive whole, not as argv's '?'.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/command_line.h"

namespace {

TEST(CommandLine, TakesTheWideCommandLine) {
    const QStringList arguments = CommandLineArguments(__argc, __argv);
    ASSERT_EQ(arguments.size(), 2) << arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(arguments.first().endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive));
    EXPECT_EQ(arguments.last(), QStringLiteral("--list=网 站.txt"));
}

}  // namespace
