#include "config/settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tallymere::config;

// The full file that the build ships, with one key replaced.
std::string fileWith(const std::string& key, const std::string& value) {
    std::string text =
        "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=0\r\nfun_num=1-1\r\nwin_max=0\r\ntoolbar=1\r\n";
    const std::size_t at = text.find("\n" + key + "=") + 1;
    const std::size_t end = text.find('\r', at);
    text.replace(at, end - at, key + "=" + value);
    return text;
}

struct Expected {
    int test_dec = 3, p_dec = 4, proc_dec = 2;
    bool save_fun = false;
    std::string fun_num = "1-1";
    bool win_max = false, toolbar = true;
};

void expectSettings(const StartupSettings& s, const Expected& e, const std::string& label) {
    EXPECT_EQ(s.decimals.test_dec, e.test_dec) << label;
    EXPECT_EQ(s.decimals.p_dec, e.p_dec) << label;
    EXPECT_EQ(s.decimals.proc_dec, e.proc_dec) << label;
    EXPECT_EQ(s.save_fun, e.save_fun) << label;
    EXPECT_EQ(s.fun_num, e.fun_num) << label;
    EXPECT_EQ(s.win_max, e.win_max) << label;
    EXPECT_EQ(s.toolbar, e.toolbar) << label;
}

TEST(StartupRead, AppliesEachKeyByItsRule) {
    struct Case {
        std::string text;
        Expected expected;
    } cases[] = {
        {fileWith("test_dec", "3"), {}},
        {fileWith("save_fun", "1"), {.save_fun = true}},
        {fileWith("save_fun", "yes"), {}},       // only "1" turns remembering on
        {fileWith("save_fun", ""), {}},
        {fileWith("fun_num", "7"), {.fun_num = "7"}},
        {fileWith("fun_num", "9"), {.fun_num = "9"}},  // unknown codes are the window's business
        {fileWith("fun_num", ""), {.fun_num = "1-1"}},
        {fileWith("test_dec", "-1"), {.test_dec = 3}},
        {fileWith("test_dec", "12"), {.test_dec = 12}},
        {fileWith("p_dec", "0"), {.p_dec = 0}},
        {fileWith("proc_dec", " +7 "), {.proc_dec = 7}},
        {fileWith("proc_dec", "-5"), {.proc_dec = 2}},
        {fileWith("win_max", "1"), {.win_max = true}},
        {fileWith("win_max", "2"), {.win_max = false}},
        {fileWith("toolbar", "0"), {.toolbar = false}},
        {fileWith("toolbar", "5"), {.toolbar = true}},
        {fileWith("toolbar", "-1"), {.toolbar = true}},
        {"[OPTIONS]\ntest_dec=5\np_dec=6\nproc_dec=1\nsave_fun=1\nfun_num=1-3\nwin_max=1\ntoolbar=0\n",
         {5, 6, 1, true, "1-3", true, false}},
    };
    for (const Case& c : cases) {
        const StartupSettings s = readStartupSettings(IniFile::fromText(c.text));
        EXPECT_FALSE(s.error) << c.text;
        expectSettings(s, c.expected, c.text);
    }
}

TEST(StartupRead, ANumericKeyThatIsNotAnIntegerStopsTheRead) {
    struct Case {
        std::string text;
        Expected expected;  // keys before the bad one applied, the rest default
        const char* message;
    } cases[] = {
        {fileWith("test_dec", "abc"), {}, "配置文件中test_dec的值“abc”不是有效的整数。"},
        {"[Options]\ntest_dec=5\np_dec=6\nproc_dec=2.5\nsave_fun=1\nfun_num=7\nwin_max=1\ntoolbar=0\n",
         {.test_dec = 5, .p_dec = 6}, "配置文件中proc_dec的值“2.5”不是有效的整数。"},
        {"[Options]\ntest_dec=1\np_dec=2\nproc_dec=3\nsave_fun=1\nfun_num=7\nwin_max=\ntoolbar=0\n",
         {1, 2, 3, true, "7", false, true}, "配置文件中win_max没有值，应为整数。"},
        {"[Options]\ntest_dec=1\np_dec=2\nproc_dec=3\nsave_fun=1\nfun_num=7\nwin_max=1\n",  // toolbar absent
         {1, 2, 3, true, "7", true, true}, "配置文件中toolbar没有值，应为整数。"},
        {fileWith("p_dec", "99999999999"), {}, "配置文件中p_dec的值“99999999999”不是有效的整数。"},
        {fileWith("p_dec", "5\v"), {}, "配置文件中p_dec的值“5\v”不是有效的整数。"},  // a control character is no blank
        {"[other]\ntest_dec=5\n", {}, "配置文件中test_dec没有值，应为整数。"},
    };
    for (const Case& c : cases) {
        const StartupSettings s = readStartupSettings(IniFile::fromText(c.text));
        EXPECT_EQ(s.error, c.message) << c.text;
        expectSettings(s, c.expected, c.text);
    }
}

TEST(StartupRead, TheShippedDefaultFileGivesTheDefaults) {
    // The source copy, read only; the copy beside the built programs is the user's.
    const fs::path shipped = fs::path(TALLYMERE_SOURCE_DIR) / "config" / "kf.ini";
    const StartupSettings s = readStartupSettings(IniFile::load(shipped));
    EXPECT_FALSE(s.error);
    expectSettings(s, {}, "shipped kf.ini");
}

TEST(DecimalSettingsRead, ThrowsAtTheFirstBadKeyWithTheEarlierOnesApplied) {
    tallymere::DecimalSettings dec;
    applyDecimalSettings(IniFile::fromText("[options]\ntest_dec=-1\np_dec=8\nproc_dec=12\nwin_max=x\n"), dec);
    EXPECT_EQ(dec.test_dec, 3);
    EXPECT_EQ(dec.p_dec, 8);
    EXPECT_EQ(dec.proc_dec, 12);

    tallymere::DecimalSettings partial;
    EXPECT_THROW(applyDecimalSettings(IniFile::fromText("[options]\ntest_dec=6\np_dec=x\nproc_dec=0\n"), partial),
                 tallymere::ConversionError);
    EXPECT_EQ(partial.test_dec, 6);
    EXPECT_EQ(partial.proc_dec, 2);
}

class SettingsFile : public TempDirTest {};

TEST_F(SettingsFile, MissingFileStopsEveryAccess) {
    EXPECT_THROW(getinifn(dir()), MissingFileError);
    EXPECT_THROW(qdmrpz(dir()), MissingFileError);

    // Deleted while the program runs: the next access finds it gone.
    write(ini(), fileWith("save_fun", "1"));
    EXPECT_EQ(getinifn(dir()), ini());
    EXPECT_EQ(qdmrpz(dir()).save_fun, true);
    fs::remove(ini());
    EXPECT_THAT([&] { writeOnExit(dir(), true, "7"); },
                ::testing::ThrowsMessage<MissingFileError>(::testing::StrEq("配置文件不存在")));
    EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(SettingsFile, StartupReadFromDisk) {
    write(ini(), "\xEF\xBB\xBF[OPTIONS]\r\ntest_dec=1\r\np_dec=x\r\nproc_dec=0\r\n");
    const StartupSettings s = qdmrpz(dir());
    EXPECT_EQ(s.decimals.test_dec, 1);
    EXPECT_EQ(s.decimals.p_dec, 4);
    EXPECT_EQ(s.decimals.proc_dec, 2);
    EXPECT_EQ(s.error, "配置文件中p_dec的值“x”不是有效的整数。");
}

TEST_F(SettingsFile, ExitWritesThePageOnlyWhenRemembering) {
    const std::string before = "; user notes\r\n" + fileWith("save_fun", "1") + "[Extra]\r\na=b\r\n";
    write(ini(), before);
    EXPECT_FALSE(writeOnExit(dir(), false, "7"));
    // A kf.ini that says "yes" does not remember the page either.
    EXPECT_FALSE(writeOnExit(dir(), readStartupSettings(IniFile::fromText(fileWith("save_fun", "yes"))).save_fun, "7"));
    EXPECT_EQ(read(ini()), before);

    EXPECT_TRUE(writeOnExit(dir(), true, "7"));
    std::string expected = before;
    expected.replace(expected.find("fun_num=1-1"), 11, "fun_num=7");
    EXPECT_EQ(read(ini()), expected);
    EXPECT_EQ(qdmrpz(dir()).fun_num, "7");
}

TEST_F(SettingsFile, ExitWriteCreatesTheSectionWhenTheFileLacksIt) {
    write(ini(), "[Extra]\na=b\n");
    writeFunNum(dir(), "1-2");
    EXPECT_EQ(read(ini()), "[Extra]\na=b\n[Options]\nfun_num=1-2\n");
}

}  // namespace
