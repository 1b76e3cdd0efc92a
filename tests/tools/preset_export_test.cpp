// Exported .vstpreset files, read back as a host reads them: the header names
// our class, the 'Comp' chunk is a component state the plug-in restores, and
// the restored parameters are the preset's row.
#include <cstring>

#include "host/module.h"
#include "host/plugin.h"
#include "plugin/parameters.h"
#include "tool_fixture.h"
#include "tools/vst3_class_id.h"

namespace orvel::test {
namespace {

std::uint64_t Read64(const std::string& bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The 'Comp' chunk of a preset file, through its chunk list.
std::vector<std::uint8_t> ComponentChunk(const std::string& file) {
    EXPECT_EQ(file.substr(0, 4), "VST3");
    const std::uint64_t list = Read64(file, 40);
    EXPECT_EQ(file.substr(list, 4), "List");
    std::uint32_t count = 0;
    std::memcpy(&count, file.data() + list + 4, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = list + 8 + 20 * i;
        if (file.substr(entry, 4) != "Comp") continue;
        const std::uint64_t offset = Read64(file, entry + 4), size = Read64(file, entry + 12);
        return {file.begin() + offset, file.begin() + offset + size};
    }
    ADD_FAILURE() << "no Comp chunk";
    return {};
}

TEST_F(ToolTest, ExportedPresetsRestoreTheirRows) {
    const RunResult r = Run({"presets", "--export", Path("presets")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("presets")), fs::directory_iterator()), 18);

    host::Module module(ORVEL_BUNDLE);
    const struct {
        const char* file;
        std::vector<std::pair<int, double>> row;  // parameter index, plain value
    } cases[] = {
        {"Drum Bus Punch.vstpreset",
         {{kType, 1},
          {kThreshold, -20},
          {kRatio, 4},
          {kAttack, 6},
          {kRelease, 4},
          {kColor, 25},
          {kMix, 100},
          {kSidechainHpf, 90}}},
        {"Vocal.vstpreset",
         {{kType, 0}, {kThreshold, -22}, {kRatio, 3}, {kAttack, 5}, {kColor, 35}, {kSidechainHpf, 100}}},
        {"Snare - Kick.vstpreset", {{kType, 1}, {kThreshold, -18}, {kRatio, 5}, {kColor, 30}, {kSidechainHpf, 60}}},
        {"Room Mics Nuke (Stress).vstpreset",  // plays as VCA, Fast attack kept
         {{kType, 1}, {kThreshold, -28}, {kRatio, 9}, {kAttack, 0}, {kRelease, 2}, {kMix, 35}, {kSidechainHpf, 120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = ReadText(Path("presets") / c.file);
        ASSERT_GT(file.size(), 48u);
        EXPECT_EQ(file.substr(8, 32), kClassId.toString()) << "the class id in the header";
        host::Plugin plugin(module, kClassId);
        ASSERT_EQ(plugin.restoreState(ComponentChunk(file)), vst3::kResultOk);
        for (const auto& [index, plain] : c.row)
            EXPECT_NEAR(plugin.normalizedToPlain(index, plugin.paramNormalized(index)), plain, 1e-6)
                << "parameter " << index;
    }
}

}  // namespace
}  // namespace orvel::test

namespace orvel::test {
namespace {

// An exported preset loads back as the state it carries.
TEST_F(ToolTest, ExportedPresetLoadsAsState) {
    ASSERT_EQ(Run({"presets", "--export", Path("presets")}).code, 0);
    // A second export replaces nothing unless asked, and then every file.
    const std::string vocal = ReadText(Path("presets/Vocal.vstpreset"));
    std::ofstream(Path("presets/Vocal.vstpreset")) << "mine";
    const RunResult again = Run({"presets", "--export", Path("presets")});
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("exists; pass --overwrite"), std::string::npos) << again.err;
    EXPECT_EQ(ReadText(Path("presets/Vocal.vstpreset")), "mine");
    ASSERT_EQ(Run({"presets", "--export", Path("presets"), "-y"}).code, 0);
    EXPECT_EQ(ReadText(Path("presets/Vocal.vstpreset")), vocal);
    WriteSound(Path("in.wav"), Bursts(0.3));
    Render({Path("in.wav"), Path("loaded.wav"), "--load-state", Path("presets/Vocal.vstpreset")});
    Render({Path("in.wav"), Path("preset.wav"), "--preset", "Vocal"});
    EXPECT_EQ(ReadText(Path("loaded.wav")), ReadText(Path("preset.wav")));

    std::string other = ReadText(Path("presets/Vocal.vstpreset"));
    other.replace(8, 4, "0000");  // another class's id
    std::ofstream(Path("other.vstpreset"), std::ios::binary) << other;
    const RunResult r = Run({"render", Path("in.wav"), Path("x.wav"), "--load-state", Path("other.vstpreset")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("is for the class 0000"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvel::test
