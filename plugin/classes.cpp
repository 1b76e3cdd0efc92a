// The classes the plug-in's modules offer.
#include <new>

#include "editor/presets.h"
#include "framework/plugin_class.h"
#include "plugin/identity.h"
#include "plugin/orvel_comp.h"

namespace iplug {

namespace {

// One instantiation for each edition: the edition is a template argument, so the function itself
// takes none and its address fits the plain pointer in the table.
template <orvel::Edition edition>
IPlug* CreateOrvelComp() {
    // No exception passes to the caller: an allocation or constructor that throws gives null
    // instead, so the caller must test for it.
    try {
        return new orvel::OrvelComp(edition);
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
     &CreateOrvelComp<orvel::Edition::kNarrow>,
     &orvel::FactoryPresetNames},
    {orvel::kProPluginName,
     orvel::kMfrName,
     orvel::kMfrUrl,
     orvel::kMfrEmail,
     orvel::kVersionText,
     {orvel::kProClassIdWords[0], orvel::kProClassIdWords[1], orvel::kProClassIdWords[2], orvel::kProClassIdWords[3]},
     orvel::kSubCategories,
     orvel::kProPluginUri,
     &CreateOrvelComp<orvel::Edition::kPro>,
     &orvel::FactoryPresetNames},
};

}  // namespace

// The span views the static table without copying it, so it stays valid while the module is
// loaded.
std::span<const PluginClass> PluginClasses() { return kClasses; }

}  // namespace iplug
