// No file is replaced that the command did not name as an output, and none
// silently: every clash is refused before any work, with nothing written.
#include <map>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

// Every file under `dir` (but the fixture's logs) with its bytes.
std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (name.rfind("logs", 0) == 0) continue;
        files[name] = e.is_symlink()        ? "-> " + fs::read_symlink(e.path()).string()
                      : e.is_regular_file() ? ReadText(e.path())
                                            : "(folder)";
    }
    return files;
}

TEST_F(ToolTest, ClashesAndExistingOutputsAreRefusedWithNothingWritten) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.2));
    WriteSound(Path("existing.wav"), Sine(-20, 220, 0.1));
    fs::create_directories(Path("a"));
    fs::create_directories(Path("b"));
    fs::create_directories(Path("sub"));
    fs::copy_file(Path("in.wav"), Path("a/drums.wav"));
    fs::copy_file(Path("in.wav"), Path("b/drums.wav"));
    fs::create_symlink(Path("in.wav"), Path("link.wav"));
    fs::create_hard_link(Path("in.wav"), Path("hard.wav"));
    std::ofstream(Path("s.state")) << std::string(180, '\0');
    std::ofstream(Path("existing.png")) << "a picture";
    const std::string in = Path("in.wav"), out = Path("out.wav");

    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        // A picture is never written under an audio name.
        {{in, out, "--plot", in}, 2, "cannot draw the plot " + in + " as \".wav\"; accepted: .png, .svg"},
        {{in, out, "--plot", out}, 2, "cannot draw the plot " + out},
        {{in, out, "--save-state", in},
         2,
         "the saved state " + in + " is the input " + in + "; name another file for the saved state"},
        {{in, out, "--save-state", out, "-y"},
         2,
         "the saved state " + out + " and the output " + out + " are the same file"},
        {{Path("a/drums.wav"), Path("b/drums.wav"), "-o", Path("out")},
         2,
         "inputs " + Path("a/drums.wav").string() + " and " + Path("b/drums.wav").string() + " would both render to " +
             Path("out/drums.wav").string()},
        {{in, Path("existing.wav")},
         2,
         "the output " + Path("existing.wav").string() + " exists; pass --overwrite (or -y) to replace it"},
        {{in, out, "--plot", Path("existing.png")}, 2, "the plot " + Path("existing.png").string() + " exists"},
        // The same file under other names: a link, "..", a hard link.
        {{in, Path("link.wav")}, 2, "is the input " + in + "; pass --overwrite"},
        {{in, out, "--save-state", (dir_ / "sub" / ".." / "in.wav").string()}, 2, "is the input " + in},
        {{in, out, "--save-state", Path("hard.wav"), "-y"}, 2, "is the input " + in},
        {{in, out, "--sidechain", Path("existing.wav"), "--save-state", Path("existing.wav"), "-y"},
         2,
         "is the sidechain " + Path("existing.wav").string()},
        {{in, out, "--load-state", Path("s.state"), "--save-state", Path("s.state"), "-y"}, 2, "is the state to load"},
        // Checked before the render, not after it.
        {{in, out, "--plot", "/nonexistent/x.png"}, 3, "cannot write /nonexistent/x.png: no folder /nonexistent"},
    };
    const auto before = Listing(dir_);
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, c.code) << c.args[2] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(Listing(dir_), before) << r.err;
    }
    // Named as an output and allowed: replaced, once complete.
    Render({in, Path("existing.wav")});
    EXPECT_NE(ReadText(Path("existing.wav")), before.at("existing.wav"));
}

}  // namespace
}  // namespace orvel::test
