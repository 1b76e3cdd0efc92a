// The plug-in classes a module offers, in no format's terms: each face reads this list
// and offers every class in its own form. The plug-in defines the list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace iplug {

class IPlug;

struct PluginClass {
    const char* name;    // as hosts list it
    const char* vendor;  // the maker, with its address and mail
    const char* vendorUrl;
    const char* vendorEmail;
    const char* version;     // "1.0.0"
    uint32_t id[4];          // the class's 16-byte identifier, as four words
    const char* categories;  // "Fx|Dynamics"
    const char* uri;         // the class's address, where a format names classes by one
    // A new instance, or null (no exception leaves it).
    IPlug* (*create)();
    // The names of the class's factory presets, in the order its menu lists them (each one
    // IPlug::LoadFactoryPreset takes); null: none.
    std::vector<std::string> (*factoryPresets)();
};

// Defined by the plug-in.
std::span<const PluginClass> PluginClasses();

}  // namespace iplug
