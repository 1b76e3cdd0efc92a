// The CLAP module: clap_entry and the plug-in factory with every class the plug-in offers.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "clap/base.h"
#include "clap_face/plug_clap.h"
#include "clap_face/preset_discovery.h"
#include "framework/plugin_class.h"

namespace {

using namespace clap;

// "https://www.maker.example/plugins/name" as "example.maker.name": the maker's address
// read backwards, then the class's own last part.
std::string ReverseDomainId(const std::string& uri) {
    // Drops the scheme. A missing "://" is handled apart, since npos + 3 would wrap round to 2 and
    // cut off two characters.
    std::string rest = uri.substr(uri.find("://") == std::string::npos ? 0 : uri.find("://") + 3);
    const std::string host = rest.substr(0, rest.find('/'));
    // With no slash at all, rfind gives npos and the + 1 wraps to 0, so the name is then the whole
    // text.
    const std::string name = rest.substr(rest.rfind('/') + 1);
    std::string domain = host.rfind("www.", 0) == 0 ? host.substr(4) : host;
    std::string id;
    // Walks the labels from the right. For "maker.example", end is 13 and the dot is at 5, so
    // "example." is added and end becomes 5; no dot is left, so "maker." is added and npos ends
    // the loop. The test for end > 0 keeps end - 1 from wrapping on an empty domain.
    for (size_t end = domain.size(); end != std::string::npos && end > 0;) {
        const size_t dot = domain.rfind('.', end - 1);
        const size_t begin = dot == std::string::npos ? 0 : dot + 1;
        id += domain.substr(begin, end - begin) + ".";
        end = dot == std::string::npos ? std::string::npos : dot;
    }
    return id + name;
}

// Shared by every descriptor; the null marks the end, as the array carries no length.
const char* const kFeatures[] = {feature::kAudioEffect, feature::kCompressor, feature::kStereo, feature::kMono,
                                 nullptr};

// Keeps the id's text beside the C struct that points into it, so both have the same lifetime.
struct Descriptor {
    std::string id;
    clap_plugin_descriptor desc;
};

// Built once per process, on first use; the classes' texts live as long as the module.
const std::vector<Descriptor>& Descriptors() {
    // The language makes this initialization happen once even when threads race to it. The entries
    // keep the order of PluginClasses, which CreatePlugin relies on.
    static const std::vector<Descriptor> all = [] {
        std::vector<Descriptor> list;
        const auto classes = iplug::PluginClasses();
        list.reserve(classes.size());
        for (const iplug::PluginClass& cls : classes) {
            list.push_back({ReverseDomainId(cls.uri), {}});
            clap_plugin_descriptor& d = list.back().desc;
            d.version = kVersion;
            d.name = cls.name;
            d.vendor = cls.vendor;
            d.url = cls.vendorUrl;
            d.manual_url = "";
            d.support_url = "";
            d.version_text = cls.version;
            d.description = "";
            d.features = kFeatures;
        }
        // A short string keeps its characters inside the object itself, so moving a Descriptor
        // would leave c_str() pointing at the old place. Returning the list hands over the buffer
        // without moving its elements.
        for (Descriptor& d : list) d.desc.id = d.id.c_str();  // after the vector stopped moving
        return list;
    }();
    return all;
}

const clap_plugin* CreatePlugin(const clap_plugin_factory*, const clap_host* host, const char* id) {
    if (!host || !id || !VersionIsCompatible(host->version)) return nullptr;
    const auto classes = iplug::PluginClasses();
    const auto& descriptors = Descriptors();
    // Index i means the same class in both lists, so the matching descriptor also selects the
    // create function.
    for (size_t i = 0; i < descriptors.size(); ++i) {
        if (std::strcmp(descriptors[i].desc.id, id) != 0) continue;
        // Instances are constructed one at a time, process-wide, as in the VST 3 module.
        static std::mutex creationLock;
        // Held until the return, so it covers the PlugClap constructor as well as create(); an
        // unknown id never takes it.
        std::lock_guard lock(creationLock);
        // Owned by the unique_ptr from the start, so a failed allocation of the wrapper doesn't
        // leak the instance.
        std::unique_ptr<iplug::IPlug> core(classes[i].create());
        if (!core) return nullptr;
        auto* plug = new (std::nothrow) iplug::PlugClap(std::move(core), &descriptors[i].desc, host);
        return plug ? plug->Plugin() : nullptr;
    }
    return nullptr;
}

const clap_plugin_factory kFactory{
    [](const clap_plugin_factory*) { return static_cast<uint32_t>(Descriptors().size()); },
    [](const clap_plugin_factory*, uint32_t index) {
        // The address stays valid after the call because the vector is static and never changes
        // once built; an index past the end gives null.
        return index < Descriptors().size() ? &Descriptors()[index].desc : nullptr;
    },
    &CreatePlugin,
};

std::mutex gInitLock;
int gInitCount = 0;

bool Init(const char*) {
    std::lock_guard lock(gInitLock);
    ++gInitCount;
    return true;
}

void Deinit() {
    std::lock_guard lock(gInitLock);
    // An extra Deinit leaves the count at zero instead of taking it negative.
    if (gInitCount > 0) --gInitCount;
}

const void* GetFactory(const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, kPluginFactoryId) == 0) return &kFactory;
    if (std::strcmp(id, kPresetDiscoveryFactoryId) == 0 || std::strcmp(id, kPresetDiscoveryFactoryIdCompat) == 0)
        return &iplug::PresetDiscoveryFactory();
    return nullptr;
}

}  // namespace

// An index past the end gives an empty text, not null, so callers can use the result as a string
// without a check.
const char* iplug::ClapPluginId(size_t classIndex) {
    return classIndex < Descriptors().size() ? Descriptors()[classIndex].desc.id : "";
}

// A data symbol with C linkage, the one thing the module exports.
extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry;
// A const object at namespace scope has internal linkage by default; the declaration above is what
// makes this symbol visible outside the module.
const clap_plugin_entry clap_entry{kVersion, &Init, &Deinit, &GetFactory};
