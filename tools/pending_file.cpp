/*
 * Writes output through a temporary file and keeps the paths of unfinished ones in a fixed table
 * that a signal handler can walk. The constructor creates the file and claims a slot, Write fills
 * it, and Commit closes and renames it; the destructor removes whatever was not committed and then
 * gives the slot back.
 */
#include "tools/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "tools/failure.h"

namespace orvel::tool {

namespace fs = std::filesystem;

namespace {

// The signal handler may only touch fixed storage: a few slots of paths.
constexpr int kSlots = 64;
char slotPaths[kSlots][4096];
std::atomic<bool> slotUsed[kSlots];
std::once_flag handlersInstalled;

void RemovePendingAndDie(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i].load()) unlink(slotPaths[i]);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so the parent sees the true cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

// Returns -1 when the path does not fit with its terminator or all slots are taken. The file still
// works, but only the destructor removes it.
int TakeSlot(const std::string& path) {
    if (path.size() >= sizeof slotPaths[0]) return -1;
    // Renders side by side take slots at once: a slot is claimed before its path is written.
    // A signal between the two unlinks the previous path once more, which is harmless.
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slotUsed[i].compare_exchange_strong(expected, true)) continue;
        std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
        return i;
    }
    return -1;
}

void FreeSlot(int slot) {
    if (slot >= 0) slotUsed[slot].store(false);
}

std::string CannotWrite(const fs::path& target, int error) {
    return "cannot write " + target.string() + ": " + std::strerror(error);
}

}  // namespace

PendingFile::PendingFile(const fs::path& target) : target_(target) {
    std::call_once(handlersInstalled, InstallHandlers);
    std::error_code ec;
    if (fs::is_directory(target, ec)) IoError("cannot write " + target.string() + ": it is a folder");
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string name = ".";
    // Kept in the target's folder so that rename stays on one file system; mkstemp replaces the
    // X's in place.
    name.append(target.filename().string()).append(".orvel-XXXXXX");
    std::string pattern = (folder / name).string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) IoError(CannotWrite(target, errno));
    temp_ = pattern;
    slot_ = TakeSlot(temp_);
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 this gives 0644.
    fchmod(fd_, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(temp_.c_str());
    FreeSlot(slot_);
}

int PendingFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void PendingFile::Commit() {
    if (fd_ >= 0) {
        const int fd = Release();
        // Closing can report a late write error, so it comes before the rename.
        if (close(fd) != 0) IoError(CannotWrite(target_, errno));
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) IoError(CannotWrite(target_, errno));
    // Set last, so after a failed rename the destructor still removes the temporary file.
    committed_ = true;
}

void PendingFile::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that accepts nothing sets no errno, so EIO stands in and the loop cannot spin
        // forever.
        if (n <= 0) IoError(CannotWrite(target_, n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
}

}  // namespace orvel::tool
