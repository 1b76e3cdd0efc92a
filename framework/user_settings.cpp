/*
 * Keeps the editor zoom as a `zoom=` line in a small settings file per plug-in, below the user's
 * configuration folder. The path is worked out first and then passed to the reading and writing
 * calls. An empty path, from a missing folder or plug-in name, reads as 100 and makes writing
 * fail. Reading falls back to 100 for content it can't accept, while writing replaces the file
 * through a temporary one.
 */
#include "framework/user_settings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#include <process.h>

#include <cwchar>
#else
#include <unistd.h>
#endif

namespace iplug {

namespace fs = std::filesystem;

namespace {

constexpr const char* kZoomKey = "zoom";
constexpr std::uintmax_t kMaxFileSize = 4096;  // ours are a few bytes: anything larger is not ours

fs::path ConfigFolder() {
#if defined(_WIN32)
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData && *appData) return fs::path(appData);
    return {};
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return fs::path(xdg);  // relative values are to be ignored
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / ".config";
    return {};
#endif
}

int ProcessId() {
#if defined(_WIN32)
    return static_cast<int>(_getpid());
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace

fs::path UserSettings::FileFor(const std::string& pluginName) {
    const fs::path folder = ConfigFolder();
    if (folder.empty() || pluginName.empty()) return {};
    return folder / fs::u8path(pluginName) / "settings.ini";
}

bool UserSettings::IsZoomPercent(int percent) {
    return std::find(std::begin(kZoomPercents), std::end(kZoomPercents), percent) != std::end(kZoomPercents);
}

int UserSettings::ReadZoomPercent(const fs::path& file) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxFileSize || ec) return 100;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int zoom = 100;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // The key must match up to the '=' exactly: "zoom =100" is skipped because of its blank.
        if (eq == std::string::npos || line.compare(0, eq, kZoomKey) != 0) continue;
        int value = 0;
        const char* first = line.data() + eq + 1;
        const char* last = line.data() + line.size();
        const auto [end, error] = std::from_chars(first, last, value);
        // The number must fill the rest of the line: "110x" parses as 110 but stops at the x,
        // giving 100. The loop goes on, so the last zoom line decides, even when it is unusable.
        zoom = error == std::errc() && end == last && IsZoomPercent(value) ? value : 100;
    }
    return zoom;
}

bool UserSettings::WriteZoomPercent(const fs::path& file, int percent) {
    if (file.empty() || !IsZoomPercent(percent)) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    static std::atomic<unsigned> counter{0};
    fs::path temp = file;
    // Process id and counter keep simultaneous writers, in one process or several, off each
    // other's temporary file.
    temp += ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << kZoomKey << '=' << std::to_string(percent) << '\n';
        // Closing flushes the buffer, so a full disk shows in the stream state tested next.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (!ec) return true;
    fs::remove(temp, ec);
    return false;
}

}  // namespace iplug
