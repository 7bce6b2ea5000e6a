#ifndef MAROVIN_TESTS_WINDOW_REFERENCETEXT_H
#define MAROVIN_TESTS_WINDOW_REFERENCETEXT_H

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ExpectedPicture.h"
#include "support/ViewerProgram.h"

// Where GLUT's Helvetica 12 puts the ink of the texts, drawn by
// text_reference on the display: each text "left X Y TEXT" or "centre X Y
// TEXT", as that program reads them.
inline ExpectedPicture::Ink referenceText(const std::string& display, const std::vector<std::string>& texts) {
    std::vector<std::string> argv{MAROVIN_TEXT_REFERENCE};
    argv.insert(argv.end(), texts.begin(), texts.end());
    ChildProcess::Result drawn =
        ChildProcess::run(argv, viewerEnvironment({"DISPLAY=" + display}), std::chrono::seconds(60));
    if (drawn.status != 0) throw std::runtime_error("text_reference failed: " + drawn.err);
    std::istringstream rows(drawn.out);
    int width = 0, height = 0;
    rows >> width >> height;
    rows.get();
    ExpectedPicture::Ink ink;
    for (std::string row; std::getline(rows, row);) ink.push_back(row);
    if (width != ExpectedPicture::width || height != ExpectedPicture::height || ink.size() != std::size_t(height))
        throw std::runtime_error("text_reference wrote no whole picture");
    return ink;
}

#endif
