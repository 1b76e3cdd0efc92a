// The entry points Linux hosts call instead of InitDll and ExitDll.
#include "vst3/base.h"

extern "C" {

VST3_EXPORT bool InitDll();
VST3_EXPORT bool ExitDll();

// The library handle is not needed: nothing is loaded from the bundle at run time.
VST3_EXPORT bool ModuleEntry(void*) { return InitDll(); }

VST3_EXPORT bool ModuleExit() { return ExitDll(); }

}  // extern "C"
