#include "tools/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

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

constexpr const char* kTempTail = ".orvel-XXXXXX";

// ".NAME.orvel-XXXXXX", NAME cut (at a UTF-8 character's start) so the whole fits the folder's name limit.
std::string TempName(const fs::path& folder, const std::string& name) {
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit < 32) limit = 255;
    const std::size_t room = static_cast<std::size_t>(limit) - 1 - std::strlen(kTempTail);
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    std::string temp(1, '.');
    temp.append(name, 0, keep).append(kTempTail);
    return temp;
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
    std::string pattern = (folder / TempName(folder, target.filename().string())).string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) IoError(CannotWrite(target, errno));
    // Held while the file is ours: a later run tells a killed run's leftovers by the lock being free.
    flock(fd_, LOCK_EX | LOCK_NB);
    temp_ = pattern;
    slot_ = TakeSlot(temp_);
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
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

namespace {

// ".NAME.orvel-XXXXXX": what PendingFile names its temporary files. Matched by hand: jobs sweep
// on their own threads, and std::regex touches the shared locale.
bool IsOurTemporaryName(std::string_view name) {
    constexpr std::string_view kMark = ".orvel-";
    constexpr size_t kSuffix = 6;
    if (name.size() < 1 + 1 + kMark.size() + kSuffix || name[0] != '.') return false;
    const std::string_view tail = name.substr(name.size() - kSuffix - kMark.size());
    if (!tail.starts_with(kMark)) return false;
    for (const char c : tail.substr(kMark.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

SweptTemporaries SweepTemporaries(const fs::path& folder) {
    SweptTemporaries swept;
    static std::mutex mutex;
    static std::set<fs::path> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(fs::absolute(folder)).second) return swept;
    }
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return swept;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsOurTemporaryName(name)) continue;
        const fs::path path = folder / name;
        struct stat st {};
        // Only plain files of this user that no live run holds, untouched for a while (the lock is
        // free for a moment between a file's creation and its lock, and between its close and rename).
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!held) {
            if (now - st.st_mtime >= kStaleSeconds && unlink(path.c_str()) == 0)
                swept.removed.push_back(path);
            else
                swept.kept.push_back(path);
        }
        close(fd);
    }
    closedir(dir);
    return swept;
}

}  // namespace orvel::tool
