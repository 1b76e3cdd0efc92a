// Only the core and the plug-in: what a new face starts from.
#include "framework/editor_session.h"
#include "framework/iplug.h"
#include "framework/plugin_class.h"
#include "framework/run_loop.h"
#include "plugin/orvel_comp.h"
