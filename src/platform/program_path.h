#pragma once

#include <string>

// The running program's own file; empty when it cannot be told.
std::string RunningProgramPath();

// The folder the running program's file lies in; the current folder when it cannot be told.
std::string RunningProgramDirectory();

// Where the system keeps the libraries any program may load: the Windows system directory as
// Windows reports it, /usr/lib elsewhere.
std::string SystemLibraryDirectory();
