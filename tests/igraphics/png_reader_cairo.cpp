/*
 * Decodes a PNG through Cairo into the tightly packed pixel vector of PngImage. Cairo's native
 * 32-bit pixels already are premultiplied 0xAARRGGBB words, so rows are copied as they are.
 */
#include <cairo.h>

#include <cstring>

#include "tests/igraphics/png_reader.h"

namespace iplug::igraphics {

bool ReadPNG(const std::string& path, PngImage& image) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Opaque files come as RGB24, whose top byte means nothing.
    const cairo_format_t format = cairo_image_surface_get_format(png);
    // On a failed load Cairo returns an error surface, not null, so the status decides and the
    // surface is destroyed either way.
    const bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS &&
                    (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24);
    if (ok) {
        image.width = cairo_image_surface_get_width(png);
        image.height = cairo_image_surface_get_height(png);
        const int stride = cairo_image_surface_get_stride(png);
        const unsigned char* data = cairo_image_surface_get_data(png);
        image.argb.resize(static_cast<size_t>(image.width) * image.height);
        // Row by row, because the stride may exceed width * 4.
        for (int y = 0; y < image.height; ++y)
            std::memcpy(&image.argb[static_cast<size_t>(y) * image.width], data + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(image.width) * 4);
        if (format == CAIRO_FORMAT_RGB24)
            for (uint32_t& p : image.argb) p |= 0xff000000u;
    }
    cairo_surface_destroy(png);
    return ok;
}

}  // namespace iplug::igraphics
