#include "config/settings.hpp"

#include "base/numbers.hpp"

namespace fs = std::filesystem;

namespace tallymere::config {

namespace {

// The text of a numeric key of the settings section: a whole number in the 32-bit range
// with an optional sign, read by the program's one integer parser. Absent
// reads as empty text, and empty text is not a number either; the message
// names the file and the key.
int integerText(const std::string& text, std::string_view key) {
    // The reader has already removed the blanks around the value; a control
    // character left at either end is not part of a number here, though the
    // parser would pass over it.
    const auto printable = [](char c) { return static_cast<unsigned char>(c) > 32; };
    if (!text.empty() && printable(text.front()) && printable(text.back())) {
        try {
            return parseInteger(text);
        } catch (const ConversionError&) {
            // reported below, naming the key
        }
    }
    const std::string name(key);
    throw ConversionError(text, text.empty() ? "配置文件中" + name + "没有值，应为整数。"
                                             : "配置文件中" + name + "的值“" + text + "”不是有效的整数。");
}

int integerKey(const IniFile& file, std::string_view key) {
    return integerText(file.value(kSection, key).value_or(""), key);
}

// A decimal setting: a negative number keeps the setting as it was.
void applyDecimal(const IniFile& file, std::string_view key, int& target) {
    const int v = integerKey(file, key);
    if (v >= 0) target = v;
}

constexpr std::array<std::string_view, 3> kDecimalKeys{"test_dec", "p_dec", "proc_dec"};

}  // namespace

fs::path getinifn(const fs::path& dir) {
    fs::path file = dir / kFileName;
    std::error_code ec;
    // A link, even a broken one, is there: reading it is refused with its own message.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) throw MissingFileError(file);
    return file;
}

void applyDecimalSettings(const IniFile& file, DecimalSettings& dec) {
    applyDecimal(file, "test_dec", dec.test_dec);
    applyDecimal(file, "p_dec", dec.p_dec);
    applyDecimal(file, "proc_dec", dec.proc_dec);
}

StartupSettings readStartupSettings(const IniFile& file) {
    StartupSettings s;
    try {
        applyDecimalSettings(file, s.decimals);
        s.save_fun = file.value(kSection, "save_fun") == "1";
        const std::string page = file.value(kSection, "fun_num").value_or("");
        if (!page.empty()) s.fun_num = page;
        s.win_max = integerKey(file, "win_max") == 1;
        s.toolbar = integerKey(file, "toolbar") != 0;
    } catch (const ConversionError& e) {
        s.error = e.what();
    }
    // A switch that did not exist when the other keys got their rules: a bad
    // decimal key above does not turn it off, and nothing in it can stop the start.
    s.decimals.exact_p = exactPSetting(file);
    s.geometry = {file.value(kGeometrySection, "geometry").value_or(""),
                  file.value(kGeometrySection, "splitter").value_or("")};
    return s;
}

bool exactPSetting(const IniFile& file) { return file.value(kSection, "exact_p") == "1"; }

StartupSettings qdmrpz(const fs::path& dir) { return readStartupSettings(IniFile::load(getinifn(dir))); }

void writeFunNum(const fs::path& dir, const std::string& pageCode) {
    writeSetting(getinifn(dir), kSection, "fun_num", pageCode);
}

bool writeOnExit(const fs::path& dir, bool save_fun, const std::string& fun_num) {
    if (!save_fun) return false;
    writeFunNum(dir, fun_num);
    return true;
}

void writeWindowGeometry(const fs::path& dir, const WindowGeometry& geometry) {
    const fs::path file = getinifn(dir);
    IniFile ini = IniFile::load(file);
    ini.setValue(kGeometrySection, "geometry", geometry.geometry);
    ini.setValue(kGeometrySection, "splitter", geometry.splitter);
    ini.save(file);
}

WindowSettings readWindowSettings(const IniFile& file) {
    const auto on = [&](std::string_view key) { return file.value(kWindowSection, key) != "0"; };
    WindowSettings s{.save_fun = on("save_fun"),
                     .win_max = on("win_max"),
                     .toolbar = on("toolbar"),
                     .decimals = {},
                     .exact_p = exactPSetting(file)};
    for (std::size_t i = 0; i < kDecimalKeys.size(); ++i)
        s.decimals[i] = file.value(kWindowSection, kDecimalKeys[i]).value_or("");
    return s;
}

DecimalSettings decimalsFromTexts(const std::array<std::string, 3>& texts, DecimalSettings current) {
    int* targets[] = {&current.test_dec, &current.p_dec, &current.proc_dec};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        try {
            const int v = integerText(texts[i], kDecimalKeys[i]);
            if (v >= 0) *targets[i] = v;
        } catch (const ConversionError&) {
            // no number shown: the setting stays as it is
        }
    }
    return current;
}

void saveWindowSettings(const fs::path& dir, const WindowSettings& settings, DecimalSettings current,
                        const SettingsEffects& apply) {
    const fs::path file = getinifn(dir);
    const auto write = [&](std::string_view key, std::string_view value) {
        writeSetting(file, kWindowSection, key, value);
    };
    const auto flag = [](bool on) { return on ? "1" : "0"; };

    write("save_fun", flag(settings.save_fun));
    apply.saveFun(settings.save_fun);
    // Without remembering, the next start opens the four-fold table in table format.
    if (!settings.save_fun) write("fun_num", "1-1");

    write("win_max", flag(settings.win_max));
    apply.maximised(settings.win_max);

    write("toolbar", flag(settings.toolbar));
    apply.toolBar(settings.toolbar);

    write("exact_p", flag(settings.exact_p));
    apply.exactP(settings.exact_p);
    current.exact_p = settings.exact_p;  // so the decimals applied last keep it

    for (std::size_t i = 0; i < kDecimalKeys.size(); ++i) write(kDecimalKeys[i], settings.decimals[i]);
    apply.decimals(decimalsFromTexts(settings.decimals, current));
}

}  // namespace tallymere::config
