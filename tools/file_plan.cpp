#include "tools/file_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include "tools/failure.h"

namespace orvel::tool {

namespace fs = std::filesystem;

namespace {

// The path with links and ".." resolved as far as it exists.
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist yet, as is usual for an
    // output.
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    // The fallback tidies the path as text, without following links.
    return ec ? fs::absolute(p).lexically_normal() : r;
}

std::string NodeKind(fs::file_type type) {
    switch (type) {
        case fs::file_type::character:
        case fs::file_type::block: return "a device";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::socket: return "a socket";
        default: return "not a plain file";
    }
}

}  // namespace

bool FoldsCase(const fs::path& folder) {
    // A folder not made yet takes the rules of the one it will be made in: a volume's rules are
    // the volume's, and a case-folding ext4 folder hands its flag to the folders made in it.
    std::error_code ec;
    fs::path probed = folder;
    while (!fs::is_directory(probed, ec) && probed.has_relative_path() && probed != probed.parent_path())
        probed = probed.parent_path();
    static std::mutex mutex;
    static std::map<fs::path, bool> known;
    std::lock_guard lock(mutex);
    if (const auto it = known.find(probed); it != known.end()) return it->second;
    // Asked of the folder itself, which knows its rules (exFAT, FAT, NTFS, a case-folding ext4
    // folder, a FUSE mount of any of them): a file made there, looked up in the other case.
    std::string name = (probed / ".orvel-case-probe-XXXXXX").string();
    bool folds = false;
    if (const int fd = mkstemp(name.data()); fd >= 0) {
        close(fd);
        std::string swapped = name;
        const std::size_t base = name.size() - fs::path(name).filename().string().size();
        for (std::size_t i = base; i < swapped.size(); ++i) {
            const auto c = static_cast<unsigned char>(swapped[i]);
            swapped[i] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
        }
        struct stat st {};
        // The tests' seam: a machine without a case-insensitive folder looks the probe up as
        // one would; the probe itself is made, or not, as anywhere.
        const char* seam = std::getenv("ORVEL_TEST_FOLD_CASE");
        folds = (seam && *seam == '1') || stat(swapped.c_str(), &st) == 0;
        unlink(name.c_str());
    }
    known[probed] = folds;
    return folds;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb, ee;
    // Hard links share no name: only the file system knows them.
    if (fs::exists(a, ea) && fs::exists(b, eb)) return fs::equivalent(a, b, ee);
    const fs::path ra = Resolved(a), rb = Resolved(b);
    if (ra == rb) return true;
    // Where one does not exist yet, the names are compared by the folder's rules: one folder,
    // and names that differ only in case where it folds them (ASCII letters only).
    const std::string na = ra.filename().string(), nb = rb.filename().string();
    if (na.size() != nb.size() || !std::equal(na.begin(), na.end(), nb.begin(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        }))
        return false;
    const fs::path fa = ra.parent_path(), fb = rb.parent_path();
    const bool oneFolder = fs::exists(fa, ea) && fs::exists(fb, eb) ? fs::equivalent(fa, fb, ee) : fa == fb;
    return oneFolder && FoldsCase(fa);
}

void CheckFilePlan(const std::vector<PlannedFile>& inputs, const std::vector<PlannedFile>& outputs, bool overwrite) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const PlannedFile& out = outputs[i];
        for (size_t j = 0; j < inputs.size(); ++j) {
            const PlannedFile& in = inputs[j];
            if (!SameFile(out.path, in.path)) continue;
            if (out.replaces == static_cast<int>(j)) {
                if (overwrite) continue;
                UsageError(out.role + " " + out.path + " is the input " + in.path +
                           "; pass --overwrite to replace it when the render is complete");
            }
            UsageError(out.role + " " + out.path + " is " + in.role + " " + in.path + "; name another file for " +
                       out.role);
        }
        for (size_t j = 0; j < i; ++j)
            if (SameFile(out.path, outputs[j].path))
                UsageError(out.role + " " + out.path + " and " + outputs[j].role + " " + outputs[j].path +
                           " are the same file; name another for one of them");
    }
    for (const PlannedFile& out : outputs) {
        std::error_code ec;
        const auto status = fs::symlink_status(out.path, ec);
        const auto target = fs::status(out.path, ec);
        if (fs::is_directory(target)) IoError("cannot write " + out.path + ": it is a folder");
        // A device, FIFO or socket (or a link to one) would be replaced by a plain file, which as root on
        // /dev/null breaks the machine; writing into it suits no container that seeks back to its header.
        if (fs::exists(target) && !fs::is_regular_file(target))
            IoError("cannot write " + out.path + ": it is " + NodeKind(target.type()) +
                    (fs::is_symlink(status) ? " (through a link)" : "") +
                    ", and orvel replaces only plain files; write to a file, to \"-\" (standard output) or "
                    "render with -n");
        bool isInput = false;
        for (const PlannedFile& in : inputs) isInput = isInput || SameFile(out.path, in.path);
        if (fs::exists(status) && !overwrite && !isInput)
            UsageError(out.role + " " + out.path + " exists; pass --overwrite (or -y) to replace it");
        const fs::path folder =
            fs::path(out.path).parent_path().empty() ? fs::path(".") : fs::path(out.path).parent_path();
        if (!fs::is_directory(folder, ec)) IoError("cannot write " + out.path + ": no folder " + folder.string());
        if (access(folder.c_str(), W_OK) != 0)
            IoError("cannot write " + out.path + ": the folder " + folder.string() + " is not writable");
    }
}

}  // namespace orvel::tool
