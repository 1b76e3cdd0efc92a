#pragma once
// A loaded VST 3 module: the shared object behind a bundle, its entry and
// exit calls, and its class factory. Copies share the one loaded module,
// which stays loaded until the last copy and the last Plugin made from it go.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_application.h"
#include "vst3/factory.h"
#include "vst3/ptr.h"

namespace host {

struct FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    vst3::int32 flags = 0;
};

// One class the factory offers. The fields beyond name and category are
// empty (or 0) for a factory without IPluginFactory2.
struct ClassInfo {
    vst3::FUID cid;
    vst3::int32 cardinality = 0;
    std::string category;  // e.g. vst3::kVstAudioEffectClass
    std::string name;
    vst3::uint32 classFlags = 0;
    std::string subCategories;  // e.g. "Fx|Dynamics"
    std::string vendor;
    std::string version;
    std::string sdkVersion;
};

// The shared object inside a bundle, `<Name>.vst3/Contents/<machine>-linux/<Name>.so`,
// on Windows `<Name>.vst3/Contents/x86_64-win/<Name>.vst3`.
std::filesystem::path bundleBinaryPath(const std::filesystem::path& bundle);

namespace detail {
class Library;
}

class Module {
public:
    // `path` is a bundle directory or the shared object itself. With a host,
    // the factory gets it as host context (IPluginFactory3::setHostContext).
    // Throws host::Error if the module cannot be loaded.
    explicit Module(const std::filesystem::path& path, vst3::IPtr<HostApplication> host = {});

    const std::filesystem::path& binaryPath() const;

    vst3::IPtr<vst3::IPluginFactory> factory() const;
    vst3::IPtr<vst3::IPluginFactory2> factory2() const;  // null if not offered
    vst3::IPtr<vst3::IPluginFactory3> factory3() const;  // null if not offered

    FactoryInfo factoryInfo() const;
    // Read through the richest factory interface offered.
    std::vector<ClassInfo> classes() const;
    // The first class of `category`.
    std::optional<ClassInfo> findClass(std::string_view category) const;

private:
    friend class Plugin;
    // Run-loop registrations left by the module's objects are dropped before
    // it is unloaded.
    void watch(vst3::IPtr<HostApplication> host) const;

    std::shared_ptr<detail::Library> library_;
};

}  // namespace host
