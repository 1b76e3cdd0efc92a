// Reads a PNG file back for the drawing back-end tests, with the platform's own decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iplug::igraphics {

struct PngImage {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // 0xAARRGGBB, premultiplied, top row first
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

bool ReadPNG(const std::string& path, PngImage& image);

}  // namespace iplug::igraphics
