// printableText: what a peer sent, made safe for a terminal, with every
// printable character kept and no escape left that could be forged.
#include <gtest/gtest.h>

#include <string>

#include "tuio/PrintableText.h"

using TUIO::printableText;

TEST(PrintableText, ControlsAndBrokenUtf8AreEscapedAndTheRestKept) {
    struct Case {
        std::string text, printed;
    };
    const Case cases[] = {
        {"", ""},
        {"tracker@192.168.1.20", "tracker@192.168.1.20"},
        {"Tisch \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\x90", "Tisch \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\x90"},
        // A clear screen, a colour and a forged line.
        {"\x1b[2J\x1b[1;31mpwned\x1b[0m", "\\x1b[2J\\x1b[1;31mpwned\\x1b[0m"},
        {"name\r\nmarovin-merge: forged", "name\\x0d\\x0amarovin-merge: forged"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        {"\t", "\\x09"},
        // C1 controls, as UTF-8 (CSI is U+009B) and as a lone byte.
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        {"\x9b" "2J", "\\x9b2J"},
        {"\xc2\xa0", "\xc2\xa0"},  // no-break space, the first character after them
        // Not UTF-8: a stray byte, a cut sequence, overlong forms, a surrogate, beyond U+10FFFF.
        {"\xff", "\\xff"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xe2\x82z", "\\xe2\\x82z"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // A backslash is doubled, so that a name cannot pass for an escape.
        {"\\x1b", "\\\\x1b"},
    };
    for (const Case& c : cases) EXPECT_EQ(printableText(c.text), c.printed) << c.printed;
}
