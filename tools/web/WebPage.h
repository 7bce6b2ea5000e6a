#ifndef MAROVIN_TOOLS_WEB_WEBPAGE_H
#define MAROVIN_TOOLS_WEB_WEBPAGE_H

#include <string>

// The page that marovin-web serves at "/": HTML, CSS and script in one
// document, compiled into the program, with nothing loaded from elsewhere.
// It draws the table from /events and reconnects by itself.
const std::string& webPage();

#endif
