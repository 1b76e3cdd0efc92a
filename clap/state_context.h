#pragma once
// state-context: the state saved or loaded for a purpose (a preset, a duplicate, a project).

#include "clap/streams.h"

namespace clap {

namespace ext {
inline constexpr const char kStateContext[] = "clap.state-context/2";
}  // namespace ext

namespace state_context {
inline constexpr uint32_t kForPreset = 1;
inline constexpr uint32_t kForDuplicate = 2;
inline constexpr uint32_t kForProject = 3;
}  // namespace state_context

struct clap_plugin_state_context {
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream, uint32_t context_type);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream, uint32_t context_type);
};
CLAP_CHECK_LAYOUT(clap_plugin_state_context, 16);
CLAP_CHECK_OFFSET(clap_plugin_state_context, load, 8);

}  // namespace clap
