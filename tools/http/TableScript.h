#ifndef MAROVIN_TOOLS_HTTP_TABLESCRIPT_H
#define MAROVIN_TOOLS_HTTP_TABLESCRIPT_H

#include <string>

// The script that pages share to keep and draw a table from the messages of
// a table stream ("state" and "frame", each event a line of marovin-log
// --json). It defines, as globals of the page:
//   entities, trails, sources       what is tracked, by keyOf(event)
//   shownSource                     the only source drawTable draws (null: all)
//   keyOf(e), g(v), eventLine(e)    an entity's key, %g, the viewer's event line
//   applyEvent(e), applyState(m)    an event or a whole state taken in
//   fitCanvas(canvas, box, aspect)  the canvas as large as the box allows
//   drawTable(context, w, h)        blobs, then cursors with trails, then objects
//   applyFrame(m), showCounts(), showLog(), pauseWith(button)
//                                   a frame taken in, and the side of the page:
//                                   the elements "counts", "rate" and "log"
//   keepConnected(path, ...)        a stream that reconnects, said in "status"
// Bare script text, for inside a <script> element.
const std::string& tableScript();

// A page's start up to the opening of its <style> element, where
// tableStyle() goes first.
std::string tablePageHead(const std::string& title);

// The style that goes with it: the surface (#surface holding the canvas
// #table) beside a side pane (#side) with its headings, the status line
// (#status, class "down" while there is no connection) and the event log
// (#log), for inside a <style> element.
const std::string& tableStyle();

#endif
