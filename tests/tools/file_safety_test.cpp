// No file is replaced that the command did not name as an output, and none
// silently: every clash is refused before any work, with nothing written.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <csignal>
#include <functional>
#include <map>

#include "tool_fixture.h"

namespace orvel::test {
namespace {

// Runs orvel with `input` on its standard input; `meanwhile` runs once orvel has read more of it
// than a pipe holds, so after the checks it makes before any work and before its last read.
RunResult RunFedByPipe(const fs::path& logs, std::vector<std::string> args, const std::string& input,
                       const std::function<void()>& meanwhile) {
    RunResult r;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return r;
    const size_t held = static_cast<size_t>(std::max(fcntl(pipeFds[1], F_GETPIPE_SZ), 4096));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = logs / "stdout", err = logs / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    std::signal(SIGPIPE, SIG_IGN);  // orvel may stop reading early
    auto feed = [&](size_t from, size_t to) {
        while (from < to) {
            const ssize_t n = write(pipeFds[1], input.data() + from, to - from);
            if (n <= 0) return;
            from += static_cast<size_t>(n);
        }
    };
    const size_t first = std::min(input.size(), 3 * held);
    EXPECT_LT(first, input.size()) << "the input must be larger than the pipe";
    feed(0, first);
    meanwhile();
    feed(first, input.size());
    close(pipeFds[1]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
}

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

// An output that cannot be put in place once the render is done takes back those already put in
// place for the same command. Its name turns into a folder during the render: no file can be
// renamed onto a folder, whatever the permissions (root's too).
TEST_F(ToolTest, AnOutputThatCannotBePutInPlaceTakesTheOthersBack) {
    WriteSound(Path("in.wav"), Bursts(4));
    const std::string input = ReadText(Path("in.wav"));
    const std::string out = Path("out.wav"), plot = Path("p.png"), state = Path("s.state");
    const struct {
        std::string blocked;
        std::string message;
    } cases[] = {
        // The plot goes first, the state next and the audio last.
        {plot, "cannot write \"" + plot + "\": Is a directory\n"},
        {state, "cannot write " + state + ": Is a directory; removed what went with it: " + plot + "\n"},
        {out, "cannot write " + out + ": Is a directory; removed what went with it: " + plot + " " + state + "\n"},
    };
    for (const auto& c : cases) {
        auto expected = Listing(dir_);
        expected[fs::path(c.blocked).filename().string()] = "(folder)";
        const RunResult r =
            RunFedByPipe(dir_ / "logs", {ORVEL_TOOL, "render", "-", out, "--plot", plot, "--save-state", state}, input,
                         [&] { fs::create_directory(c.blocked); });
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Listing(dir_), expected) << r.err;  // no output and no temporary file left
        fs::remove(c.blocked);
    }
    // The same command line with nothing in the way writes all three.
    const RunResult r = RunFedByPipe(
        dir_ / "logs", {ORVEL_TOOL, "render", "-", out, "--plot", plot, "--save-state", state}, input, [] {});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string& f : {out, plot, state}) EXPECT_TRUE(fs::is_regular_file(f)) << f;
}

// Only plain files are replaced: a FIFO, a socket or a link to a device named as an output is
// refused before any work, with --overwrite too, and stays what it was.
TEST_F(ToolTest, NodesThatAreNoPlainFilesAreRefusedAsOutputs) {
    WriteSound(Path("in.wav"), Sine(-6, 1000, 0.2));
    fs::create_directory(Path("out"));
    for (const char* name : {"fifo.wav", "fifo.png", "out/in.wav"}) ASSERT_EQ(mkfifo(Path(name).c_str(), 0644), 0);
    fs::create_symlink("/dev/null", Path("null.wav"));
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket.wav").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::vector<std::string> args;
        const char* node;
        const char* kind;
    } cases[] = {
        {{Path("in.wav"), Path("fifo.wav")}, "fifo.wav", "a FIFO"},
        {{Path("in.wav"), Path("null.wav")}, "null.wav", "a device (through a link)"},
        {{Path("in.wav"), Path("socket.wav")}, "socket.wav", "a socket"},
        {{Path("in.wav"), Path("o.wav"), "--save-state", Path("fifo.wav")}, "fifo.wav", "a FIFO"},
        {{Path("in.wav"), Path("o.wav"), "--plot", Path("fifo.png")}, "fifo.png", "a FIFO"},
        {{Path("in.wav"), "-o", Path("out")}, "out/in.wav", "a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"render", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find(std::string("it is ") + c.kind + ", and orvel replaces only plain files"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::is_regular_file(fs::status(Path(c.node))));
        EXPECT_FALSE(fs::exists(Path("o.wav")));
    }
    EXPECT_TRUE(fs::is_symlink(Path("null.wav")));
    close(sock);
}

// On a case-insensitive folder (exFAT, FAT, NTFS, case-folding ext4) names that differ only in case
// are one file. This machine's scratch folder is case-sensitive, so the tool's seam makes the
// probe it leaves in a folder answer to the other case; without it the same commands are
// accepted, as two files here. A batch into a folder not made yet asks the folder it will be
// made in.
TEST_F(ToolTest, NamesThatDifferInCaseAreOneFileWhereTheFolderFoldsCase) {
    fs::create_directories(Path("a"));
    fs::create_directories(Path("b"));
    WriteSound(Path("a/Song.wav"), Sine(-6, 1000, 0.2));
    WriteSound(Path("b/song.wav"), Sine(-6, 1000, 0.2));
    WriteSound(Path("Take.wav"), Sine(-6, 1000, 0.2));
    const struct {
        std::vector<std::string> args;
        const char* refusal;
    } cases[] = {
        {{Path("a/Song.wav"), Path("b/song.wav"), "-o", Path("out")}, "would both render to"},
        {{Path("a/Song.wav"), Path("b/song.wav"), "-o", Path("out/new/deeper")}, "would both render to"},
        {{Path("Take.wav"), Path("o.wav"), "--save-state", Path("O.WAV")}, "are the same file"},
        {{Path("Take.wav"), Path("TAKE.wav")}, "is the input"},
    };
    for (const bool folding : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args[1] + (folding ? " folding" : " case-sensitive"));
            if (folding)
                setenv("ORVEL_TEST_FOLD_CASE", "1", 1);
            else
                unsetenv("ORVEL_TEST_FOLD_CASE");
            std::vector<std::string> args = {"render", "-q"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult r = Run(args);
            if (folding) {
                EXPECT_EQ(r.code, 2);
                EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
                EXPECT_FALSE(fs::exists(Path("out")));
                EXPECT_FALSE(fs::exists(Path("o.wav")));
            } else {
                EXPECT_EQ(r.code, 0) << r.err;
            }
        }
    }
    unsetenv("ORVEL_TEST_FOLD_CASE");
}

}  // namespace
}  // namespace orvel::test
