#pragma once

#include <string>

// The folder the running program's file lies in; the current folder when it cannot be told.
std::string RunningProgramDirectory();
