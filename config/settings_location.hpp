#pragma once
// Which kf.ini the programs use. A portable copy keeps its kf.ini beside the
// executable; an installed copy cannot write there, so each user gets a copy
// of the installed default in their own configuration folder
// ($XDG_CONFIG_HOME/tallymere, or ~/.config/tallymere), made on first start.

#include <filesystem>
#include <optional>
#include <vector>

#include "config/ini_file.hpp"

namespace tallymere::config {

// The places a settings file may be.
struct SettingsPlaces {
    std::filesystem::path programDir;  // the executable's folder
    std::filesystem::path userDir;  // the user's folder for the file; empty when there is no home
    // The installed defaults the user's file is made from, the first that
    // exists counting: <prefix>/share/tallymere/kf.ini beside the installed
    // programs, then tallymere/kf.ini in each $XDG_CONFIG_DIRS folder
    // (/etc/xdg by default), then a kf.ini beside the executable that cannot
    // be written.
    std::vector<std::filesystem::path> defaults;
};

// The places for a program in programDir, from the environment (HOME,
// XDG_CONFIG_HOME, XDG_CONFIG_DIRS). Relative folders in the XDG variables
// are ignored, as freedesktop.org's base directory rules ask.
SettingsPlaces settingsPlaces(const std::filesystem::path& programDir);

// The folder whose kf.ini is in use: the executable's folder when a kf.ini
// is there and both it and the folder can be written (the save replaces the
// file through a new one beside it); otherwise the user's folder. Without a
// user folder the executable's folder stays in use.
std::filesystem::path settingsDir(const SettingsPlaces& places);

// The user's folder, or the kf.ini in the folder in use, may not be used:
// the folder is a symbolic link, is not a folder, or belongs to another user,
// or kf.ini is a symbolic link. Its message names the path and says that the
// program goes on with the default settings, which it does not keep.
class UnsafeSettingsError : public FileAccessError {
public:
    using FileAccessError::FileAccessError;
};

// Why the folder in use, or its kf.ini, may not be used; nothing when it
// may. A folder that does not exist yet may be used (it is made).
std::optional<std::string> settingsRefusal(const SettingsPlaces& places);

// The desktop program's start: settingsDir(), and when that is the user's
// folder and its kf.ini is missing, the folder (mode 0700) and the file are
// made from the first default that exists. With no default at all nothing is
// made, and the missing file is reported as ever. A file that cannot be made
// throws FileAccessError ("无法写入配置文件：<path>"); a folder or file
// that may not be used (settingsRefusal) throws UnsafeSettingsError.
std::filesystem::path prepareSettingsDir(const SettingsPlaces& places);

// A private folder (mode 0700) in the system's temporary folder holding a
// copy of the first default as kf.ini, for a program that goes on without
// the user's own settings: they apply while it runs and are removed with
// this object. Without any default the folder holds no kf.ini, and the
// missing file is reported as ever.
class RunOnlySettings {
public:
    explicit RunOnlySettings(const SettingsPlaces& places);
    ~RunOnlySettings();
    RunOnlySettings(const RunOnlySettings&) = delete;
    RunOnlySettings& operator=(const RunOnlySettings&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// The file that tallymere-cli reads when --config is not given: the file in
// use if it exists and may be used (settingsRefusal), else the default the
// user's file would be made from, else none (the built-in defaults). The
// command line only reads; it never makes the user's file.
std::optional<std::filesystem::path> settingsFileToRead(const SettingsPlaces& places);

}  // namespace tallymere::config
