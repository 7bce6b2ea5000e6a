/*
 * Turns measured numbers into text and prints them as rows of a Markdown table on standard output.
 */
#include "FigureRow.h"

#include <iomanip>
#include <iostream>
#include <sstream>

void printFigureRow(const std::string& figure, const std::string& result, const std::string& aim,
                    const std::string& method) {
    std::cout << "| " << figure << " | " << result << " | " << aim << " | " << method << " |" << std::endl;
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string withThousands(int64_t value) {
    std::string digits = std::to_string(value);
    std::size_t sign = value < 0 ? 1 : 0;
    // Works from the right so that earlier insertions do not shift later ones, and stops short of
    // the sign: "-123456" gets a space at 4, ends at 1 and becomes "-123 456".
    for (int i = static_cast<int>(digits.size()) - 3; i > static_cast<int>(sign); i -= 3)
        digits.insert(static_cast<std::size_t>(i), " ");
    return digits;
}
