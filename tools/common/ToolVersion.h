#ifndef MAROVIN_TOOLS_COMMON_TOOLVERSION_H
#define MAROVIN_TOOLS_COMMON_TOOLVERSION_H

#include <string>

// What --version prints: the program's name and the project's version, the
// form that man page generators read.
inline std::string versionLine(const std::string& program) { return program + " " + MAROVIN_VERSION + "\n"; }

#endif
