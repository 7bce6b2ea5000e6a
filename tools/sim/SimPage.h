#ifndef MAROVIN_TOOLS_SIM_SIMPAGE_H
#define MAROVIN_TOOLS_SIM_SIMPAGE_H

#include <string>

// The page that marovin-sim serves at "/": HTML, CSS and script in one
// document, compiled into the program, with nothing loaded from elsewhere.
// It draws what goes out from /commands, sends the user's pointer, touch,
// wheel and key input there as commands, and reconnects by itself.
const std::string& simPage();

#endif
