#include "app/program_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

ProgramRequest ReadProgramRequest(const QStringList& arguments) {
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    QCommandLineParser parser;
    parser.addOptions({help, version});
    // Qt's own options have one dash and whole words: "-platform" must not read as "-p -l ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Qt's options are unknown here and make the parse fail; what is known is still read.
    parser.parse(arguments);
    if (parser.isSet(help)) return ProgramRequest::kHelp;
    if (parser.isSet(version)) return ProgramRequest::kVersion;
    return ProgramRequest::kRun;
}

std::string ProgramUsage() {
    return "Usage: zarkel [--help] [--version] [Qt options]\n"
           "Looks up search-engine and site figures for a list of web hosts, in a window.\n\n"
           "  --help, -h   print this text\n"
           "  --version    print the version\n\n"
           "Qt's own options (such as -platform offscreen or -style fusion) are passed on.\n"
           "zarkel-batch runs the same lookups without a window; zarkel-lookupd is the lookup\n"
           "service. See zarkel(1).\n";
}
