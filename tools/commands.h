// The tool's commands, each on the arguments after its name; each returns the
// exit code or throws a Failure.
#pragma once

#include <string>
#include <vector>

namespace orvel::tool {

int RenderCommand(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& args);
int DemoCommand(const std::vector<std::string>& args);
int ShotCommand(const std::vector<std::string>& args);
int PresetsCommand(const std::vector<std::string>& args);

}  // namespace orvel::tool
