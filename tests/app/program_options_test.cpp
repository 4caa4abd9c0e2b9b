/*
 * Checks that ReadProgramRequest turns the command line into a run, help or version request. Only
 * --help, -h and --version are answered. Qt's own options, unknown options and anything after "--"
 * leave the program to run.
 */
#include "app/program_options.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramOptions, AnswersHelpAndVersionAndLeavesQtItsOwn) {
    const struct {
        QStringList args;  // after the program's name
        ProgramRequest request;
    } cases[] = {
        {{}, ProgramRequest::kRun},
        {{QStringLiteral("--help")}, ProgramRequest::kHelp},
        {{QStringLiteral("-h")}, ProgramRequest::kHelp},
        {{QStringLiteral("--version")}, ProgramRequest::kVersion},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, ProgramRequest::kHelp},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")},
         ProgramRequest::kVersion},
        // Qt's options run the program, however many letters they share with -h.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, ProgramRequest::kRun},
        {{QStringLiteral("-stylesheet"), QStringLiteral("a.qss")}, ProgramRequest::kRun},
        {{QStringLiteral("-style=fusion"), QStringLiteral("-reverse")}, ProgramRequest::kRun},
        {{QStringLiteral("--bogus")}, ProgramRequest::kRun},
        {{QStringLiteral("--"), QStringLiteral("--help")}, ProgramRequest::kRun},
    };
    // With both --version and --help given, the request is help; "--" ends the options, so a
    // "--help" after it is not read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // The program's name is put first, since the function is given the whole argument list
        // including it.
        EXPECT_EQ(ReadProgramRequest(QStringList{QStringLiteral("zarkel")} + c.args), c.request);
    }
}

}  // namespace
