#include "config/settings_location.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "config/ini_file.hpp"
#include "config/settings.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tallymere::config {

namespace {

// The folder of the installed defaults, relative to the installed programs'
// folder (set by the build from the install layout).
#ifndef TALLYMERE_DEFAULTS_FROM_PROGRAM
#define TALLYMERE_DEFAULTS_FROM_PROGRAM "../share/tallymere"
#endif

constexpr std::string_view kAppFolder = "tallymere";

// An environment variable's value when it holds an absolute path.
std::optional<fs::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

bool writable(const fs::path& p) {
#ifdef _WIN32
    return ::_waccess(p.c_str(), 2) == 0;
#else
    return ::access(p.c_str(), W_OK) == 0;
#endif
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

std::optional<fs::path> firstDefault(const SettingsPlaces& places) {
    for (const fs::path& candidate : places.defaults)
        if (present(candidate)) return candidate;
    return std::nullopt;
}

const std::string kGoesOn = "。本次运行使用默认设置，所作更改不会保存。";

}  // namespace

SettingsPlaces settingsPlaces(const fs::path& programDir) {
    SettingsPlaces places;
    places.programDir = programDir;
    if (const auto home = absoluteEnv("XDG_CONFIG_HOME"))
        places.userDir = *home / kAppFolder;
    else if (const auto userHome = absoluteEnv("HOME"))
        places.userDir = *userHome / ".config" / kAppFolder;

    places.defaults.push_back((programDir / TALLYMERE_DEFAULTS_FROM_PROGRAM / kFileName).lexically_normal());
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const fs::path dir(std::string(list.substr(0, colon)));
        if (dir.is_absolute()) places.defaults.push_back(dir / kAppFolder / kFileName);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    places.defaults.push_back(programDir / kFileName);
    return places;
}

fs::path settingsDir(const SettingsPlaces& places) {
    const fs::path beside = places.programDir / kFileName;
    if (places.userDir.empty() || (present(beside) && writable(beside) && writable(places.programDir)))
        return places.programDir;
    return places.userDir;
}

std::optional<std::string> settingsRefusal(const SettingsPlaces& places) {
    const fs::path dir = settingsDir(places);
#ifndef _WIN32
    // The folder itself, not what a link in its place names: another user
    // who owns the folder, or the place a link leads to, could read the
    // settings (the service's login among them) or hand the program theirs.
    struct stat st {};
    if (dir == places.userDir && ::lstat(dir.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return "设置文件夹是符号链接，未使用：" + pathText(dir) + kGoesOn;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return "设置文件夹不属于当前用户，未使用：" + pathText(dir) + kGoesOn;
    }
#endif
    const fs::path file = dir / kFileName;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec))) return "配置文件是符号链接，未使用：" + pathText(file) + kGoesOn;
    return std::nullopt;
}

fs::path prepareSettingsDir(const SettingsPlaces& places) {
    if (const std::optional<std::string> refusal = settingsRefusal(places)) throw UnsafeSettingsError(*refusal);
    const fs::path dir = settingsDir(places);
    const fs::path file = dir / kFileName;
    if (dir == places.programDir || present(file)) return dir;
    const std::optional<fs::path> source = firstDefault(places);
    if (!source) return dir;

    std::error_code ec;
    if (!present(dir)) {
        fs::create_directories(dir, ec);
        // Only the user reads the folder: the file may hold the service's login.
        if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) throw FileAccessError("无法写入配置文件：" + pathText(file));
    }
    // The copy is written whole or not at all, so a start that is cut short
    // never leaves half a file for the next one.
    IniFile::load(*source, Links::Follow).save(file);
    return dir;
}

RunOnlySettings::RunOnlySettings(const SettingsPlaces& places) {
#ifdef _WIN32
    std::error_code ec;
    dir_ = fs::temp_directory_path(ec) / ("tallymere-settings-" + std::to_string(::_getpid()));
    fs::create_directories(dir_, ec);
    if (ec) throw FileAccessError("无法写入配置文件：" + pathText(dir_ / kFileName));
#else
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tallymere-settings-XXXXXX").string();
    // mkdtemp makes the folder with mode 0700, under a name no one else has.
    if (ec || !::mkdtemp(pattern.data())) throw FileAccessError("无法写入配置文件：" + pattern);
    dir_ = pattern;
#endif
    try {
        if (const std::optional<fs::path> source = firstDefault(places))
            IniFile::load(*source, Links::Follow).save(dir_ / kFileName);
    } catch (...) {
        fs::remove_all(dir_, ec);
        throw;
    }
}

RunOnlySettings::~RunOnlySettings() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::optional<fs::path> settingsFileToRead(const SettingsPlaces& places) {
    const fs::path inUse = settingsDir(places) / kFileName;
    if (!settingsRefusal(places) && present(inUse)) return inUse;
    // An installed default may be a link (to a file of the package); the
    // file it names is read.
    const std::optional<fs::path> source = firstDefault(places);
    std::error_code ec;
    if (source) {
        const fs::path real = fs::canonical(*source, ec);
        if (!ec) return real;
    }
    return source;
}

}  // namespace tallymere::config
