/*
 * Decodes a PNG through the Windows Imaging Component into premultiplied pixels. The file's
 * signature is checked first with a plain stream; then the path is widened, the first frame
 * decoded, converted to one fixed format and copied out.
 */
#include "framework/win32.h"
// windows.h must come first.
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <fstream>

#include "tests/igraphics/png_reader.h"

namespace iplug::igraphics {

using Microsoft::WRL::ComPtr;

bool ReadPNG(const std::string& path, PngImage& image) {
    // Our own check of the signature, so that WIC reading its own output proves a PNG.
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    if (!file.read(signature, 8) || std::string(signature, 8) != "\x89PNG\r\n\x1a\n") return false;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A length of -1 makes the count n include the terminating zero.
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    ComPtr<IWICImagingFactory> wic;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSource> converted;
    UINT w = 0, h = 0;
    // Each step uses the pointer the one before it filled, so the chain must stop at the first
    // failure; image is still untouched then.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))) ||
        FAILED(wic->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                              decoder.GetAddressOf())) ||
        FAILED(decoder->GetFrame(0, frame.GetAddressOf())) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), converted.GetAddressOf())) ||
        FAILED(converted->GetSize(&w, &h)))
        return false;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.argb.resize(static_cast<size_t>(w) * h);
    // The bytes B, G, R, A read as a little-endian word give 0xAARRGGBB. Rows are packed, so the
    // stride is w * 4.
    return SUCCEEDED(converted->CopyPixels(nullptr, w * 4, static_cast<UINT>(image.argb.size() * 4),
                                           reinterpret_cast<BYTE*>(image.argb.data())));
}

}  // namespace iplug::igraphics
