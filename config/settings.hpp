#pragma once
// The settings file kf.ini: where it is, what the program reads from it at
// start-up and what it writes back at exit.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimals.hpp"
#include "config/ini_file.hpp"

namespace tallymere::config {

inline constexpr std::string_view kFileName = "kf.ini";
// The one settings section. The start-up read and the exit write spell it
// "Options", the settings window "options"; names match regardless of case,
// and the spelling only shows when a write has to create the section.
inline constexpr std::string_view kSection = "Options";
inline constexpr std::string_view kWindowSection = "options";
// The main window's place, size and splitter, in a section of their own.
inline constexpr std::string_view kGeometrySection = "Window";

// The main window as the user left it: texts that the window wrote and alone
// reads (its geometry and its splitter's state, base64); empty when none.
struct WindowGeometry {
    std::string geometry;
    std::string splitter;
};

// Path of kf.ini in dir (the executable's folder, or another folder in tests
// and in the command line's --config). Checks every time that the file is
// there; if not, throws MissingFileError ("配置文件不存在"), on which the
// program shows the message and ends with exit code 0.
std::filesystem::path getinifn(const std::filesystem::path& dir);

// What the start-up read gives the main window. Defaults first, then the
// file's values.
struct StartupSettings {
    DecimalSettings decimals;  // test_dec, p_dec, proc_dec (3, 4, 2 by default)
    bool save_fun = false;  // save-page flag: kf.ini's "1" reopens fun_num at the next start
    std::string fun_num = "1-1";  // page code of the function to reopen
    bool win_max = false;  // start with the main window maximised
    bool toolbar = true;  // show the tool bar panel
    // decimals.exact_p: the t and F reports add the exact p-value and the 95%
    // confidence interval (exact_p "1"; absent or any other text is off).
    // Set when a numeric key was not an integer: the read stopped at that
    // key, the keys before it kept their values and the rest their defaults.
    // The window shows this message and goes on starting.
    std::optional<std::string> error;
    // Where the main window was at the last exit; read whatever the other keys hold.
    WindowGeometry geometry;
};

// Applies the keys of the settings section in their fixed order: test_dec,
// p_dec, proc_dec (a negative number keeps the default), save_fun (only "1"
// turns remembering on), fun_num (empty gives "1-1"), win_max (1 maximises),
// toolbar (0 hides). A numeric key that is absent, empty or not an integer
// ends the read, with the conversion message in error. exact_p is no part of
// that chain: it is read whatever the other keys hold, and a text other than
// "1" or "0" only leaves it off.
StartupSettings readStartupSettings(const IniFile& file);

// The exact_p switch of the settings section: on only when the key is
// exactly "1", so that absent, empty or unexpected texts keep the reports as
// they have always been.
bool exactPSetting(const IniFile& file);

// Sets the defaults and applies kf.ini from dir. Throws MissingFileError when
// the file is missing and FileAccessError when it cannot be read; a bad key
// does not throw (see StartupSettings::error).
StartupSettings qdmrpz(const std::filesystem::path& dir);

// Applies the three decimal keys to dec by the start-up rules, throwing
// ConversionError at the first one that is not an integer (keys before it
// stay applied). The command line reads a --config file with this.
void applyDecimalSettings(const IniFile& file, DecimalSettings& dec);

// Writes the current page code as fun_num of section "Options" in dir's kf.ini.
void writeFunNum(const std::filesystem::path& dir, const std::string& pageCode);

// The exit write: fun_num is written only when the save-page flag is on.
// Returns whether anything was written.
bool writeOnExit(const std::filesystem::path& dir, bool save_fun, const std::string& fun_num);

// Writes the main window's geometry and splitter into their section of dir's
// kf.ini, in one save.
void writeWindowGeometry(const std::filesystem::path& dir, const WindowGeometry& geometry);

// What the settings window shows of the file: the three switches, the
// exact-p switch and the three decimal texts.
struct WindowSettings {
    bool save_fun = false;  // CheckBox1, "退出时保存正使用的功能页面位置"
    bool win_max = false;  // CheckBox2, "窗口最大化显示"
    bool toolbar = true;  // CheckBox4, "显示工具栏"
    std::array<std::string, 3> decimals;  // test_dec, p_dec, proc_dec as texts
    bool exact_p = false;  // CheckBox5, "显示精确p值和置信区间"
};

// The settings window's view of the file: each of the three switches is on
// unless its key is exactly "0" (an absent key is on); exact_p is on only
// when its key is exactly "1" (an absent key is off, as at start-up); the
// decimal keys are taken as they stand, an absent key as empty text.
WindowSettings readWindowSettings(const IniFile& file);

// What saving the settings window changes in the running program besides the
// file. Each one runs right after the key it mirrors has been written.
struct SettingsEffects {
    std::function<void(bool)> saveFun;  // the save-page flag
    std::function<void(bool)> maximised;  // the main window maximised, or back to normal
    std::function<void(bool)> toolBar;  // the tool bar panel shown or hidden
    std::function<void(bool)> exactP;  // exact p-values and intervals in the next t and F reports
    std::function<void(const DecimalSettings&)> decimals;  // the decimal settings of the next computation
};

// The decimal settings after a save of these three texts (test_dec, p_dec,
// proc_dec): a text that is a whole number of 0 or more replaces its
// setting; a negative number keeps it, as at start-up, and so does a text
// that is no number at all (an empty field), rather than failing the save.
DecimalSettings decimalsFromTexts(const std::array<std::string, 3>& texts, DecimalSettings current);

// The settings window's save, in its fixed order, into section "options" of
// dir's kf.ini: save_fun ("0" also resets fun_num to "1-1", so that the next
// start opens the four-fold table), win_max, toolbar, exact_p ("1" or "0"),
// then the three decimal texts as they stand, then the in-memory decimal
// settings (which carry the exact-p switch just saved). Throws
// MissingFileError when the file is gone and FileAccessError when a write
// fails; the steps before the failing one keep their effect, in the file and
// in the program, and nothing after it happens.
void saveWindowSettings(const std::filesystem::path& dir, const WindowSettings& settings, DecimalSettings current,
                        const SettingsEffects& apply);

}  // namespace tallymere::config
