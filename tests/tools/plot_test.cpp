// orvel plot curve, render --plot and shot: PNG or SVG pictures at the asked size, drawn
// with the lines they promise, and refused cleanly when they cannot be written.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

// Width, height and whether any pixel is close to `rgb` (a line's own colour,
// anti-aliased at its edges).
struct Picture {
    int width = 0, height = 0;
    bool hasColour = false;
};

// Compares blue, green and red in turn and ignores the top byte, alpha. Each channel may be off by
// 10 of 255: for a green of 0xC8 (200), 190 to 210 pass.
bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 10) return false;
    return true;
}

Picture Open(const fs::path& png, uint32_t rgb) {
    Picture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
    // The early return leaves a size of 0 x 0 and no colour, so the caller's checks fail as well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return p;
    // Cairo wants pending drawing flushed before the pixels are read directly.
    cairo_surface_flush(s);
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    // The stride is the length of a row in bytes and may be more than four times the width, so
    // rows are addressed in bytes first and only then read as 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // The break below leaves only the inner loop; the flag in this condition ends the outer one,
    // so the scan stops at the first match.
    for (int y = 0; y < p.height && !p.hasColour; ++y)
        for (int x = 0; x < p.width; ++x)
            if (Near(reinterpret_cast<const uint32_t*>(data + y * stride)[x], rgb)) {
                p.hasColour = true;
                break;
            }
    cairo_surface_destroy(s);
    return p;
}

// Written as 0xRRGGBB, the order Near and SvgColour both expect: the output line is red 90, green
// 200, blue 140.
constexpr uint32_t kOutputLine = 0x5AC88C, kReductionLine = 0xF0963C;

// Cases without a size option expect 900 x 520, and the others the size they ask for. The colour
// check guards against a picture of the right size with its line missing.
TEST_F(ToolTest, PlotsAreWrittenAtTheAskedSize) {
    WriteSound(Path("in.wav"), Bursts(2.0));
    const struct {
        std::vector<std::string> args;
        fs::path png;
        int w, h;
        uint32_t line;
    } cases[] = {
        {{"plot", "curve", Path("curve.png").string()}, Path("curve.png"), 900, 520, kOutputLine},
        {{"plot", "curve", Path("c2.png").string(), "--size", "640x400", "--preset", "Vocal", "--set", "ratio=inf"},
         Path("c2.png"),
         640,
         400,
         kOutputLine},
        {{"render", Path("in.wav").string(), Path("out.wav").string(), "-q", "--plot", Path("levels.png").string()},
         Path("levels.png"),
         900,
         520,
         kReductionLine},
        {{"render", Path("in.wav").string(), Path("out2.wav").string(), "-q", "--tempo", "96", "--plot",
          Path("bars.png").string(), "--plot-size", "1200x300"},
         Path("bars.png"),
         1200,
         300,
         kReductionLine},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        ASSERT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
        // Each case looks for the line its picture is about: the output curve in a curve plot, the
        // gain reduction in a render's plot.
        const Picture p = Open(c.png, c.line);
        EXPECT_EQ(p.width, c.w) << c.png;
        EXPECT_EQ(p.height, c.h) << c.png;
        EXPECT_TRUE(p.hasColour) << c.png << " lacks its line";
    }
}

// An SVG's colours as Cairo writes them: each channel a percentage with six decimals.
std::string SvgColour(uint32_t rgb) {
    char buf[64];
    // The doubled percent signs print one. 0x5AC88C becomes rgb(35.294118%,78.431373%,54.901961%),
    // since 90 * 100 / 255 is 35.294118; a different number of decimals would make the text search
    // miss.
    std::snprintf(buf, sizeof buf, "rgb(%f%%,%f%%,%f%%)", ((rgb >> 16) & 0xFF) * 100 / 255.0,
                  ((rgb >> 8) & 0xFF) * 100 / 255.0, (rgb & 0xFF) * 100 / 255.0);
    return buf;
}

// The upper-case .SVG in the first case shows that the extension is matched without regard to
// case.
TEST_F(ToolTest, SvgPicturesFollowTheExtension) {
    WriteSound(Path("in.wav"), Bursts(1.0));
    const struct {
        std::vector<std::string> args;
        fs::path svg;
        std::string size;  // the root element's size attributes
        std::string colour;
    } cases[] = {
        {{"plot", "curve", Path("curve.SVG").string(), "--size", "640x400"},
         Path("curve.SVG"),
         "width=\"640\" height=\"400\"",
         SvgColour(kOutputLine)},
        {{"render", Path("in.wav").string(), Path("out.wav").string(), "-q", "--plot", Path("levels.svg").string()},
         Path("levels.svg"),
         "width=\"900\" height=\"520\"",
         SvgColour(kReductionLine)},
        {{"shot", Path("editor.svg").string()}, Path("editor.svg"), "width=\"560\" height=\"588\"", ""},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string text = ReadText(c.svg);
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << c.svg;
        const std::size_t root = text.find("<svg ");
        ASSERT_NE(root, std::string::npos) << c.svg;
        // The search is limited to the root tag, from "<svg " up to its first ">", so the same
        // attributes on an inner element would not count.
        EXPECT_NE(text.substr(root, text.find('>', root) - root).find(c.size), std::string::npos) << c.svg;
        // "</svg>\n" is seven characters long; the length test comes first so that the subtraction
        // cannot wrap around on a short file.
        EXPECT_TRUE(text.size() > 7 && text.substr(text.size() - 7) == "</svg>\n") << c.svg << " is cut short";
        EXPECT_NE(text.find(c.colour), std::string::npos) << c.svg << " lacks " << c.colour;
        // The raw start of a PNG signature would mean that PNG bytes went out under an .svg name.
        EXPECT_EQ(text.find("\x89PNG"), std::string::npos) << c.svg;
    }
}

TEST_F(ToolTest, PlotsRefuseBadSizesAndPaths) {
    WriteSound(Path("in.wav"), Sine(-6, 440, 0.2));
    const std::string in = Path("in.wav").string(), out = Path("out.wav").string();
    // Exit code 2 goes with a request that is refused as asked, 3 with a path that cannot be
    // written, here in a directory that does not exist. The case that plots onto in.wav names an
    // existing file, yet expects the message about the extension, so that check has to come before
    // the one for overwriting.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"plot"}, 2, "draws: curve"},
        {{"plot", "knee", Path("a.png").string()}, 2, "draws: curve"},
        {{"plot", "curve"}, 2, "needs one OUT.png"},
        {{"plot", "curve", Path("a.png").string(), "--size", "50x50"}, 2, "--size takes"},
        {{"plot", "curve", Path("missing/a.png").string()}, 3, "cannot write"},
        {{"render", in, out, "--plot", Path("a.png").string(), "--plot-size", "wide"}, 2, "--plot-size takes"},
        {{"render", in, "-o", Path("").string(), "--plot", Path("a.png").string()}, 2, "--plot draws one file"},
        {{"render", in, out, "--plot", Path("missing/a.png").string()}, 3, "cannot write"},
        // Pictures are PNG or SVG, named so; an existing one is replaced only when asked.
        {{"plot", "curve", Path("a.jpg").string()}, 2, "as \".jpg\"; accepted: .png, .svg"},
        {{"shot", Path("a.jpg").string()},
         2,
         "cannot draw the editor " + Path("a.jpg").string() + " as \".jpg\"; accepted: .png, .svg"},
        {{"render", in, out, "--plot", Path("a.jpg").string()},
         2,
         "cannot draw the plot " + Path("a.jpg").string() + " as \".jpg\"; accepted: .png, .svg"},
        {{"plot", "curve", Path("a").string()}, 2, "as a file without an extension"},
        {{"plot", "curve", in}, 2, "as \".wav\""},
        {{"plot", "curve", Path("old.png").string()},
         2,
         "the picture " + Path("old.png").string() + " exists; pass --overwrite"},
        {{"shot", Path("old.png").string()}, 2, "exists; pass --overwrite"},
    };
    // Has to exist before the loop, or the two overwrite cases would simply draw their pictures.
    // Its text is no image, which lets the last check tell it from a new one.
    std::ofstream(Path("old.png")) << "kept";
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("a.png")));
    EXPECT_FALSE(fs::exists(Path("a.jpg")));
    // The renders with a bad plot request must leave no audio behind either, although their sound
    // output was valid on its own.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(ReadText(Path("old.png")), "kept");
}

}  // namespace
}  // namespace orvel::test
