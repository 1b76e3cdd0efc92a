/*
 * Finds the CLAP module on disk, loads it and passes audio through one plug-in instance block by
 * block. Settings reach the plug-in straight away and are also queued for the block that starts at
 * frame 0. Activation waits until the first Run, which is why settings have to come before it. The
 * running frame count decides which events a block gets and where the song position stands.
 */
#include "tools/clap_render.h"

#include <cmath>
#include <cstdlib>

#include "host/error.h"
#include "tools/failure.h"
#include "tools/instance.h"

namespace orvel::tool {

namespace fs = std::filesystem;
using namespace clap;

namespace {

constexpr const char kModuleName[] = "OrvelComp.clap";
constexpr const char kOrvelId[] = "example.brennwald-audio.orvel-comp";
constexpr const char kOrvelProId[] = "example.brennwald-audio.orvel-comp-pro";

}  // namespace

// An explicit path is returned without looking at the disk, so a wrong one only shows when the
// module is loaded.
fs::path FindClapModule(const std::optional<std::string>& explicitPath) {
    if (explicitPath) return fs::absolute(*explicitPath);
    std::vector<fs::path> candidates;
    for (const fs::path& vst3 : DefaultBundleCandidates()) candidates.push_back(vst3.parent_path() / kModuleName);
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(fs::path(home) / ".clap" / kModuleName);
    std::string looked;
    for (const fs::path& candidate : candidates) {
        // With an error code, a candidate that can't be examined counts as absent instead of
        // throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    PluginError("no " + std::string(kModuleName) + " found (looked in " + looked +
                "); build it with ./scripts/build or pass --plugin PATH");
}

ClapRender::ClapRender(const fs::path& module, double rate, int maxBlock, bool pro) : rate_(rate), maxBlock_(maxBlock) {
    try {
        module_ = std::make_unique<host::ClapModule>(module);
        // The plug-in is created from the loaded module, so this order matters; member order in
        // the class also destroys plugin_ before module_.
        plugin_ = std::make_unique<host::ClapPlugin>(*module_, pro ? kOrvelProId : kOrvelId);
    } catch (const host::Error& e) {
        PluginError(std::string("the CLAP module ") + module.string() + ": " + e.what());
    }
}

void ClapRender::SetValue(std::uint32_t id, double plain) {
    // Outside processing the values take effect at once; the first block carries them too.
    host::ClapEvents now, ignored;
    now.paramValue(0, id, plain);
    plugin_->params().flush(plugin_->plugin(), now.input(), ignored.output());
    first_.paramValue(0, id, plain);
}

template <class Sample>
void ClapRender::Run(Sample* const in[2], Sample* const key[2], Sample* const out[2], std::uint32_t frames) {
    if (!started_) {
        started_ = true;
        if (!plugin_->activate(rate_, 1, static_cast<uint32_t>(maxBlock_)))
            PluginError("the CLAP plug-in refused to start at " + std::to_string(static_cast<long>(rate_)) +
                        " Hz with blocks of " + std::to_string(maxBlock_));
    }
    clap_event_transport t{};
    if (transport_) {
        t.header = {sizeof t, 0, kCoreEventSpaceId, event::kTransport, 0};
        t.flags =
            transport::kHasTempo | transport::kHasBeatsTimeline | transport::kHasTimeSignature | transport::kIsPlaying;
        t.tempo = transport_->bpm;
        t.tsig_num = static_cast<uint16_t>(transport_->numerator);
        t.tsig_denom = static_cast<uint16_t>(transport_->denominator);
        // At 48000 Hz and 120 BPM, frame 24000 is 0.5 s, thus 1 quarter, stored as 1 *
        // kBeatTimeFactor.
        const double quarters = double(position_) / rate_ * transport_->bpm / 60.0;
        t.song_pos_beats = static_cast<beattime>(std::llround(quarters * static_cast<double>(kBeatTimeFactor)));
    }
    // key is read only if UseKey(true) was called; otherwise the plug-in gets an empty list.
    const std::vector<Sample*> ins{in[0], in[1]},
        keys = key_ ? std::vector<Sample*>{key[0], key[1]} : std::vector<Sample*>{}, outs{out[0], out[1]};
    static const host::ClapEvents none;
    const host::ClapEvents& events = position_ == 0 ? first_ : none;
    if (plugin_->process<Sample>(ins, keys, outs, frames, events, transport_ ? &t : nullptr) != status::kContinue)
        PluginError("the CLAP plug-in failed to process a block at " + std::to_string(position_));
    // Advanced only after success, so the message above names the failing block's first frame.
    position_ += frames;
}

// The template's body is visible only here, so another sample type needs its own line.
template void ClapRender::Run<float>(float* const[2], float* const[2], float* const[2], std::uint32_t);
template void ClapRender::Run<double>(double* const[2], double* const[2], double* const[2], std::uint32_t);

}  // namespace orvel::tool
