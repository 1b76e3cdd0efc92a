// Loading modules on Windows: bundles found by UTF-16 paths, InitDll and ExitDll, and
// errors that say what is wrong and where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_probe.h"
#include "host/error.h"
#include "host/module.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::FakeProbe;

class WindowsModuleLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // Spaces and characters outside any ANSI code page on the way to every module.
        // One folder per test: ctest runs the tests of this suite side by side.
        dir_ = fs::temp_directory_path() / fs::path(u8"host module test ü 測試") /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string loadError(const fs::path& path) {
        try {
            Module module(path);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    // A bundle around a copy of the fake effect.
    fs::path makeBundle(const fs::path& name) const {
        fs::path bundle = dir_ / name;
        bundle += ".vst3";
        const fs::path binaryDir = bundle / "Contents" / "x86_64-win";
        fs::create_directories(binaryDir);
        fs::path binary = binaryDir / name;
        fs::copy_file(FAKE_EFFECT_PATH, binary += ".vst3");
        return bundle;
    }

    fs::path dir_;
};

TEST_F(WindowsModuleLoading, BundleWithSpacesAndNonAsciiCharactersLoads) {
    const fs::path bundle = makeBundle(u8"Fake Effect ñ 效果");
    Module module(bundle);
    EXPECT_EQ(module.binaryPath(), bundleBinaryPath(bundle));
    EXPECT_EQ(module.binaryPath().filename(), fs::path(u8"Fake Effect ñ 效果.vst3"));
    ASSERT_EQ(module.classes().size(), 1u);
    EXPECT_EQ(module.factoryInfo().vendor, "Fake Maker");
}

TEST_F(WindowsModuleLoading, FailuresSayWhatIsWrongAndWhere) {
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        std::vector<std::string> expected;  // parts of the message
    };
    const fs::path dir = dir_;
    const std::string shownDir = reinterpret_cast<const char*>(dir.u8string().c_str());
    const Case cases[] = {
        {"missing path", [&] { return dir / "Nowhere.vst3"; }, {"no such module", "Nowhere.vst3", shownDir}},
        {"bundle without its binary",
         [&] {
             fs::create_directories(dir / "Hollow.vst3" / "Contents");
             return dir / "Hollow.vst3";
         },
         {"not a valid bundle", "x86_64-win", "Hollow.vst3", "missing"}},
        {"file that is not a DLL",
         [&] {
             std::ofstream(dir / "notes.vst3") << "These are notes, not machine code.\n";
             return dir / "notes.vst3";
         },
         {"cannot load", "notes.vst3", "Windows error"}},
        {"no GetPluginFactory",
         [] { return fs::path(FAKE_NO_FACTORY_PATH); },
         {"exports no GetPluginFactory", "fake_no_factory"}},
        {"null factory", [] { return fs::path(FAKE_NULL_FACTORY_PATH); }, {"GetPluginFactory returned no factory"}},
        {"failing InitDll", [] { return fs::path(FAKE_ENTRY_FAILS_PATH); }, {"InitDll failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = loadError(c.make());
        ASSERT_FALSE(message.empty()) << "loaded";
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// InitDll and ExitDll are balanced: once each per load, ExitDll only after InitDll
// succeeded, also when loading fails after it.
TEST_F(WindowsModuleLoading, InitAndExitAreCalledOncePerLoad) {
    struct Case {
        const char* path;
        bool loads;
        int exitCalls;
    };
    const Case cases[] = {
        {FAKE_EFFECT_PATH, true, 1},
        {FAKE_NULL_FACTORY_PATH, false, 1},  // entered, then failed
        {FAKE_ENTRY_FAILS_PATH, false, 0},   // never entered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakeProbe probe(c.path);
        ASSERT_TRUE(probe.handle());
        {
            std::optional<Module> module;
            if (c.loads)
                module.emplace(c.path);
            else
                EXPECT_THROW(module.emplace(c.path), Error);
            EXPECT_EQ(probe.entryCalls(), 1);
            EXPECT_EQ(probe.exitCalls(), c.loads ? 0 : c.exitCalls);
        }
        EXPECT_EQ(probe.exitCalls(), c.exitCalls);
    }
}

}  // namespace
}  // namespace host
