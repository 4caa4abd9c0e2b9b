/*
 * Turns Qt's parse result into a one-line error, empty when the line is good.
 */
#include "platform/command_line.h"

std::string ParseCommandLine(QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& name = unknown.first();
            // One letter means a short option: "v" gives '-v', "verbose" gives '--verbose'.
            return "unknown option '" + std::string(name.size() == 1 ? "-" : "--") +
                   name.toStdString() + "'";
        }
        std::string error = parser.errorText().toStdString();
        // Qt's error text ends in a full stop, which is dropped so that every returned error reads
        // alike.
        if (error.ends_with('.')) error.pop_back();
        return error;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return "unexpected argument '" + parser.positionalArguments().first().toStdString() + "'";
    }
    return {};
}
