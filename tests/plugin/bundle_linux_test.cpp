// The Linux module's symbol table and entry points, read the way the loader sees them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "bundle_fixture.h"

namespace orvel {
namespace {

using namespace vst3;

// Checks the built binary from outside: one test lists its dynamic symbols with nm, the other
// calls its entry points through dlopen. Comparing whole sets makes a leaked symbol fail just as a
// missing one does.
TEST(Bundle, ExportsExactlyTheEntryPoints) {
    const std::string cmd = "nm -D --defined-only '" + host::bundleBinaryPath(ORVEL_BUNDLE).string() + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char addr[64], kind[8], name[400];
        // The widths are one below the buffer sizes, leaving room for the terminator.
        if (sscanf(line, "%63s %7s %399s", addr, kind, name) == 3) names.insert(name);
    }
    pclose(pipe);
    EXPECT_EQ(names, (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit"}));
}

TEST(Bundle, EntryPointsCountAndShareOneFactory) {
    void* lib = dlopen(host::bundleBinaryPath(ORVEL_BUNDLE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto initDll = reinterpret_cast<bool (*)()>(dlsym(lib, "InitDll"));
    auto exitDll = reinterpret_cast<bool (*)()>(dlsym(lib, "ExitDll"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib, "GetPluginFactory"));
    ASSERT_TRUE(initDll && exitDll && getFactory);

    // Initialisation is counted: two inits need two exits, and a third exit is refused.
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(initDll());
    IPluginFactory* first = getFactory();
    IPluginFactory* second = getFactory();
    EXPECT_EQ(first, second);
    // Two callers' references plus the module's own: one more reference each call.
    EXPECT_EQ(first->addRef(), 4u);
    // Three releases balance the two factory calls and the addRef, leaving the module its own
    // reference.
    first->release();
    second->release();
    first->release();
    EXPECT_TRUE(exitDll());
    EXPECT_TRUE(exitDll());
    EXPECT_FALSE(exitDll()) << "more exits than inits";
    // After the count has dropped to zero, the module must be able to start again.
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(exitDll());
    dlclose(lib);
}

}  // namespace
}  // namespace orvel
