/*
 * Gives a host's mixer two read-outs taken straight from the core: the current gain change in dB,
 * and a transfer curve sampled over the host's axes. MeterExtension hands out the two tables,
 * whose entries keep no state and look up instance and host on each call.
 */
#include "clap_face/meters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clap/meters.h"
#include "clap_face/plug_clap.h"

namespace iplug {

using namespace clap;

namespace {

const clap_plugin_gain_adjustment_metering kGainMetering{
    [](const clap_plugin* p) {
        const IPlug& core = PlugClap::Of(p).Core();
        const double db = core.GetGainReductionDb();
        // The core counts reduction as positive and the host wants the change: 6 becomes -6. `!(db
        // > 0)` also catches NaN.
        return core.GetBypassed() || !(db > 0) || !std::isfinite(db) ? 0.0 : -db;
    },
};

// The curve's axes where the host has no wish: both in dB, from the noise floor of a mix
// to a little over full scale.
constexpr clap_mini_curve_display_curve_hints kAxes{-60, 6, -60, 6};

const clap_host_mini_curve_display* HostCurves(const clap_plugin* p) {
    const clap_host* host = PlugClap::Of(p).Host();
    return host && host->get_extension
               ? static_cast<const clap_host_mini_curve_display*>(host->get_extension(host, ext::kMiniCurveDisplay))
               : nullptr;
}

uint32_t RenderTransferCurve(const clap_plugin* p, clap_mini_curve_display_curve_data* curves, uint32_t size) {
    const IPlug& core = PlugClap::Of(p).Core();
    // Just the first curve of the array is filled, whatever its size.
    if (!curves || size == 0 || !curves->values || curves->values_count == 0) return 0;
    clap_mini_curve_display_curve_hints axes = kAxes;
    const auto* host = HostCurves(p);
    if (host && host->get_hints && !host->get_hints(PlugClap::Of(p).Host(), mini_curve::kTransferCurve, &axes))
        axes = kAxes;
    // Written as negations so that NaN limits fail too; empty or reversed ones would spoil the
    // divisions below.
    if (!(axes.x_max > axes.x_min) || !(axes.y_max > axes.y_min)) axes = kAxes;
    curves->curve_kind = mini_curve::kTransferCurve;
    const uint32_t n = curves->values_count;
    for (uint32_t i = 0; i < n; ++i) {
        // With three values on the default axes the inputs are -60, -27 and 6. A single value sits
        // at x_min, which avoids dividing by zero.
        const double in = axes.x_min + (axes.x_max - axes.x_min) * (n > 1 ? double(i) / (n - 1) : 0.0);
        double out = 0;
        if (!core.StripCurve(in, out)) return 0;
        // Zero is kept for "not drawn", so the visible range maps to 1 through 65534: on the
        // default axes an output of -60 gives 1, -27 gives 32768 and 6 gives 65534.
        const double at = (out - axes.y_min) / (axes.y_max - axes.y_min);
        // Outside the axes: not drawn.
        curves->values[i] = at < 0 || at > 1 ? 0 : static_cast<uint16_t>(1 + std::lround(at * 0xFFFD));
    }
    return 1;
}

const clap_plugin_mini_curve_display kMiniCurve{
    [](const clap_plugin* p) {
        // A trial at 0 dB: a core that has no curve to give reports a count of zero.
        double out = 0;
        return PlugClap::Of(p).Core().StripCurve(0, out) ? 1u : 0u;
    },
    &RenderTransferCurve,
    [](const clap_plugin* p, bool observed) {
        // The curve follows the settings: a host that draws it renders it again now and then.
        if (const auto* host = HostCurves(p); observed && host && host->set_dynamic)
            host->set_dynamic(PlugClap::Of(p).Host(), true);
    },
    [](const clap_plugin*, uint32_t curve, char* x, char* y, uint32_t capacity) {
        constexpr const char kIn[] = "Input (dB)", kOut[] = "Output (dB)";
        // Measured by the longer label, 12 bytes with its terminator, so both fit.
        if (curve != 0 || !x || !y || capacity < sizeof kOut) return false;
        std::memcpy(x, kIn, sizeof kIn);
        std::memcpy(y, kOut, sizeof kOut);
        return true;
    },
};

}  // namespace

const void* MeterExtension(const char* id) {
    if (std::strcmp(id, ext::kGainAdjustmentMetering) == 0) return &kGainMetering;
    if (std::strcmp(id, ext::kMiniCurveDisplay) == 0) return &kMiniCurve;
    return nullptr;
}

}  // namespace iplug
