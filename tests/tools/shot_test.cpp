// orvel shot: the editor after the loop has played, as a PNG a person can open.
#include <cairo.h>
#include <gtest/gtest.h>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

TEST_F(ToolTest, ShotWritesTheEditorAtItsWindowSize) {
    const struct {
        std::vector<std::string> options;
        // Pixels of the PNG. The default window is 560 x 588, and --scale multiplies both sides:
        // 560 * 1.5 = 840 and 588 * 1.5 = 882; at 0.75 they become 420 and 441.
        int w, h;
    } cases[] = {
        {{}, 560, 588},
        {{"--extended", "--size", "600x900", "--set", "Type=VCA", "--set", "ratio=8:1"}, 600, 900},
        {{"--scale", "1.5"}, 840, 882},
        {{"--scale", "0.75"}, 420, 441},
    };
    for (const auto& c : cases) {
        const fs::path png = Path("shot.png");
        std::vector<std::string> args = {"shot", png.string(), "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
        // cairo reports a missing or broken PNG through the status of the surface it returns, not
        // through a null pointer. The test stops here on failure, because the pixel read below
        // needs real image data.
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(s), c.w);
        EXPECT_EQ(cairo_image_surface_get_height(s), c.h);
        // The window colour (0.114, 0.114, 0.11) in the corner.
        cairo_surface_flush(s);
        // cairo stores a pixel as one 32-bit word in native byte order with red, green and blue in
        // the low 24 bits; the mask drops the top byte. 0.114 * 255 is about 29, or 0x1D, and 0.11
        // * 255 about 28, or 0x1C.
        const uint32_t corner = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
        EXPECT_EQ(corner & 0xFFFFFF, 0x1D1D1Cu) << std::hex << corner;
        cairo_surface_destroy(s);
    }
}

// Exit code 2 stands for a command line that cannot be understood, 3 for a valid one whose file
// cannot be written. The last row names a folder that does not exist, and shot does not create it.
TEST_F(ToolTest, ShotRefusesBadInput) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"shot"}, 2, "needs OUT.png"},
        {{"shot", Path("a.png").string(), "--set", "Loudness=3"}, 2, "unknown parameter"},
        {{"shot", Path("a.png").string(), "--set", "Ratio=7:1"}, 2, "unreadable value"},
        {{"shot", Path("a.png").string(), "--size", "12x"}, 2, "--size takes"},
        {{"shot", Path("a.png").string(), "--scale", "5"}, 2, "--scale"},
        {{"shot", Path("missing/a.png").string()}, 3, "cannot write"},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // One check after the loop covers all the rows that name a.png, since none of them may leave
    // the file behind.
    EXPECT_FALSE(fs::exists(Path("a.png")));
}

// shot and plot curve read a time typed for a synced Attack or Release, or a note value for an ms
// time, as render does: Time Mode switches, with a note, and the picture is the plain spelling's.
TEST_F(ToolTest, PicturesTakeTypedTimesAsRenderDoes) {
    const struct {
        std::vector<std::string> command, typed, plain;
        std::string note;
    } cases[] = {
        {{"shot"},
         {"attack=10ms"},
         {"time mode=ms", "attack ms=10"},
         "attack=10ms is a time: Time Mode set to ms and Attack ms (fallback) to 10 ms"},
        {{"shot"},
         {"time mode=ms", "release ms=1/4"},
         {"time mode=sync", "release=1/4"},
         "release ms=1/4 is a note value: Time Mode set to Sync and Release to 1/4"},
        {{"plot", "curve"}, {"release=0.2s"}, {"time mode=ms", "release ms=200"}, "Release ms (fallback) to 200 ms"},
    };
    // The picture with no settings at all, kept for comparison with the shot cases below.
    ASSERT_EQ(Run({"shot", Path("default.png")}).code, 0);
    for (const auto& c : cases) {
        // Builds the command line in a fixed order: the command words, the output, -y, then one
        // --set per setting. Both spellings go through it, so they differ only in their settings
        // and file name.
        auto run = [&](const std::vector<std::string>& sets, const std::string& name) {
            std::vector<std::string> args = c.command;
            args.insert(args.end(), {Path(name).string(), "-y"});
            for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
            return Run(args);
        };
        const RunResult typed = run(c.typed, "typed.png");
        EXPECT_EQ(typed.code, 0) << typed.err;
        EXPECT_NE(typed.err.find(c.note), std::string::npos) << typed.err;
        EXPECT_EQ(run(c.plain, "plain.png").code, 0);
        EXPECT_EQ(ReadText(Path("typed.png")), ReadText(Path("plain.png"))) << c.typed[0];
        // Equal pictures alone would also result if both spellings were ignored, so the typed one
        // must differ from the default as well. A plotted curve is left out because default.png
        // shows the editor.
        if (c.command[0] == "shot") {
            EXPECT_NE(ReadText(Path("typed.png")), ReadText(Path("default.png")));
        }
    }
}

}  // namespace
}  // namespace orvel::test
