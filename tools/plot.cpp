// `orvel plot`: pictures of what the plug-in does, drawn with the project's own
// drawing layer.
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/failure.h"

namespace orvel::tool {

int PlotCommand(const std::vector<std::string>&) { UsageError("plot is not available in this build yet"); }

}  // namespace orvel::tool
