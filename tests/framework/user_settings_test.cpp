// The user's settings file: the zoom survives a round trip; whatever cannot be read means
// 100 %; a file that cannot be written is reported and leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/user_settings.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace iplug {
namespace {

namespace fs = std::filesystem;

// Exercises the zoom setting against real files on disk. The fixture gives each test a scratch
// folder named after it and points `file` one folder deeper without creating that parent. A test
// then either lets WriteZoomPercent make the parent or calls Write, which makes it and stores
// exact bytes for ReadZoomPercent to judge. The place of the file is tested without the fixture,
// because FileFor works from a name and the environment.
class UserSettingsFile : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / (std::string("orvel-settings-") + info->name());
        // A run that died before TearDown may have left files here, and create_directories would
        // keep them.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "Plug" / "settings.ini";
    }
    void TearDown() override {
        // With an error_code the calls report failure through it, so a failed clean-up does not
        // throw out of TearDown.
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
    }
    void Write(const std::string& bytes) {
        fs::create_directories(file.parent_path());
        // Binary mode keeps "\r\n" and "\n" as the cases spell them on every system. The unnamed
        // stream closes at the end of the statement, so the bytes are on disk before the next
        // read.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path folder, file;
};

TEST_F(UserSettingsFile, EveryZoomSurvivesARoundTrip) {
    for (int percent : UserSettings::kZoomPercents) {
        ASSERT_TRUE(UserSettings::WriteZoomPercent(file, percent)) << percent;  // the folder is made
        EXPECT_EQ(UserSettings::ReadZoomPercent(file), percent);
    }
    EXPECT_FALSE(UserSettings::WriteZoomPercent(file, 110)) << "not one of the zooms offered";
    // The refused 110 must leave the file as the loop's last pass wrote it, so this also relies on
    // 200 being the last of kZoomPercents.
    EXPECT_EQ(UserSettings::ReadZoomPercent(file), 200);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file left beside it";
}

TEST_F(UserSettingsFile, MissingOrDamagedMeansOneHundredPercent) {
    EXPECT_EQ(UserSettings::ReadZoomPercent(file), 100) << "missing";
    EXPECT_EQ(UserSettings::ReadZoomPercent({}), 100) << "no configuration folder";
    const struct {
        const char* bytes;
        int zoom;
    } cases[] = {
        {"zoom=150\n", 150},
        {"zoom=125\r\n", 125},               // written on Windows
        {"other=1\nzoom=75\nmore=x\n", 75},  // keys of later versions pass by
        {"zoom=150\nzoom=abc\n", 100},       // the last one counts
        {"zoom=110\n", 100},                 // not offered
        {"zoom=1.5e2\n", 100},
        {"zoom=150 \n", 100},
        {"zoom = 150\n", 100},
        {"zoom=-150\n", 100},
        {"zoom=99999999999999999999\n", 100},
        {"\x89PNG\r\n\x1a\n", 100},
        {"", 100},
    };
    for (const auto& c : cases) {
        Write(c.bytes);
        EXPECT_EQ(UserSettings::ReadZoomPercent(file), c.zoom) << c.bytes;
    }
    // The first line alone reads as 150 in the table above; with 8009 bytes in all the answer must
    // become 100.
    Write("zoom=150\n" + std::string(8000, '#'));
    EXPECT_EQ(UserSettings::ReadZoomPercent(file), 100) << "far larger than ours";
    // The file has to go first, since a folder cannot be created over a file of the same name.
    fs::remove(file);
    fs::create_directories(file);
    EXPECT_EQ(UserSettings::ReadZoomPercent(file), 100) << "a folder by that name";
}

TEST_F(UserSettingsFile, AnUnwritablePlaceIsReportedAndLeavesNothing) {
    // A file where the folder should be stops everyone, whatever their rights.
    std::ofstream(folder / "Plug") << "x";
    EXPECT_FALSE(UserSettings::WriteZoomPercent(file, 150));
    EXPECT_EQ(UserSettings::ReadZoomPercent(file), 100);
#if !defined(_WIN32)
    if (geteuid() == 0) GTEST_SKIP() << "as root a read-only folder is still writable";
    fs::remove(folder / "Plug");
    fs::create_directories(folder / "Plug");
    // Reading and entering stay allowed, but without the write right no entry can be created in
    // the folder.
    fs::permissions(folder / "Plug", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(UserSettings::WriteZoomPercent(file, 150));
    EXPECT_FALSE(fs::exists(file));
#endif
}

TEST(UserSettingsPlace, FollowsTheSystemsConfigurationFolder) {
#if defined(_WIN32)
    const char* appData = std::getenv("APPDATA");
    if (!appData) GTEST_SKIP() << "no APPDATA";
    EXPECT_EQ(UserSettings::FileFor("Plug"), fs::path(appData) / "Plug" / "settings.ini");
#else
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate what getenv returned. Afterwards
    // `saved` only tells whether the variable was set at all.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(UserSettings::FileFor("Plug"), fs::path("/somewhere/config/Plug/settings.ini"));
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // to be ignored: falls back to HOME
    // Makes sure HOME exists, since the next line builds a path from it and must not be given
    // null.
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(UserSettings::FileFor("Plug"), fs::path(getenv("HOME")) / ".config" / "Plug" / "settings.ini");
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
#endif
    // An empty plug-in name gives an empty path, which ReadZoomPercent answers with 100.
    EXPECT_TRUE(UserSettings::FileFor("").empty());
}

}  // namespace
}  // namespace iplug
