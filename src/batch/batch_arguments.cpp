#include "batch/batch_arguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <optional>
#include <string_view>

#include "platform/command_line.h"
#include "platform/encoding.h"
#include "results/figure_columns.h"

namespace {

// The figure named by its kind word or its check box's caption.
std::optional<Figure> NamedFigure(std::string_view name) {
    for (const FigureColumn& column : kFigureColumns) {
        if (name == KindWord(column.figure) || name == Gb18030ToUtf8(column.caption)) {
            return column.figure;
        }
    }
    return std::nullopt;
}

bool ReadFigures(std::string_view list, FigureSet& ticks, std::string& error) {
    ticks = {};
    bool any = false;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (!name.empty()) {
            const std::optional<Figure> figure = NamedFigure(name);
            if (!figure) {
                error = "unknown figure '" + std::string(name) + "'";
                return false;
            }
            ticks.Set(*figure);
            any = true;
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    if (!any) error = "--figures names no figure";
    return any;
}

// A whole percent, 0 to 100.
std::optional<int> ReadPercent(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 100) return std::nullopt;
    return value;
}

// Digits only, so "-5", "+5", "5ms" and "0x10" are refused, and bounded before it can overflow.
bool ReadPause(std::string_view text, std::chrono::milliseconds& pause) {
    if (text.empty() || text.size() > 6) return false;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > kLongestBatchPauseMs) return false;
    pause = std::chrono::milliseconds(value);
    return true;
}

}  // namespace

ParsedBatchArguments ParseBatchArguments(const std::vector<std::string>& args) {
    ParsedBatchArguments parsed;
    BatchArguments& out = parsed.arguments;
    out.ticks.Set(kInitiallyTicked);

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, {});
    const QCommandLineOption list(QStringLiteral("list"), {}, QStringLiteral("FILE"));
    const QCommandLineOption figures(QStringLiteral("figures"), {}, QStringLiteral("LIST"));
    const QCommandLineOption workbook(QStringLiteral("out"), {}, QStringLiteral("FILE"));
    const QCommandLineOption csv(QStringLiteral("csv"), {}, QStringLiteral("FILE"));
    const QCommandLineOption alerts(QStringLiteral("alerts"), {}, QStringLiteral("RULES"));
    const QCommandLineOption maxFailed(QStringLiteral("max-failed"), {}, QStringLiteral("PERCENT"));
    const QCommandLineOption pause(QStringLiteral("pause"), {}, QStringLiteral("MS"));
    QCommandLineParser parser;
    parser.addOptions(
        {help, version, quiet, list, figures, workbook, csv, alerts, maxFailed, pause});
    QStringList line{QStringLiteral("zarkel-batch")};
    for (const std::string& arg : args) line.append(QString::fromStdString(arg));
    parsed.error = ParseCommandLine(parser, line);
    if (!parsed.error.empty()) return parsed;
    if (parser.isSet(help) || parser.isSet(version)) {
        out.action =
            parser.isSet(help) ? BatchArguments::Action::kHelp : BatchArguments::Action::kVersion;
        parsed.ok = true;
        return parsed;
    }
    out.quiet = parser.isSet(quiet);
    for (const QCommandLineOption* option :
         {&list, &figures, &workbook, &csv, &alerts, &maxFailed, &pause}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
            parsed.error = "--" + option->names().first().toStdString() + " needs a value";
            return parsed;
        }
    }
    // A repeated option counts by its last value, as usual for command lines.
    out.listPath = parser.value(list).toStdString();
    out.workbookPath = parser.value(workbook).toStdString();
    out.csvPath = parser.value(csv).toStdString();
    out.alertsPath = parser.value(alerts).toStdString();
    if (parser.isSet(figures) &&
        !ReadFigures(parser.value(figures).toStdString(), out.ticks, parsed.error)) {
        return parsed;
    }
    if (parser.isSet(maxFailed)) {
        const std::string text = parser.value(maxFailed).toStdString();
        const std::optional<int> percent = ReadPercent(text);
        if (!percent) {
            parsed.error = "--max-failed takes a whole percent from 0 to 100, not '" + text + "'";
            return parsed;
        }
        out.maxFailedPercent = *percent;
    }
    if (parser.isSet(pause) && !ReadPause(parser.value(pause).toStdString(), out.pause)) {
        parsed.error = "--pause takes 0 to " + std::to_string(kLongestBatchPauseMs) +
                       " milliseconds, not '" + parser.value(pause).toStdString() + "'";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

std::string BatchUsage() {
    std::string figures;
    for (const FigureColumn& column : kFigureColumns) {
        const std::string_view kind = KindWord(column.figure);
        figures += "  " + std::string(kind) + std::string(10 - kind.size(), ' ') +
                   Gb18030ToUtf8(column.caption) + "\n";
    }
    return "Usage: zarkel-batch [--list FILE] [--figures LIST] [--out FILE.xlsx] [--csv FILE]\n"
           "                    [--alerts RULES] [--max-failed PERCENT] [--pause MS] [--quiet]\n"
           "Looks up figures for every host of a list, as the window's query run does, and\n"
           "writes the results.\n\n"
           "  --list FILE      the host list, one host per line, UTF-8 or code page 936 as\n"
           "                   url.txt is read; default: the program's url.txt\n"
           "  --figures LIST   comma-separated kind words or check box captions; default:\n"
           "                   baidupr\n"
           "  --out FILE       write the workbook, as the window's export does\n"
           "  --csv FILE       write UTF-8 CSV with a header row; without --out and --csv\n"
           "                   the CSV goes to standard output\n"
           "  --alerts RULES   after the run, evaluate the rules file against the history\n"
           "                   and send one message (ZARKEL_ALERT_WEBHOOK, "
           "ZARKEL_ALERT_SMTP_URL);\n"
           "                   without a channel the alerts go to standard error\n"
           "  --max-failed PERCENT\n"
           "                   exit with status 3 when more than PERCENT % of the looked-up\n"
           "                   cells came back empty or as \xC3\x97; default: 10\n"
           "  --pause MS       wait MS milliseconds after each host (0 to 60000; default 50,\n"
           "                   the window's pause); 0 leaves the pace to the service\n"
           "  --quiet, -q      print no progress, only errors and, past --max-failed, the\n"
           "                   failed cells\n"
           "  --help, -h       print this text\n"
           "  --version        print the version\n\n"
           "Figures:\n" +
           figures +
           "\nAt the end, the cells that came back empty or as \xC3\x97 are counted on standard "
           "error\n"
           "by figure and by the reason the service gave.\n"
           "\nExit status: 0 the run completed, 1 usage or file error (nothing written),\n"
           "2 stopped by SIGINT or SIGTERM (what was found is written; a second SIGINT quits\n"
           "at once), 3 the run completed but more than --max-failed of its cells failed\n"
           "(the results are written).\n";
}
