#include "config/settings.hpp"

#include "base/numbers.hpp"

namespace fs = std::filesystem;

namespace tallymere::config {

namespace {

// A numeric key of the settings section: a whole number in the 32-bit range
// with an optional sign, read by the program's one integer parser. Absent
// reads as empty text, and empty text is not a number either; the message
// names the file and the key.
int integerKey(const IniFile& file, std::string_view key) {
    const std::string text = file.value(kSection, key).value_or("");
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

// A decimal setting: a negative number keeps the setting as it was.
void applyDecimal(const IniFile& file, std::string_view key, int& target) {
    const int v = integerKey(file, key);
    if (v >= 0) target = v;
}

}  // namespace

fs::path getinifn(const fs::path& dir) {
    fs::path file = dir / kFileName;
    std::error_code ec;
    if (fs::status(file, ec).type() == fs::file_type::not_found) throw MissingFileError(file);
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
    return s;
}

StartupSettings qdmrpz(const fs::path& dir) {
    return readStartupSettings(IniFile::load(getinifn(dir)));
}

void writeFunNum(const fs::path& dir, const std::string& pageCode) {
    writeSetting(getinifn(dir), kSection, "fun_num", pageCode);
}

bool writeOnExit(const fs::path& dir, bool save_fun, const std::string& fun_num) {
    if (!save_fun) return false;
    writeFunNum(dir, fun_num);
    return true;
}

}  // namespace tallymere::config
