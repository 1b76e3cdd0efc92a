// An output file that appears only when it is complete: written under a
// temporary name in the target folder and renamed over the target on Commit().
// Until then nothing exists under the target's name, and the temporary file is
// removed when the object goes, and on SIGINT, SIGTERM or SIGHUP; a lock on it
// tells a later run (SweepTemporaries) that it is not a killed run's leftover.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvel::tool {

class PendingFile {
public:
    // Creates the temporary file; an I/O failure naming `target` if that fails.
    explicit PendingFile(const std::filesystem::path& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The open descriptor of the temporary file; after Release() the caller closes it.
    int fd() const { return fd_; }
    int Release();
    const std::filesystem::path& target() const { return target_; }

    // All of `bytes` at the current position; I/O failure naming the target if not.
    void Write(const std::string& bytes);
    // Closes the file if still owned and moves it to the target name.
    void Commit();

private:
    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;  // in the signal handler's list
    bool committed_ = false;
};

// Temporary files of runs that were killed (SIGKILL, a power cut) before they could remove them.
// Only names of PendingFile's pattern, plain files of this user whose lock no live run holds.
struct SweptTemporaries {
    std::vector<std::filesystem::path> removed;  // untouched for kStaleSeconds
    std::vector<std::filesystem::path> kept;     // younger: perhaps a run between its steps
};
constexpr long kStaleSeconds = 60;
// Once per folder and process.
SweptTemporaries SweepTemporaries(const std::filesystem::path& folder);

}  // namespace orvel::tool
