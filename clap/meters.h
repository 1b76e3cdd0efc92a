#pragma once
// What a host's mixer shows of a plug-in without its editor: the gain change now, and small
// curves the host draws itself. Both are drafts of the format.

#include "clap/base.h"

namespace clap {

namespace ext {
inline constexpr const char kGainAdjustmentMetering[] = "clap.gain-adjustment-metering/0";
inline constexpr const char kMiniCurveDisplay[] = "clap.mini-curve-display/3";
}  // namespace ext

struct clap_plugin_gain_adjustment_metering {
    // Audio thread: dB at the end of the last block; negative for a reduction, 0 for none.
    double (*get)(const clap_plugin* plugin);
};
CLAP_CHECK_LAYOUT(clap_plugin_gain_adjustment_metering, 8);

namespace mini_curve {
inline constexpr int32_t kUnspecified = 0;
inline constexpr int32_t kGainResponse = 1;
inline constexpr int32_t kPhaseResponse = 2;
inline constexpr int32_t kTransferCurve = 3;  // x dB in, y dB out
inline constexpr int32_t kGainReduction = 4;
inline constexpr int32_t kTimeSeries = 5;
inline constexpr uint32_t kCurveChanged = 1u << 0;
inline constexpr uint32_t kAxisNameChanged = 1u << 1;
}  // namespace mini_curve

struct clap_mini_curve_display_curve_hints {
    double x_min, x_max, y_min, y_max;
};
CLAP_CHECK_LAYOUT(clap_mini_curve_display_curve_hints, 32);

struct clap_mini_curve_display_curve_data {
    int32_t curve_kind;
    // The host's: values[0] leftmost; 0 and 0xFFFF are not drawn, 1 is the bottom, 0xFFFE the top.
    uint16_t* values;
    uint32_t values_count;
};
CLAP_CHECK_LAYOUT(clap_mini_curve_display_curve_data, 24);
CLAP_CHECK_OFFSET(clap_mini_curve_display_curve_data, values, 8);
CLAP_CHECK_OFFSET(clap_mini_curve_display_curve_data, values_count, 16);

struct clap_plugin_mini_curve_display {
    uint32_t (*get_curve_count)(const clap_plugin* plugin);
    // Main thread: fills the curves' values; the curves rendered.
    uint32_t (*render)(const clap_plugin* plugin, clap_mini_curve_display_curve_data* curves, uint32_t curves_size);
    void (*set_observed)(const clap_plugin* plugin, bool is_observed);
    bool (*get_axis_name)(const clap_plugin* plugin, uint32_t curve_index, char* x_name, char* y_name,
                          uint32_t name_capacity);
};
CLAP_CHECK_LAYOUT(clap_plugin_mini_curve_display, 32);
CLAP_CHECK_OFFSET(clap_plugin_mini_curve_display, render, 8);
CLAP_CHECK_OFFSET(clap_plugin_mini_curve_display, set_observed, 16);
CLAP_CHECK_OFFSET(clap_plugin_mini_curve_display, get_axis_name, 24);

struct clap_host_mini_curve_display {
    // Main thread: the axes' ranges the host would like for a kind; false: none.
    bool (*get_hints)(const clap_host* host, uint32_t kind, clap_mini_curve_display_curve_hints* hints);
    // Main thread: dynamic, the host renders again now and then; static, the plug-in says when.
    void (*set_dynamic)(const clap_host* host, bool is_dynamic);
    void (*changed)(const clap_host* host, uint32_t flags);
};
CLAP_CHECK_LAYOUT(clap_host_mini_curve_display, 24);
CLAP_CHECK_OFFSET(clap_host_mini_curve_display, set_dynamic, 8);
CLAP_CHECK_OFFSET(clap_host_mini_curve_display, changed, 16);

}  // namespace clap
