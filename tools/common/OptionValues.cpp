/*
 * Reads option values strictly. The number readers share one pattern: refuse an empty text or a
 * leading blank, convert, then require that the conversion used the whole text and that the result
 * is in range. Each failure ends in an OptionError.
 */
#include "tools/common/OptionValues.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/common/OptionParser.h"

namespace {

// strtol and strtod accept leading blanks; a value must not have them.
bool startsLikeANumber(const std::string& text) {
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
}

template <class Number>
[[noreturn]] void rejectValue(const std::string& option, const std::string& text, const char* what, Number min,
                              Number max) {
    // Streamed in the default format, so a limit of 0.5 prints as "0.5" and 1000000.0 as "1e+06".
    std::ostringstream message;
    message << option << " wants " << what << " from " << min << " to " << max << ", not '" << text << "'";
    throw OptionError(message.str());
}

}  // namespace

int wholeNumberValue(const std::string& option, const std::string& text, int min, int max) {
    const char* what = "a whole number";
    if (!startsLikeANumber(text)) rejectValue(option, text, what, min, max);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long number = std::strtol(text.c_str(), &end, 10);
    // The end pointer stops at the first unused character: at "x" in "80x", at the start in "abc".
    // The range is checked as long, so the cast to int below loses nothing.
    if (*end != '\0' || errno == ERANGE || number < min || number > max) rejectValue(option, text, what, min, max);
    return static_cast<int>(number);
}

int portValue(const std::string& option, const std::string& text, int lowest) {
    return wholeNumberValue(option, text, lowest, 65535);
}

double secondsValue(const std::string& option, const std::string& text, double min, double max) {
    const char* what = "seconds";
    if (!startsLikeANumber(text)) rejectValue(option, text, what, min, max);
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // The comparisons are false for NaN, so it is rejected too.
    if (*end != '\0' || !(number >= min && number <= max)) rejectValue(option, text, what, min, max);
    return number;
}

TUIO::TuioVersion versionValue(const std::string& option, const std::string& text) {
    if (text == "1") return TUIO::TuioVersion::v1;
    if (text == "2") return TUIO::TuioVersion::v2;
    // The text is compared, not converted, so "01" and "2.0" are refused too.
    throw OptionError(option + " wants 1 (TUIO 1.1) or 2 (TUIO 2.0), not '" + text + "'");
}

double numberValue(const std::string& option, const std::string& text, double min, double max) {
    const char* what = "a number";
    if (!startsLikeANumber(text)) rejectValue(option, text, what, min, max);
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // Written as a negated "in range" so that NaN, which strtod accepts as text, fails. A number
    // too large becomes infinity and fails against a finite max.
    if (*end != '\0' || !(number >= min && number <= max)) rejectValue(option, text, what, min, max);
    return number;
}
