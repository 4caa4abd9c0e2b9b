#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <string>

// Parses `arguments` (the program's name first) with the options added to `parser`. Empty when
// the line is good; else what is wrong, in one line. None of the programs takes plain
// arguments, so one is wrong.
std::string ParseCommandLine(QCommandLineParser& parser, const QStringList& arguments);

// argv as Qt takes it, in the locale's encoding. On Windows the process's own wide command line
// instead, which argv is a lossy copy of.
QStringList CommandLineArguments(int argc, const char* const* argv);
