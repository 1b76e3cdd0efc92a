// The files one command reads and writes, checked together before any work:
// no output may be an input or another output (through links and ".." too),
// and an existing file is replaced only when the user said so.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvel::tool {

struct PlannedFile {
    std::string path;
    std::string role;  // "the input", "the plot", ... for messages
    // For an output: the input it may replace with --overwrite (its own audio), or -1.
    int replaces = -1;
};

// Usage failure naming both files for an output that is an input (other than
// the one it `replaces`, with `overwrite`) or another output; usage failure for
// an existing output without `overwrite`; I/O failure for an output whose
// folder is missing or not writable. Inputs need not exist.
void CheckFilePlan(const std::vector<PlannedFile>& inputs, const std::vector<PlannedFile>& outputs, bool overwrite);

// True if `a` and `b` name the same file, existing or not: by identity where both exist, else
// by name, in one folder, ignoring case where that folder does (FoldsCase).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True if names in `folder` that differ only in case are one file; asked of the folder.
bool FoldsCase(const std::filesystem::path& folder);

}  // namespace orvel::tool
