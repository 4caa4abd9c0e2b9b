#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/command_line.h"

// main()'s argv is the ANSI code page's copy of the command line, with '?' for every character
// that code page lacks; the wide command line has each argument as typed.
QStringList CommandLineArguments(int /*argc*/, const char* const* /*argv*/) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    for (int i = 0; wide && i < count; ++i) arguments.append(QString::fromWCharArray(wide[i]));
    LocalFree(wide);
    return arguments;
}
