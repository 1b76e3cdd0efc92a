// `orvel info`: the module as a host sees it: factory, classes, the instance's
// buses and its parameters with their defaults.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/instance.h"
#include "tools/render.h"

namespace orvel::tool {

namespace {

// A raw string, so the line breaks typed here are part of the text.
const char* const kInfoDescription = R"(Prints what a host sees of the plug-in: factory and class information, buses,
latency, and every parameter with its id, title, units, step count, default
(normalised and as text) and flags. The id is what --set accepts as NAME.)";

const char* const kInfoFooter = R"(This edition's analog model adds a noise floor near -116 dBFS and a little hum,
and the soft clip keeps the output at or below 0 dBFS; both are editor settings
the editor does not show, so they keep their defaults.)";

// Lower-case hex with a prefix: 20 gives "0x14". The longest result for a 32-bit value is 10
// characters and the terminator, so 16 bytes hold it.
std::string Hex(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", value);
    return buf;
}

// The separator goes in front of a part once the text is no longer empty, so none trails:
// {"unicode", "license check"} gives "unicode, license check". An empty list reads "none", which
// keeps the brackets that callers put around it from being empty.
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
    return text.empty() ? "none" : text;
}

// The raw value stands in front of the names because a bit this list does not know would otherwise
// vanish from the output. With just kUnicode set (bit 4) the result is "0x10 (unicode)".
std::string FactoryFlags(vst3::int32 flags) {
    using F = vst3::PFactoryInfo;
    std::vector<std::string> names;
    if (flags & F::kClassesDiscardable) names.push_back("classes discardable");
    if (flags & F::kLicenseCheck) names.push_back("license check");
    if (flags & F::kComponentNonDiscardable) names.push_back("component non-discardable");
    if (flags & F::kUnicode) names.push_back("unicode");
    return Hex(static_cast<unsigned>(flags)) + " (" + Join(names) + ")";
}

// Built like FactoryFlags, from the class's own set of bits: 3 gives "0x3 (distributable, simple
// mode)", and 0 gives "0x0 (none)".
std::string ClassFlags(vst3::uint32 flags) {
    std::vector<std::string> names;
    if (flags & vst3::kDistributable) names.push_back("distributable");
    if (flags & vst3::kSimpleModeSupported) names.push_back("simple mode");
    return Hex(flags) + " (" + Join(names) + ")";
}

// Names alone, without the hex value, since this is the last column of the parameter table. A bit
// not listed here is therefore not shown at all.
std::string ParameterFlags(vst3::int32 flags) {
    using P = vst3::ParameterInfo;
    std::vector<std::string> names;
    if (flags & P::kCanAutomate) names.push_back("automate");
    if (flags & P::kIsReadOnly) names.push_back("read-only");
    if (flags & P::kIsWrapAround) names.push_back("wrap-around");
    if (flags & P::kIsList) names.push_back("list");
    if (flags & P::kIsHidden) names.push_back("hidden");
    if (flags & P::kIsProgramChange) names.push_back("program change");
    if (flags & P::kIsBypass) names.push_back("bypass");
    return Join(names);
}

std::string Channels(int count) {
    if (count == 1) return "mono";
    if (count == 2) return "stereo";
    return std::to_string(count) + " channels";
}

// Prints one line per audio bus in one direction; event buses are not asked for. The heading
// "buses" appears on the first input line alone, so the inputs have to be printed before the
// outputs for the block to read as one.
void PrintBuses(const host::Plugin& plugin, vst3::BusDirection direction, const char* label) {
    const auto buses = plugin.buses(vst3::kAudio, direction);
    for (size_t i = 0; i < buses.size(); ++i) {
        const host::Bus& b = buses[i];
        std::printf("%-11s %s %zu  %-8s %s, %s%s\n", i == 0 && direction == vst3::kInput ? "buses" : "", label, i,
                    b.name.c_str(), Channels(b.channelCount).c_str(), b.busType == vst3::kMain ? "main" : "aux",
                    (b.flags & vst3::BusInfo::kDefaultActive) ? ", active by default" : "");
    }
}

// Describes the class the instance was made from, while the text output walks through all classes
// of the factory. The parameter list comes from ParametersJson, so it carries current values as
// well as defaults.
nlohmann::json InfoJson(const Instance& instance) {
    const host::Module& module = instance.module();
    const host::Plugin& plugin = instance.plugin();
    const host::FactoryInfo factory = module.factoryInfo();
    nlohmann::json j;
    j["module"] = module.binaryPath().string();
    j["factory"] = {{"vendor", factory.vendor}, {"url", factory.url}, {"email", factory.email}};
    j["class"] = {{"name", instance.classInfo().name},
                  {"id", instance.classInfo().cid.toString()},
                  {"version", instance.classInfo().version},
                  {"subCategories", instance.classInfo().subCategories}};
    j["latencySamples"] = plugin.latencySamples();
    j["parameters"] = ParametersJson(instance);
    return j;
}

}  // namespace

// The options are bound to the local variables by reference, so they must be registered before
// Parse fills them. Arguments are checked before the bundle is looked for and loaded, so a stray
// file name is reported without running any plug-in code.
int InfoCommand(const std::vector<std::string>& args) {
    std::optional<std::string> pluginPath, className;
    bool json = false;
    CommandLine line("info", "info [--plugin PATH] [--class NAME] [--json]", kInfoDescription, kInfoFooter);
    AddClassOption(line.app(), className);
    line.app()
        .add_option("--plugin", pluginPath,
                    "another bundle (default: the one built next to the tool, then ~/.vst3/OrvelComp.vst3)")
        ->type_name("PATH");
    line.app().add_flag("--json", json, "the same as JSON");
    if (!line.Parse(args)) return kExitOk;
    if (!line.positional().empty())
        UsageError("info takes no file names, got " + Quoted(line.positional()[0]) + "; see orvel info --help");

    // A missing bundle, an unknown class name or a failed load ends the command inside this line;
    // what follows can rely on a working instance.
    const Instance instance(FindBundle(pluginPath), EditionNamed(className));
    const host::Module& module = instance.module();
    const host::Plugin& plugin = instance.plugin();
    const host::FactoryInfo factory = module.factoryInfo();

    // Returns before any of the text lines, so that standard output holds nothing but the JSON
    // document.
    if (json) {
        // The string from dump lives until the end of the full expression, so its c_str is still
        // valid while puts reads it. The 2 is the indentation.
        std::puts(InfoJson(instance).dump(2).c_str());
        return kExitOk;
    }
    std::printf("%-11s %s\n", "module", module.binaryPath().c_str());
    std::printf("%-11s %s, %s, %s, flags %s\n", "factory", factory.vendor.c_str(), factory.url.c_str(),
                factory.email.c_str(), FactoryFlags(factory.flags).c_str());
    // Lists what the factory offers, whichever class the instance below was created from.
    for (const host::ClassInfo& c : module.classes()) {
        std::printf("%-11s %s [%s] %s\n", "class", c.name.c_str(), c.category.c_str(), c.subCategories.c_str());
        // An empty label keeps this line under the class line above it. Optional texts that are
        // empty become "-" so that the commas still separate something. 0x7FFFFFFF is the VST3
        // constant for an unlimited number of instances, hence "many" in place of the number.
        std::printf("%-11s id %s, version %s, %s, vendor %s, cardinality %s, flags %s\n", "", c.cid.toString().c_str(),
                    c.version.empty() ? "-" : c.version.c_str(), c.sdkVersion.empty() ? "-" : c.sdkVersion.c_str(),
                    c.vendor.empty() ? "-" : c.vendor.c_str(),
                    c.cardinality == 0x7FFFFFFF ? "many" : std::to_string(c.cardinality).c_str(),
                    ClassFlags(c.classFlags).c_str());
    }
    std::printf("%-11s %s, %s controller, latency %u samples, tail %u samples, samples %s\n", "instance",
                instance.classInfo().name.c_str(), plugin.isSingleComponent() ? "single-component" : "separate",
                plugin.latencySamples(), plugin.tailSamples(),
                plugin.canProcessSampleSize(vst3::kSample64) ? "32 and 64 bit" : "32 bit");
    // Inputs first, as PrintBuses puts the heading on input bus 0. The space after "in" makes both
    // labels three characters wide, so the bus numbers line up.
    PrintBuses(plugin, vst3::kInput, "in ");
    PrintBuses(plugin, vst3::kOutput, "out");

    const auto& params = instance.parameters();
    std::printf("%-11s %zu\n", "parameters", params.size());
    // These column widths repeat those of the row format in the loop below; change both together
    // or the headings drift away from their columns.
    std::printf("%7s  %-24s %-5s %5s  %-8s %-16s %s\n", "id", "title", "units", "steps", "default", "default text",
                "flags");
    for (const host::Parameter& p : params) {
        // The plug-in formats its own default, and "?" marks a parameter it gives no text for. The
        // unit is added here, with its space, just where there is one: a text "4.0" with the unit
        // "dB" prints as "4.0 dB".
        const std::string text = plugin.paramStringByValue(p.id, p.defaultNormalizedValue).value_or("?");
        const std::string units = p.units.empty() ? "" : " " + p.units;
        std::printf("%7u  %-24s %-5s %5d  %-8.4f %-16s %s\n", p.id, p.title.c_str(), p.units.c_str(), p.stepCount,
                    p.defaultNormalizedValue, (text + units).c_str(), ParameterFlags(p.flags).c_str());
    }
    return kExitOk;
}

}  // namespace orvel::tool
