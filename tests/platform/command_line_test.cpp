/*
 * Checks that ParseCommandLine, given a parser that already holds a flag q and an option out that
 * takes a value, returns an empty string when the arguments are good and a one-line message naming
 * the fault otherwise. When parsing succeeds, the test also checks the value parsed for out.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <QCommandLineOption>
#include <string>

namespace {

TEST(CommandLine, SaysInOneLineWhatIsWrong) {
    // The rows pin down two rules. In "--out=a=b" only the first "=" splits, which gives "a=b".
    // The word after "--out" is taken as its value even when it looks like an option, as with
    // "-q".
    const struct {
        QStringList args;  // after the program's name
        std::string error;
        QString value;  // of --out, when good
    } cases[] = {
        {{}, "", {}},
        {{QStringLiteral("--out"), QStringLiteral("r.csv")}, "", QStringLiteral("r.csv")},
        {{QStringLiteral("--out=r.csv")}, "", QStringLiteral("r.csv")},
        {{QStringLiteral("--out=a=b")}, "", QStringLiteral("a=b")},
        {{QStringLiteral("-q"), QStringLiteral("--out"), QStringLiteral("-q")},
         "",
         QStringLiteral("-q")},
        {{QStringLiteral("--out")}, "Missing value after '--out'", {}},
        {{QStringLiteral("--bogus")}, "unknown option '--bogus'", {}},
        {{QStringLiteral("-qz")}, "unknown option '-z'", {}},
        {{QStringLiteral("-q=1")}, "Unexpected value after '-q'", {}},
        {{QStringLiteral("file.txt")}, "unexpected argument 'file.txt'", {}},
        {{QStringLiteral("--"), QStringLiteral("-q")}, "unexpected argument '-q'", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QCommandLineParser parser;
        const QCommandLineOption quiet(QStringLiteral("q"), {});
        const QCommandLineOption out(QStringLiteral("out"), {}, QStringLiteral("FILE"));
        parser.addOptions({quiet, out});
        // The parser treats the first element as the program's name, so a plain "p" is put in
        // front of each row's arguments.
        EXPECT_EQ(ParseCommandLine(parser, QStringList{QStringLiteral("p")} + c.args), c.error);
        // The value of out is read only for rows expected to parse.
        if (c.error.empty()) {
            EXPECT_EQ(parser.value(out), c.value);
        }
    }
}

}  // namespace
