#ifndef MAROVIN_TESTS_SUPPORT_SERVINGLINE_H
#define MAROVIN_TESTS_SUPPORT_SERVINGLINE_H

#include <chrono>
#include <regex>
#include <string>

#include "support/ChildProcess.h"

// Reads a program's standard output until a line matches serving, whose
// first group is the port it listens on, and returns that port. Throws
// std::runtime_error with what the program said on standard error when it
// ended first or the timeout passed.
int waitForServingLine(ChildProcess& program, const std::regex& serving, const std::string& name,
                       std::chrono::milliseconds timeout);

#endif
