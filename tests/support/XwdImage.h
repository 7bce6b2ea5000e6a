#ifndef MAROVIN_TESTS_SUPPORT_XWDIMAGE_H
#define MAROVIN_TESTS_SUPPORT_XWDIMAGE_H

#include <cstdint>
#include <string>

// A screen dump in the X window dump format (what xwd writes) of a true- or
// direct-colour visual: a big-endian header, the window name, a colour map
// and the pixels as Z pixmap rows in the server's byte order.
class XwdImage {
public:
    // Throws std::runtime_error for a truncated or unsupported dump.
    explicit XwdImage(std::string bytes);

    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    // The pixel as 0xRRGGBB; throws std::out_of_range outside the image.
    uint32_t rgb(int x, int y) const;

private:
    std::string data;
    int imageWidth = 0, imageHeight = 0;
    size_t pixelOffset = 0, bytesPerLine = 0;
    int bytesPerPixel = 0;
    bool mostSignificantFirst = false;
    uint32_t masks[3] = {};
};

#endif
