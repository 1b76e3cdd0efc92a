// What a run leaves on disk when it is refused, killed or cannot write, and the
// names it may be given: long ones, relative module paths.
#include <sys/file.h>
#include <sys/time.h>

#include <csignal>
#include <thread>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

// Temporary files in `dir` of the tool's pattern.
std::vector<fs::path> Temporaries(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".orvel-") != std::string::npos) found.push_back(e.path());
    return found;
}

void MakeOld(const fs::path& p) {
    const timeval old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
    utimes(p.c_str(), old);
}

TEST_F(ToolTest, AKilledRunsTemporaryFileIsSweptByTheNextRun) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.5));
    fs::create_directory(Path("out"));
    // A render from a pipe that stays open, killed once its temporary file exists.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = {ORVEL_TOOL, "render", "-", Path("out/killed.wav"), "-q"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ORVEL_TOOL, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    const std::string wav = ReadText(Path("in.wav"));
    ASSERT_EQ(write(fds[1], wav.data(), 4096), 4096);
    for (int i = 0; i < 500 && Temporaries(Path("out")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[1]);
    const std::vector<fs::path> left = Temporaries(Path("out"));
    ASSERT_EQ(left.size(), 1u) << "SIGKILL cannot be caught, so its file stays";

    // Beside it: a file of the pattern a live run holds, and one of another pattern.
    std::ofstream(Path("out/.live.wav.orvel-Ab12Cd")) << "busy";
    std::ofstream(Path("out/.other.wav.orvel-tmp")) << "not ours";
    const int held = open(Path("out/.live.wav.orvel-Ab12Cd").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    for (const char* name : {".live.wav.orvel-Ab12Cd", ".other.wav.orvel-tmp"}) MakeOld(Path("out") / name);

    // A recent leftover is only named: it could be a run between its steps.
    const RunResult young = Render({Path("in.wav"), Path("out/a.wav")});
    EXPECT_NE(young.err.find(left[0].string() + " looks like a temporary file of a killed run but is recent"),
              std::string::npos)
        << young.err;
    EXPECT_TRUE(fs::exists(left[0]));

    MakeOld(left[0]);
    const RunResult next = Render({Path("in.wav"), Path("out/b.wav")});
    EXPECT_NE(next.err.find("removed " + left[0].string() + ", a temporary file of a killed run"), std::string::npos)
        << next.err;
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_TRUE(fs::exists(Path("out/.live.wav.orvel-Ab12Cd")));
    EXPECT_TRUE(fs::exists(Path("out/.other.wav.orvel-tmp")));
    EXPECT_EQ(next.err.find(".live.wav"), std::string::npos) << next.err;
    close(held);
}

TEST_F(ToolTest, NamesAsLongAsTheFolderAllows) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.2));
    // 254 bytes; and 255 with a two-byte letter where the temporary name must be cut.
    const std::string plain = std::string(250, 'n') + ".wav";
    const std::string multibyte = std::string(240, 'n') + "\xc3\xa9" + std::string(9, 'n') + ".wav";
    for (const std::string& out : {plain, multibyte}) {
        SCOPED_TRACE(out.size());
        Render({Path("in.wav"), Path(out)});
        EXPECT_TRUE(fs::is_regular_file(Path(out)));
        EXPECT_TRUE(Temporaries(dir_).empty());
    }
}

TEST_F(ToolTest, ARefusedBatchMakesNoFolder) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.2));
    fs::create_directory(Path("has"));
    WriteSound(Path("has/in.wav"), Sine(-12, 440, 0.2));
    const struct {
        std::vector<std::string> args;
        fs::path folder;
    } cases[] = {
        {{Path("in.wav"), Path("has/in.wav"), "-o", Path("new/deep")}, Path("new")},   // two inputs, one name
        {{Path("in.wav"), "-o", Path("new/deep"), "--set", "volume=3"}, Path("new")},  // refused by the plug-in
        {{Path("in.wav"), "-o", Path("has/sub"), "--save-state", Path("in.wav")}, Path("has/sub")},  // a clash
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(fs::exists(c.folder)) << r.err;
        EXPECT_EQ(r.err.find("made the folder"), std::string::npos) << r.err;
    }
    // An existing output refused: the folder it is in stays, nothing is added.
    fs::create_directory(Path("full"));
    WriteSound(Path("full/in.wav"), Sine(-12, 440, 0.2));
    EXPECT_EQ(Run({"render", Path("in.wav"), "-o", Path("full")}).code, 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("full")), {}), 1);
}

TEST_F(ToolTest, WriteErrorsSayWhy) {
    WriteSound(Path("in.wav"), Sine(-12, 440, 0.2));
    // /proc takes no new files; as root the folder check passes and the write itself fails.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"shot", "/proc/orvel.png", "--size", "200x200"},
          std::vector<std::string>{"plot", "curve", "/proc/orvel.svg"},
          std::vector<std::string>{"render", Path("in.wav"), Path("o.wav"), "--plot", "/proc/orvel.png"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 3) << r.err;
        const std::size_t at = r.err.find("/proc/orvel.");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string after = r.err.substr(at + std::string("/proc/orvel.png").size());
        EXPECT_TRUE(after.rfind(": ", 0) == 0 || after.rfind("\": ", 0) == 0) << "no reason: " << r.err;
        EXPECT_GT(after.size(), 4u) << r.err;
    }
}

TEST_F(ToolTest, RelativeModulePathsLoad) {
    const fs::path bundle = ORVEL_BUNDLE;
    fs::copy(bundle, Path("OrvelComp.vst3"), fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(bundle))
        if (entry.path().extension() == ".so") fs::copy_file(entry.path(), Path("OrvelComp.so"));
    for (const char* plugin : {"OrvelComp.so", "OrvelComp.vst3", "./OrvelComp.vst3/"}) {
        const RunResult r = Shell("cd '" + dir_.string() + "' && \"$ORVEL\" info --plugin " + plugin);
        EXPECT_EQ(r.code, 0) << plugin << ": " << r.err;
        EXPECT_NE(r.out.find("Orvel-comp"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace orvel::test
