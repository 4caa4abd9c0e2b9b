#pragma once

#include <QStringList>
#include <string>

// What zarkel's command line asks before any window is made: --help and --version are answered
// on standard output and end the program. Every other argument is Qt's (-platform, -style ...)
// and left to the application object, which ignores what it does not know, as before.
enum class ProgramRequest { kRun, kHelp, kVersion };

// `arguments` with the program's name first.
ProgramRequest ReadProgramRequest(const QStringList& arguments);

// The --help text, UTF-8.
std::string ProgramUsage();
