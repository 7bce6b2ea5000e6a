#ifndef TUIO_PRINTABLETEXT_H
#define TUIO_PRINTABLETEXT_H

#include <string>

namespace TUIO {

// Text that came from the network (a source name, an OSC address, a parser's
// complaint about it), made safe to print in a line for a terminal or a log:
// control characters (C0, DEL and C1) and bytes that are not UTF-8 become
// \xNN, and a backslash becomes \\, so that no escape can be forged either.
// Printable UTF-8 stays as it is.
std::string printableText(const std::string& text);

}  // namespace TUIO

#endif
