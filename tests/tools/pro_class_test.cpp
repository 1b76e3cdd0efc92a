// orvel --class: the Pro class for info, presets, render and shot; --set reaches each of its
// parameters by the name the host shows.
#include "host/module.h"
#include "host/plugin.h"
#include "params/parameter_table.h"
#include "tool_fixture.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {
namespace {

TEST_F(ToolTest, InfoListsTheProClassesParameters) {
    // The short name, the full name and another case must all select the same class.
    for (const char* name : {"pro", "Orvel-comp Pro", "PRO"}) {
        const RunResult r = Run({"info", "--class", name});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("instance    Orvel-comp Pro,"), std::string::npos) << name;
        EXPECT_NE(r.out.find("parameters  45"), std::string::npos) << name;
        for (const ParameterDescription& d : kProParameters) EXPECT_NE(r.out.find(d.name), std::string::npos) << d.name;
    }
    // Without --class the narrow class is described, so its count must stay at 23 while the Pro
    // class has 45.
    const RunResult narrow = Run({"info"});
    EXPECT_NE(narrow.out.find("parameters  23"), std::string::npos);
    const RunResult bad = Run({"info", "--class", "deluxe"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("unknown --class \"deluxe\""), std::string::npos) << bad.err;
}

TEST_F(ToolTest, SetReachesEveryProParameterByName) {
    // Plain values are what the state is checked against: a number for a continuous parameter, the
    // position in the list for a choice. So "side ratio=8:1" is expected as 6 and "accent target=2
    // + 4" as 2, not as the numbers in their texts.
    const struct {
        const char* assignment;
        EParam param;
        double plain;
    } cases[] = {
        {"type=Diode", kType, 4},
        {"all-button / nuke=on", kTypeOption, 1},
        {"analog=40", kAnalogAmount, 40},
        {"analog unit=7", kAnalogUnit, 7},
        {"mains=60 Hz", kMains60Hz, 1},
        {"groove release=on", kGroove, 1},
        {"swing=62", kSwing, 62},
        {"accent=-2.5", kAccent, -2.5},
        {"accent target=2 + 4", kAccentTarget, 2},
        {"soft clip=off", kSoftClip, 0},
        {"m/s mode=Side only", kMsMode, 3},
        {"m/s listen=Mid", kMsListen, 1},
        {"mid gain=3", kMidGain, 3},
        {"side gain=-4", kSideGain, -4},
        {"side threshold=-30", kSideThreshold, -30},
        {"side ratio=8:1", kSideRatio, 6},
        {"side attack=1/64", kSideAttack, 7},
        {"side attack modifier=dotted", kSideAttackModifier, 1},
        {"side release=1/2", kSideRelease, 6},
        {"side release modifier=triplet", kSideReleaseModifier, 2},
        {"side color=55", kSideColor, 55},
        {"side mix=70", kSideMix, 70},
    };
    WriteSound(Path("in.wav"), Sine(-12, 1000, 0.2));
    std::vector<std::string> args = {"render", "--class", "pro", Path("in.wav"), "-n", "--save-state", Path("s.state")};
    // All 22 assignments go into one render, each for a different parameter. A name that landed on
    // its neighbour, such as "analog" on "analog unit" or "accent" on "accent target", would leave
    // at least one value wrong.
    for (const auto& c : cases) args.insert(args.end(), {"--set", c.assignment});
    const RunResult r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;

    // The saved state, in a new instance of the class as a host reopens it.
    const std::string bytes = ReadText(Path("s.state"));
    host::Module module(ORVEL_BUNDLE);
    host::Plugin plugin(module, kProClassId);
    ASSERT_EQ(plugin.restoreState({bytes.begin(), bytes.end()}), vst3::kResultOk);
    // The plug-in reports normalized values, so each is converted back to plain before the
    // comparison.
    for (const auto& c : cases)
        EXPECT_NEAR(plugin.normalizedToPlain(c.param, plugin.paramNormalized(c.param)), c.plain, 1e-9) << c.assignment;

    // The narrow class has none of them.
    const RunResult narrow = Run({"render", Path("in.wav"), "-n", "--set", "soft clip=off"});
    EXPECT_EQ(narrow.code, 2);
}

TEST_F(ToolTest, ProPresetsAndPictures) {
    const RunResult presets = Run({"presets", "--class", "pro", "--json"});
    ASSERT_EQ(presets.code, 0) << presets.err;
    EXPECT_NE(presets.out.find("\"Type\": \"Stress\""), std::string::npos) << "the model presets keep their model";
    EXPECT_EQ(presets.out.find("plays as VCA"), std::string::npos);

    ASSERT_EQ(Run({"presets", "--class", "pro", "--export", Path("pro")}).code, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("pro")), fs::directory_iterator()), 18);
    const std::string nuke = ReadText(Path("pro") / "Room Mics Nuke (Stress).vstpreset");
    // The class id takes bytes 8 to 39 of the header. The size is asserted first because substr
    // throws when it starts past the end.
    ASSERT_GT(nuke.size(), 48u);
    EXPECT_EQ(nuke.substr(8, 32), kProClassId.toString()) << "the Pro class id in the header";

    const RunResult shot = Run({"shot", "--class", "pro", Path("pro.png")});
    ASSERT_EQ(shot.code, 0) << shot.err;
    const std::string png = ReadText(Path("pro.png"));
    // Both sizes together end at byte 23, so a shorter file must stop the test before be32 reads
    // it.
    ASSERT_GT(png.size(), 24u);
    // PNG width and height, big-endian at 16 and 20: the extended form's 560 x 866.
    auto be32 = [&](size_t at) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise spread its
        // sign over the higher bytes. For the width, the bytes 00 00 02 30 give 2 * 256 + 48 =
        // 560; for the height, 00 00 03 62 give 3 * 256 + 98 = 866.
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 560);
    EXPECT_EQ(be32(20), 866);
}

}  // namespace
}  // namespace orvel::test
