// Writes the LV2 bundle's Turtle files from the parameter table and the factory presets:
//   orvel_lv2_ttl OUTPUT_FOLDER
// makes manifest.ttl, one file per plug-in (stereo, mono), ui.ttl and presets.ttl there. Nothing
// in them is written by hand.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "lv2/ports.h"
#include "params/parameter_table.h"

namespace {

using orvel::ParameterDescription;
namespace lv2 = orvel::lv2;

constexpr const char* kPrefixes = R"(@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix opts:  <http://lv2plug.in/ns/ext/options#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .
@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix time:  <http://lv2plug.in/ns/ext/time#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .

)";

// A decimal literal in every locale: always with a point, never in exponent form.
std::string Decimal(double v) {
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double:
    // 0.05 stays 0.05. It ignores the locale, unlike printf or a stream.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, end);
    // A whole number comes out bare: -18 gives "-18", which becomes "-18.0". Without the point
    // Turtle would read it as an integer, not a decimal.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Makes a Turtle string literal. A quote or backslash inside the text gets a backslash before it,
// so that it can't end the literal early. Line breaks pass through unchanged, so texts must be
// single lines.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Uri(const std::string& uri) { return "<" + uri + ">"; }

// A preset's address fragment: its name in lower case, words joined by '-'.
std::string Slug(const std::string& name) {
    std::string out;
    // The character is taken as unsigned because isalnum and tolower accept no negative values
    // other than EOF.
    for (unsigned char c : name) {
        // A run of other characters gives one '-', and none at the start or end. "Drum Bus (Fast)"
        // becomes "drum-bus-fast": the space adds a '-', the opening bracket adds no second one,
        // and the '-' from the closing bracket is popped after the loop.
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// Maps the table's unit text to a term of the LV2 units vocabulary. Any other text, including the
// empty unit of list parameters, gives an empty string, and ParameterPort then writes no unit. A
// new unit in the table needs an entry here to appear in the Turtle.
std::string UnitOf(const std::string& unit) {
    static const std::map<std::string, std::string> units = {
        {"dB", "units:db"}, {"%", "units:pc"}, {"Hz", "units:hz"}, {"ms", "units:ms"}};
    const auto it = units.find(unit);
    return it == units.end() ? "" : it->second;
}

struct Preset {
    orvel::Edition edition;
    std::string name;
    std::array<double, orvel::kNumProParams> values;
};

// Each factory preset of both menus as an instance of each class has it after choosing it
// from the defaults, with its editor's value rules (the narrow Type control: other models
// arrive as VCA; the Pro class's form sets its advanced parameters too).
std::vector<Preset> FactoryPresets() {
    std::vector<Preset> presets;
    // One list of names, the one the CLAP face lists, each applied in each class's form.
    for (const orvel::Edition edition : {orvel::Edition::kNarrow, orvel::Edition::kPro}) {
        const bool extendedForm = edition == orvel::Edition::kPro;
        for (const std::string& name : orvel::FactoryPresetNames()) {
            Preset p{edition, name, {}};
            for (const ParameterDescription& d : orvel::ParameterTable(edition)) p.values[d.id] = d.defaultValue;
            orvel::ApplyPresetRows(
                orvel::PresetTagByName(name), extendedForm, [&](int param) { return p.values[param]; },
                [&](int param, double value) { p.values[param] = value; });
            presets.push_back(std::move(p));
        }
    }
    return presets;
}

std::string PresetUri(const Preset& p) { return std::string(lv2::PresetUriPrefix(p.edition)) + Slug(p.name); }

void AudioPort(std::ostream& o, const lv2::Plugin& plugin, unsigned index, bool input, const std::string& symbol,
               const std::string& name, const char* group, const char* channel, bool sidechain) {
    o << "    lv2:port [\n"
      << "        a lv2:AudioPort, " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
      << "        lv2:index " << index << " ;\n"
      << "        lv2:symbol " << Quoted(symbol) << " ;\n"
      << "        lv2:name " << Quoted(name) << " ;\n"
      << "        pg:group " << Uri(std::string(plugin.uri) + "#" + group) << " ;\n";
    if (sidechain) o << "        lv2:portProperty lv2:isSideChain, lv2:connectionOptional ;\n";
    o << "        lv2:designation " << channel << " ;\n"
      << "    ] ;\n";
}

// One bus: a port per channel, "in_l"/"In L" in stereo, "in"/"In" in mono.
void AudioBus(std::ostream& o, const lv2::Plugin& plugin, unsigned (lv2::PortMap::*index)(int) const, bool input,
              const char* symbol, const char* name, const char* group, bool sidechain) {
    const lv2::PortMap& ports = plugin.ports;
    if (ports.channels == 1) {
        AudioPort(o, plugin, (ports.*index)(0), input, symbol, name, group, "pg:center", sidechain);
        return;
    }
    AudioPort(o, plugin, (ports.*index)(0), input, std::string(symbol) + "_l", std::string(name) + " L", group,
              "pg:left", sidechain);
    AudioPort(o, plugin, (ports.*index)(1), input, std::string(symbol) + "_r", std::string(name) + " R", group,
              "pg:right", sidechain);
}

void ParameterPort(std::ostream& o, const ParameterDescription& p) {
    const bool list = p.kind == ParameterDescription::Kind::kList;
    o << "    lv2:port [\n"
      << "        a lv2:InputPort, lv2:ControlPort ;\n"
      << "        lv2:index " << p.id << " ;\n"
      << "        lv2:symbol " << Quoted(p.symbol) << " ;\n"
      << "        lv2:name " << Quoted(p.name) << " ;\n"
      << "        lv2:default " << Decimal(p.defaultValue) << " ;\n"
      << "        lv2:minimum " << Decimal(p.minValue) << " ;\n"
      << "        lv2:maximum " << Decimal(p.maxValue) << " ;\n";
    if (const std::string unit = UnitOf(p.unit); !unit.empty()) o << "        units:unit " << unit << " ;\n";
    if (p.kind == ParameterDescription::Kind::kInteger) o << "        lv2:portProperty lv2:integer ;\n";
    if (!p.automatable) o << "        lv2:portProperty pprops:notAutomatic ;\n";
    if (list) {
        o << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
        for (size_t v = 0; v < p.texts.size(); ++v)
            o << "        lv2:scalePoint [ rdfs:label " << Quoted(p.texts[v]) << " ; rdf:value "
              << Decimal(static_cast<double>(v)) << " ] ;\n";
    } else if (p.shape == ParameterDescription::Shape::kExponential) {
        o << "        lv2:portProperty pprops:logarithmic ;\n";
    }
    o << "    ] ;\n";
}

std::string PluginTtl(const lv2::Plugin& plugin) {
    std::ostringstream o;
    const std::string uri = plugin.uri;
    const lv2::PortMap& ports = plugin.ports;
    const char* group = ports.channels == 1 ? "pg:MonoGroup" : "pg:StereoGroup";
    o << kPrefixes;
    // The plug-in at the class's address is the project, with its homepage and maintainer;
    // the others belong to it (a homepage names one project only).
    const bool project = uri == lv2::kClassUri;
    // The mixer strip's picture is a host's extension without a published vocabulary: what
    // its two addresses are is said here.
    o << Uri(lv2::kInlineDisplayInterfaceUri) << " a lv2:ExtensionData .\n"
      << Uri(lv2::kInlineDisplayQueueDrawUri) << " a lv2:Feature .\n\n";
    o << Uri(uri) << "\n";
    if (project)
        o << "    a lv2:Plugin, lv2:CompressorPlugin, doap:Project ;\n"
          << "    doap:homepage <https://www.brennwald-audio.example> ;\n"
          << "    doap:maintainer [ foaf:name \"Brennwald\" ; foaf:homepage <https://www.brennwald-audio.example> ; "
             "foaf:mbox <mailto:info@brennwald-audio.example> ] ;\n";
    else
        o << "    a lv2:Plugin, lv2:CompressorPlugin ;\n"
          << "    lv2:project " << Uri(lv2::kClassUri) << " ;\n";
    o << "    doap:name " << Quoted(plugin.name)
      << " ;\n"
      // LV2 has no major version (the URI is it) and reads an odd minor as a development
      // build: the project's major and minor become one even, ever-growing number.
      << "    lv2:minorVersion " << 2 * (1000 * ORVEL_VERSION_MAJOR + ORVEL_VERSION_MINOR) << " ;\n"
      << "    lv2:microVersion " << ORVEL_VERSION_PATCH
      << " ;\n"
      // Without urid:map the plug-in runs without the host's time (bare hosts like lv2apply);
      // the host's largest block only sets the length of the pieces blocks run in.
      << "    lv2:optionalFeature lv2:hardRTCapable, urid:map, opts:options, " << Uri(lv2::kInlineDisplayQueueDrawUri)
      << " ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n"
      << "    lv2:extensionData " << Uri(lv2::kInlineDisplayInterfaceUri) << " ;\n"
      << "    pg:mainInput " << Uri(uri + "#main_in") << " ;\n"
      << "    pg:mainOutput " << Uri(uri + "#main_out") << " ;\n"
      << "    ui:ui " << Uri(lv2::kUiUri) << " ;\n";
    for (const ParameterDescription& p : orvel::ParameterTable(plugin.edition)) ParameterPort(o, p);
    o << "    lv2:port [\n"
      << "        a lv2:InputPort, lv2:ControlPort ;\n"
      << "        lv2:index " << ports.Enabled() << " ;\n"
      << "        lv2:symbol \"enabled\" ;\n"
      << "        lv2:name \"Enabled\" ;\n"
      << "        lv2:designation lv2:enabled ;\n"
      << "        lv2:portProperty lv2:toggled, lv2:integer ;\n"
      << "        lv2:default 1.0 ;\n"
      << "        lv2:minimum 0.0 ;\n"
      << "        lv2:maximum 1.0 ;\n"
      << "    ] ;\n";
    AudioBus(o, plugin, &lv2::PortMap::Input, true, "in", "In", "main_in", false);
    AudioBus(o, plugin, &lv2::PortMap::Output, false, "out", "Out", "main_out", false);
    AudioBus(o, plugin, &lv2::PortMap::Key, true, "key", "Sidechain", "sidechain_in", true);
    o << "    lv2:port [\n"
      << "        a lv2:InputPort, atom:AtomPort ;\n"
      << "        atom:bufferType atom:Sequence ;\n"
      << "        atom:supports time:Position ;\n"
      << "        lv2:designation lv2:control ;\n"
      << "        lv2:portProperty lv2:connectionOptional ;\n"
      << "        lv2:index " << ports.Control() << " ;\n"
      << "        lv2:symbol \"control\" ;\n"
      << "        lv2:name \"Control\" ;\n"
      << "    ] ;\n"
      << "    lv2:port [\n"
      << "        a lv2:OutputPort, lv2:ControlPort ;\n"
      << "        lv2:index " << ports.GainReduction() << " ;\n"
      << "        lv2:symbol \"gain_reduction\" ;\n"
      << "        lv2:name \"Gain Reduction\" ;\n"
      << "        lv2:portProperty lv2:connectionOptional ;\n"
      << "        lv2:default 0.0 ;\n"
      << "        lv2:minimum 0.0 ;\n"
      << "        lv2:maximum " << Decimal(lv2::kGainReductionMaxDb) << " ;\n"
      << "        units:unit units:db ;\n"
      << "    ] ;\n"
      << "    lv2:port [\n"
      << "        a lv2:OutputPort, lv2:ControlPort ;\n"
      << "        lv2:index " << ports.Latency() << " ;\n"
      << "        lv2:symbol \"latency\" ;\n"
      << "        lv2:name \"Latency\" ;\n"
      << "        lv2:designation lv2:latency ;\n"
      << "        lv2:portProperty lv2:reportsLatency, lv2:integer, lv2:connectionOptional, pprops:notOnGUI ;\n"
      << "        lv2:default 0.0 ;\n"
      << "        lv2:minimum 0.0 ;\n"
      << "        lv2:maximum 0.0 ;\n"
      << "        units:unit units:frame ;\n"
      << "    ] .\n\n";

    o << Uri(uri + "#main_in") << "\n"
      << "    a pg:InputGroup, " << group << " ;\n"
      << "    lv2:symbol \"main_in\" ;\n"
      << "    rdfs:label \"Input\" .\n\n"
      << Uri(uri + "#main_out") << "\n"
      << "    a pg:OutputGroup, " << group << " ;\n"
      << "    lv2:symbol \"main_out\" ;\n"
      << "    rdfs:label \"Output\" ;\n"
      << "    pg:source " << Uri(uri + "#main_in") << " .\n\n"
      << Uri(uri + "#sidechain_in") << "\n"
      << "    a pg:InputGroup, " << group << " ;\n"
      << "    lv2:symbol \"sidechain_in\" ;\n"
      << "    rdfs:label \"Sidechain\" ;\n"
      << "    pg:sideChainOf " << Uri(uri + "#main_in") << " .\n";
    return o.str();
}

// One UI for every plug-in of the bundle.
std::string UiTtl() {
    std::ostringstream o;
    o << kPrefixes;
    // The editor reads the engine's meters and history directly: it needs the instance.
    o << Uri(lv2::kUiUri) << "\n"
      << "    a ui:X11UI ;\n"
      << "    ui:binary <" << lv2::kBinaryName << "> ;\n"
      << "    lv2:requiredFeature ui:idleInterface, ui:parent, <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "    lv2:optionalFeature ui:resize, ui:noUserResize, ui:touch, opts:options ;\n"
      << "    lv2:extensionData ui:idleInterface .\n";
    return o.str();
}

// Factory presets set parameter ports only, which a class's stereo and mono plug-ins have alike.
std::string AppliesTo(orvel::Edition edition) {
    std::string out;
    for (const lv2::Plugin& p : lv2::kPlugins)
        if (p.edition == edition) out += (out.empty() ? "" : ", ") + Uri(p.uri);
    return out;
}

std::string PresetsTtl(const std::vector<Preset>& presets) {
    std::ostringstream o;
    o << kPrefixes;
    for (const Preset& p : presets) {
        o << Uri(PresetUri(p)) << "\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo " << AppliesTo(p.edition) << " ;\n"
          << "    rdfs:label " << Quoted(p.name);
        for (const ParameterDescription& d : orvel::ParameterTable(p.edition))
            o << " ;\n    lv2:port [ lv2:symbol " << Quoted(d.symbol) << " ; pset:value " << Decimal(p.values[d.id])
              << " ]";
        o << " .\n\n";
    }
    return o.str();
}

std::string ManifestTtl(const std::vector<Preset>& presets) {
    std::ostringstream o;
    o << kPrefixes;
    for (const lv2::Plugin& p : lv2::kPlugins)
        o << Uri(p.uri) << "\n"
          << "    a lv2:Plugin ;\n"
          << "    lv2:binary <" << lv2::kBinaryName << "> ;\n"
          << "    rdfs:seeAlso <" << p.ttlFile << ">, <ui.ttl> .\n\n";
    o << Uri(lv2::kUiUri) << "\n"
      << "    a ui:X11UI ;\n"
      << "    ui:binary <" << lv2::kBinaryName << "> ;\n"
      << "    rdfs:seeAlso <ui.ttl> .\n\n";
    for (const Preset& p : presets)
        o << Uri(PresetUri(p)) << "\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo " << AppliesTo(p.edition) << " ;\n"
          << "    rdfs:seeAlso <presets.ttl> .\n\n";
    return o.str();
}

// Replaces the file only when its text changes, so that a rebuild leaves the bundle as it was.
bool Write(const std::filesystem::path& path, const std::string& text) {
    {
        // The reader lives in its own block so that it is closed before the same file is opened
        // for writing.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        // A file that can't be opened leaves the stream failed, so a missing file counts as
        // changed and gets written.
        if (in && old.str() == text) return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the last buffered bytes, so a full disk shows up in the stream's state
    // before it is tested. The destructor would drop that error.
    out.close();
    if (!out) std::fprintf(stderr, "orvel_lv2_ttl: cannot write %s\n", path.string().c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvel_lv2_ttl OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::vector<Preset> presets = FactoryPresets();
    bool ok = Write(folder / "manifest.ttl", ManifestTtl(presets)) && Write(folder / "ui.ttl", UiTtl()) &&
              Write(folder / "presets.ttl", PresetsTtl(presets));
    for (const lv2::Plugin& p : lv2::kPlugins) ok = ok && Write(folder / p.ttlFile, PluginTtl(p));
    return ok ? 0 : 1;
}
