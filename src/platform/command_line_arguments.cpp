/*
 * Each argv entry is decoded from the locale's 8-bit encoding, in order.
 */
#include "platform/command_line.h"

QStringList CommandLineArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
