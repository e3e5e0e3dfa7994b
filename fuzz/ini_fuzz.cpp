// The kf.ini reader and writer: any file reads and writes back byte for
// byte, and a key written into it reads back with the value written while
// the other keys keep theirs.

#include <string>

#include "config/ini_file.hpp"
#include "fuzz_support.hpp"

using tallymere::config::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text = tallymere::fuzz::asText(data, size);
    IniFile ini = IniFile::fromText(text);
    FUZZ_CHECK(ini.text() == text);

    const std::optional<std::string> testDec = ini.value("Options", "test_dec");
    ini.setValue("options", "FUN_NUM", "7-1");
    const IniFile reread = IniFile::fromText(ini.text());
    FUZZ_CHECK(reread.value("Options", "fun_num") == std::optional<std::string>("7-1"));
    FUZZ_CHECK(reread.value("Options", "test_dec") == testDec);
    return 0;
}
