// The classes the plug-in's modules offer.
#include <new>

#include "editor/presets.h"
#include "framework/plugin_class.h"
#include "plugin/identity.h"
#include "plugin/orvel_comp.h"

namespace iplug {

namespace {

IPlug* CreateOrvelComp() {
    try {
        return new orvel::OrvelComp();
    } catch (...) {
        return nullptr;
    }
}

constexpr PluginClass kClasses[] = {
    {orvel::kPluginName,
     orvel::kMfrName,
     orvel::kMfrUrl,
     orvel::kMfrEmail,
     orvel::kVersionText,
     {orvel::kClassIdWords[0], orvel::kClassIdWords[1], orvel::kClassIdWords[2], orvel::kClassIdWords[3]},
     orvel::kSubCategories,
     orvel::kPluginUri,
     &CreateOrvelComp,
     &orvel::FactoryPresetNames},
};

}  // namespace

std::span<const PluginClass> PluginClasses() { return kClasses; }

}  // namespace iplug
