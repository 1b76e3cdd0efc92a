// What a CLAP host's mixer shows without the editor: the gain change now (gain-adjustment
// metering) and the transfer curve it draws itself (mini-curve display).
#pragma once

namespace iplug {

// The table for extension `id` where it is one of these, else null.
const void* MeterExtension(const char* id);

}  // namespace iplug
