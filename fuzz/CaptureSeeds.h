#ifndef MAROVIN_FUZZ_CAPTURESEEDS_H
#define MAROVIN_FUZZ_CAPTURESEEDS_H

#include <string>

// Writes the capture fuzzer's seeds into the directory; 0, or 1 after a line
// on standard error saying what could not be written.
int writeCaptureSeeds(const std::string& dir);

#endif
