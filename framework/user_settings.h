// The user's own settings for a plug-in, kept across projects in a small text file of its
// own: $XDG_CONFIG_HOME (or ~/.config) on Linux, %APPDATA% on Windows, in a folder named
// after the plug-in. Lines "key=value"; whatever cannot be read counts as absent.
#pragma once

#include <filesystem>
#include <string>

namespace iplug {

class UserSettings {
public:
    // The file of `pluginName`; an empty path when the system names no configuration folder.
    static std::filesystem::path FileFor(const std::string& pluginName);

    // The editor's zoom in percent: one of kZoomPercents, else 100 (file missing, damaged,
    // unreadable, or a value from elsewhere).
    static int ReadZoomPercent(const std::filesystem::path& file);
    // Writes the file complete or not at all (the folder is made when missing). False when
    // it cannot be written, e.g. a read-only folder; the zoom then lasts for the session.
    static bool WriteZoomPercent(const std::filesystem::path& file, int percent);

    static constexpr int kZoomPercents[] = {75, 100, 125, 150, 200};
    static bool IsZoomPercent(int percent);
};

}  // namespace iplug
