/*
 * Parses an xwd screen dump kept whole in memory and looks up single pixels in it. The constructor
 * reads the header words, rejects layouts that rgb() cannot decode and works out where the pixels
 * start. rgb() then finds a pixel's bytes by row and column, joins them in the dump's byte order
 * and scales the masked parts to 8 bits.
 */
#include "support/XwdImage.h"

#include <stdexcept>

namespace {

// Header fields, as 32-bit words in this order.
enum Field {
    // The enumerators number the words from 0, so a field lies at four times its value. FieldCount
    // covers the full 25-word header, 100 bytes, including five words after ColourCount that have
    // no name here.
    HeaderSize, FileVersion, PixmapFormat, PixmapDepth, PixmapWidth, PixmapHeight, XOffset, ByteOrder,
    BitmapUnit, BitmapBitOrder, BitmapPad, BitsPerPixel, BytesPerLine, VisualClass, RedMask, GreenMask,
    BlueMask, BitsPerRgb, ColormapEntries, ColourCount, FieldCount = 25
};

const uint32_t zPixmap = 2;
const uint32_t trueColour = 4, directColour = 5;
const size_t colourEntrySize = 12;

uint32_t bigEndianWord(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // The cast stops bytes from 0x80 up being sign-extended and overwriting the higher bits.
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The mask's bits of the pixel, scaled to 0..255.
uint32_t component(uint32_t pixel, uint32_t mask) {
    // An empty mask would leave the loop below without a set bit to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while ((mask >> shift & 1) == 0) ++shift;
    // For mask 0xF800 the shift is 11 and the maximum 31, so pixel 0x8000 gives 16 * 255 / 31 =
    // 131.
    uint32_t maximum = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / maximum;
}

}  // namespace

XwdImage::XwdImage(std::string bytes) : data(std::move(bytes)) {
    if (data.size() < FieldCount * 4) throw std::runtime_error("xwd dump shorter than its header");
    auto field = [&](Field f) { return bigEndianWord(data, f * 4); };
    if (field(FileVersion) != 7) throw std::runtime_error("not an xwd dump of version 7");
    if (field(PixmapFormat) != zPixmap) throw std::runtime_error("xwd dump not in Z pixmap format");
    uint32_t visual = field(VisualClass);
    if (visual != trueColour && visual != directColour) throw std::runtime_error("xwd dump not true colour");
    uint32_t bits = field(BitsPerPixel);
    if (bits != 16 && bits != 24 && bits != 32) throw std::runtime_error("unsupported xwd pixel size");

    imageWidth = static_cast<int>(field(PixmapWidth));
    imageHeight = static_cast<int>(field(PixmapHeight));
    bytesPerPixel = static_cast<int>(bits / 8);
    bytesPerLine = field(BytesPerLine);
    mostSignificantFirst = field(ByteOrder) == 1;
    masks[0] = field(RedMask);
    masks[1] = field(GreenMask);
    masks[2] = field(BlueMask);
    // The header size includes the window name that follows the fixed words. A header of 160 bytes
    // with 256 colours puts the pixels at 160 + 256 * 12 = 3232.
    pixelOffset = field(HeaderSize) + size_t(field(ColourCount)) * colourEntrySize;
    // Rows may be padded, so a line can be longer than its pixels. rgb() relies on this check and
    // tests just the coordinates.
    if (bytesPerLine < size_t(imageWidth) * bytesPerPixel ||
        data.size() < pixelOffset + bytesPerLine * size_t(imageHeight))
        throw std::runtime_error("xwd dump shorter than its pixels");
}

uint32_t XwdImage::rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= imageWidth || y >= imageHeight) throw std::out_of_range("pixel outside the dump");
    size_t at = pixelOffset + size_t(y) * bytesPerLine + size_t(x) * bytesPerPixel;
    uint32_t pixel = 0;
    for (int i = 0; i < bytesPerPixel; ++i) {
        uint32_t byte = static_cast<unsigned char>(data[at + i]);
        // Bytes 11 22 33 00 (hex) become 0x11223300 with the most significant first, and
        // 0x00332211 otherwise.
        pixel |= mostSignificantFirst ? byte << (8 * (bytesPerPixel - 1 - i)) : byte << (8 * i);
    }
    return component(pixel, masks[0]) << 16 | component(pixel, masks[1]) << 8 | component(pixel, masks[2]);
}
