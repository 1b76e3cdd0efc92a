/*
 * These tests load small fake modules through Module and check binary lookup, error messages,
 * entry and exit calls, and the class data read from the factory. Bundles and broken files are
 * built in a scratch directory belonging to the test, while the other fakes are loaded from paths
 * set at build time. Where calls are counted, a FakeProbe opens the same library first, so it
 * shares the module's counters and can still read them after Module has unloaded its side.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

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

class ModuleLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this suite running side by side do not
        // delete each other's files.
        dir_ = fs::temp_directory_path() /
               ("host-module-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, since TearDown does not run after
        // a crash and copy_file fails if its target exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The message of the Error loading `path` throws ("" if it loads).
    static std::string loadError(const fs::path& path) {
        // Only Error is turned into text; another exception type escapes and fails the test. A
        // module that does load is unloaded again at the end of the try block.
        try {
            Module module(path);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    // A bundle around a copy of the fake effect.
    fs::path makeBundle(const std::string& name) const {
        // The binary's directory depends on the machine the test runs on: a machine name of
        // "x86_64" gives "Contents/x86_64-linux".
        utsname names{};
        uname(&names);
        const fs::path bundle = dir_ / (name + ".vst3");
        const fs::path binaryDir = bundle / "Contents" / (std::string(names.machine) + "-linux");
        fs::create_directories(binaryDir);
        fs::copy_file(FAKE_EFFECT_PATH, binaryDir / (name + ".so"));
        return bundle;
    }

    fs::path dir_;
};

TEST_F(ModuleLoading, FailuresSayWhatIsWrongAndWhere) {
    struct Case {
        const char* what;
        // Building the path is deferred to the loop, so files are made only when their case runs.
        // The lambdas capture `dir` by reference, which is fine as they are called only while it
        // is in scope.
        std::function<fs::path()> make;
        std::vector<std::string> expected;  // parts of the message
    };
    const fs::path dir = dir_;
    const Case cases[] = {
        {"missing path", [&] { return dir / "Nowhere.vst3"; }, {"no such module", "Nowhere.vst3"}},
        {"directory that is not a bundle",
         [&] {
             fs::create_directories(dir / "plain");
             return dir / "plain";
         },
         {"not a .vst3 bundle", "plain"}},
        {"bundle without its binary",
         [&] {
             fs::create_directories(dir / "Hollow.vst3" / "Contents");
             return dir / "Hollow.vst3";
         },
         {"not a valid bundle", "Hollow.vst3/Contents/", "-linux/Hollow.so", "missing"}},
        {"file that is not a shared object",
         [&] {
             std::ofstream(dir / "notes.so") << "These are notes, not machine code; long enough for an ELF header.\n";
             return dir / "notes.so";
         },
         {"cannot load", "notes.so", "ELF"}},
        {"no GetPluginFactory",
         [] { return fs::path(FAKE_NO_FACTORY_PATH); },
         {"exports no GetPluginFactory", "fake_no_factory"}},
        {"null factory", [] { return fs::path(FAKE_NULL_FACTORY_PATH); }, {"GetPluginFactory returned no factory"}},
        {"failing ModuleEntry", [] { return fs::path(FAKE_ENTRY_FAILS_PATH); }, {"ModuleEntry failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty message means that the module loaded, which is a failure for every case here.
        const std::string message = loadError(c.make());
        ASSERT_FALSE(message.empty()) << "loaded";
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

TEST_F(ModuleLoading, BundleDirectoryLeadsToItsBinary) {
    const fs::path bundle = makeBundle("Fake");
    // With a trailing slash, the path's filename() is empty, so the binary's name cannot be taken
    // from it directly. Both spellings must lead to the same file.
    for (const fs::path& path : {bundle, fs::path(bundle.string() + "/")}) {
        SCOPED_TRACE(path);
        Module module(path);
        EXPECT_EQ(module.binaryPath(), bundleBinaryPath(bundle));
        EXPECT_EQ(module.binaryPath().filename(), "Fake.so");
        ASSERT_EQ(module.classes().size(), 1u);
    }
}

// Entry and exit are balanced: once each per load, exit only after entry
// succeeded, also when loading fails after entry.
TEST_F(ModuleLoading, EntryAndExitAreCalledOncePerLoad) {
    struct Case {
        const char* path;
        bool loads;
        int exitCalls;
    };
    const Case cases[] = {
        {FAKE_EFFECT_PATH, true, 1},         // ModuleEntry / ModuleExit
        {FAKE_DLL_ENTRY_PATH, true, 1},      // InitDll / ExitDll
        {FAKE_NULL_FACTORY_PATH, false, 1},  // entered, then failed
        {FAKE_ENTRY_FAILS_PATH, false, 0},   // never entered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The probe has to come before the Module: its constructor resets the counters, and its
        // handle keeps the library mapped. Opened later, it would wipe the entry call that is to
        // be counted.
        FakeProbe probe(c.path);
        ASSERT_TRUE(probe.handle());
        {
            // The optional ends the module's life at the inner brace while the probe is still
            // open, so the exit count can be read both before and after unloading.
            std::optional<Module> module;
            if (c.loads)
                module.emplace(c.path);
            else
                EXPECT_THROW(module.emplace(c.path), Error);
            EXPECT_EQ(probe.entryCalls(), 1);
            // A loaded module has not been exited yet, while a failed load has already done its
            // cleanup inside the constructor. The effect therefore goes from 0 here to 1 after the
            // block, and the null factory shows 1 in both places.
            EXPECT_EQ(probe.exitCalls(), c.loads ? 0 : c.exitCalls);
        }
        EXPECT_EQ(probe.exitCalls(), c.exitCalls);
    }
}

TEST_F(ModuleLoading, ModuleEntryGetsTheLibraryHandle) {
    FakeProbe probe(FAKE_EFFECT_PATH);
    Module module(FAKE_EFFECT_PATH);
    EXPECT_EQ(probe.entryHandle(), probe.handle());  // dlopen of a loaded path: same handle
}

TEST_F(ModuleLoading, FactoryInfoAndClassesAreReadAsText) {
    Module module(FAKE_EFFECT_PATH);
    EXPECT_TRUE(module.factory3());
    EXPECT_EQ(module.factoryInfo().vendor, "Fake Maker");
    EXPECT_EQ(module.factoryInfo().flags, vst3::kDefaultFactoryFlags);

    const std::vector<ClassInfo> classes = module.classes();
    ASSERT_EQ(classes.size(), 1u);
    const ClassInfo& effect = classes[0];
    EXPECT_EQ(effect.cid.toString(), "0F0E0D0C0B0A09080706050403020100");
    EXPECT_EQ(effect.category, vst3::kVstAudioEffectClass);
    EXPECT_EQ(effect.name, "Fake Effect");
    EXPECT_EQ(effect.subCategories, "Fx|Dynamics");
    EXPECT_EQ(effect.sdkVersion, vst3::kVstVersionString);
    EXPECT_EQ(effect.cardinality, vst3::PClassInfo::kManyInstances);

    // findClass searches by category, so the fake's single effect class is found and a category it
    // does not offer gives an empty result.
    ASSERT_TRUE(module.findClass(vst3::kVstAudioEffectClass));
    EXPECT_FALSE(module.findClass(vst3::kVstComponentControllerClass));
}

}  // namespace
}  // namespace host
