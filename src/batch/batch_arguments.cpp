/*
 * Turns zarkel-batch's arguments, given without the program name, into a BatchArguments, or into a
 * one-line error for the first problem found. ParseBatchArguments registers every option with a
 * QCommandLineParser and lets ParseCommandLine report unknown or malformed options. It then
 * returns early for help or version and refuses any option given an empty value. Figures, percent,
 * pause and dates are read by the digit-only helpers of the anonymous namespace. Last it picks one
 * action (a run, --history-out or --history-in) and refuses options that belong to another one.
 * BatchUsage lists the figures from the same kFigureColumns table that NamedFigure searches.
 */
#include "batch/batch_arguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/command_line.h"
#include "platform/encoding.h"
#include "results/figure_columns.h"

namespace {

// The figure named by its kind word or its check box's caption.
std::optional<Figure> NamedFigure(std::string_view name) {
    // A linear search in table order, so a name that matches two columns yields the earlier one.
    // Comparison is exact, without trimming or case folding, so " ip" or "IP" is unknown.
    for (const FigureColumn& column : kFigureColumns) {
        if (name == KindWord(column.figure) || name == Gb18030ToUtf8(column.caption)) {
            return column.figure;
        }
    }
    return std::nullopt;
}

// Replaces the ticks rather than adding to the default tick. Empty items are skipped, so
// "ip,,title" and "ip," are accepted, while "," alone names nothing and fails. A repeated name
// just sets the same tick again. On an unknown name the ticks read so far stay set, but the caller
// returns the error anyway.
bool ReadFigures(std::string_view list, FigureSet& ticks, std::string& error) {
    ticks = {};
    bool any = false;
    while (true) {
        // With no comma left, find gives npos and substr(0, npos) takes the rest of the list as
        // the last name.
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
        // Here comma is inside the list, so comma + 1 never passes its end; a trailing comma
        // leaves an empty list, which the next round skips and then ends on npos.
        list.remove_prefix(comma + 1);
    }
    if (!any) error = "--figures names no figure";
    return any;
}

// "YYYY-MM-DD" as UTC seconds at the start of that day; nullopt for anything else.
std::optional<std::int64_t> ReadDay(std::string_view text) {
    // Only the length and the two dash positions are checked here; each other character must be a
    // digit below, so "2026-3-09" is refused by its length.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {};
    // Offset and length of the year, month and day digits; four digits at most, so parts cannot
    // overflow.
    const std::pair<std::size_t, std::size_t> spans[] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < spans[i].second; ++k) {
            const char c = text[spans[i].first + k];
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    // Month 00, day 00 or "2026-02-30" still build a year_month_day, which ok() then rejects.
    const std::chrono::year_month_day day{std::chrono::year{parts[0]},
                                          std::chrono::month{static_cast<unsigned>(parts[1])},
                                          std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (!day.ok()) return std::nullopt;
    // sys_days counts days from 1970-01-01, so "1970-01-02" gives 86400; days before 1970 give
    // negative seconds.
    return std::chrono::sys_seconds{std::chrono::sys_days{day}}.time_since_epoch().count();
}

// A whole percent, 0 to 100.
std::optional<int> ReadPercent(std::string_view text) {
    // Three characters at most keeps value under 1000 and away from overflow; "007" reads as 7,
    // and "101" is refused below.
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
    // Six digits bound the value to 999999 before the comparison with kLongestBatchPauseMs, so
    // "000050" passes as 50 while "60001" is refused.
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
    // The default tick; a valid --figures replaces it wholesale in ReadFigures.
    out.ticks.Set(kInitiallyTicked);

    // The descriptions stay empty because the help text comes from BatchUsage, not from the
    // parser.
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
    const QCommandLineOption historyOut(QStringLiteral("history-out"), {}, QStringLiteral("FILE"));
    const QCommandLineOption historyHosts(QStringLiteral("history-hosts"), {},
                                          QStringLiteral("FILE"));
    const QCommandLineOption historyFrom(QStringLiteral("history-from"), {},
                                         QStringLiteral("DATE"));
    const QCommandLineOption historyTo(QStringLiteral("history-to"), {}, QStringLiteral("DATE"));
    const QCommandLineOption historyIn(QStringLiteral("history-in"), {}, QStringLiteral("FILE"));
    QCommandLineParser parser;
    parser.addOptions({help, version, quiet, list, figures, workbook, csv, alerts, maxFailed, pause,
                       historyOut, historyHosts, historyFrom, historyTo, historyIn});
    // QCommandLineParser treats the first entry as the program name, which args lacks, so one is
    // put in front.
    QStringList line{QStringLiteral("zarkel-batch")};
    for (const std::string& arg : args) line.append(QString::fromStdString(arg));
    // An empty string means the parse succeeded; otherwise it is returned as it is, with ok still
    // false.
    parsed.error = ParseCommandLine(parser, line);
    if (!parsed.error.empty()) return parsed;
    // Help wins when both are given, and every other option is ignored, even a bad value such as
    // "--pause abc", because nothing else has been checked yet.
    if (parser.isSet(help) || parser.isSet(version)) {
        out.action =
            parser.isSet(help) ? BatchArguments::Action::kHelp : BatchArguments::Action::kVersion;
        parsed.ok = true;
        return parsed;
    }
    out.quiet = parser.isSet(quiet);
    for (const QCommandLineOption* option :
         {&list, &figures, &workbook, &csv, &alerts, &maxFailed, &pause, &historyOut, &historyHosts,
          &historyFrom, &historyTo, &historyIn}) {
        // This catches an empty value such as "--list=". The message names the option by its first
        // name, which is its only one for all twelve.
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
    // The checks run in a fixed order, so with a bad --figures and a bad --max-failed only the
    // figures error is reported.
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
    // These three options only go with --history-out. --quiet is in neither group, so it is
    // allowed with every action.
    const bool historyOptions =
        parser.isSet(historyHosts) || parser.isSet(historyFrom) || parser.isSet(historyTo);
    const bool runOptions = parser.isSet(list) || parser.isSet(figures) || parser.isSet(workbook) ||
                            parser.isSet(csv) || parser.isSet(maxFailed) || parser.isSet(alerts) ||
                            parser.isSet(pause);
    // --history-in must stand alone, apart from --quiet.
    if (parser.isSet(historyIn)) {
        if (runOptions || historyOptions || parser.isSet(historyOut)) {
            parsed.error = "--history-in merges a history table; it takes no other options";
            return parsed;
        }
        out.action = BatchArguments::Action::kHistoryIn;
        out.historyInPath = parser.value(historyIn).toStdString();
    } else if (parser.isSet(historyOut)) {
        if (runOptions) {
            parsed.error = "--history-out writes the history; it takes no run options";
            return parsed;
        }
        out.action = BatchArguments::Action::kHistoryOut;
        out.historyOutPath = parser.value(historyOut).toStdString();
        out.historyHostsPath = parser.value(historyHosts).toStdString();
        // The bool marks the end of the range, which is widened to the last second of its day
        // below.
        for (const auto& [option, target, end] : {std::tuple{&historyFrom, &out.historyFrom, false},
                                                  std::tuple{&historyTo, &out.historyTo, true}}) {
            if (!parser.isSet(*option)) continue;
            const std::string text = parser.value(*option).toStdString();
            const auto day = ReadDay(text);
            if (!day) {
                parsed.error = "--" + option->names().first().toStdString() + " '" + text +
                               "' is not a date like 2026-03-09";
                return parsed;
            }
            // The end date takes in its whole day.
            *target = end ? *day + 86399 : *day;
        }
        // Equal dates pass, since the end was widened. An unset bound keeps 0 or the int64 maximum
        // from BatchArguments.
        if (out.historyFrom > out.historyTo) {
            parsed.error = "--history-from is after --history-to";
            return parsed;
        }
    } else if (historyOptions) {
        parsed.error = "--history-hosts, --history-from and --history-to go with --history-out";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

// The figures listed here come from the same kind words and converted captions that NamedFigure
// accepts.
std::string BatchUsage() {
    std::string figures;
    for (const FigureColumn& column : kFigureColumns) {
        // Each kind word is padded with blanks to ten characters, so that the captions line up in
        // a column.
        const std::string_view kind = KindWord(column.figure);
        figures += "  " + std::string(kind) + std::string(10 - kind.size(), ' ') +
                   Gb18030ToUtf8(column.caption) + "\n";
    }
    return "Usage: zarkel-batch [--list FILE] [--figures LIST] [--out FILE.xlsx] [--csv FILE]\n"
           "                    [--alerts RULES] [--max-failed PERCENT] [--pause MS] [--quiet]\n"
           "       zarkel-batch --history-out FILE [--history-hosts FILE] [--history-from DATE]\n"
           "                    [--history-to DATE]\n"
           "       zarkel-batch --history-in FILE\n"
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
           "  --history-out FILE  write the history instead of running: one stored value a\n"
           "                   row (host, figure, value, first_seen, last_seen, source), as a\n"
           "                   workbook when FILE ends in .xlsx, else as UTF-8 CSV\n"
           "  --history-hosts FILE  only the hosts of this list\n"
           "  --history-from DATE, --history-to DATE  only values held on or after, on or\n"
           "                   before that day (YYYY-MM-DD, UTC)\n"
           "  --history-in FILE  merge a history table (CSV or workbook as --history-out\n"
           "                   writes it) or an exported result workbook (one run dated by\n"
           "                   the file's time) into the history: a value already there\n"
           "                   changes nothing, so the same file twice adds nothing; a file\n"
           "                   out of form is refused whole with its line, row or part\n"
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
