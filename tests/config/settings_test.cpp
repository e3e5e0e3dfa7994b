/*
 * Checks how the kf.ini settings are read at start-up, read for the settings window, and written
 * back on exit or when the window is saved. The reading tests mostly build the file text in
 * memory, run one reader over a table of cases and compare the result field by field. The writing
 * tests work on a real file in a scratch folder and compare its bytes afterwards, so a lost
 * comment or changed line end shows up. The two readers judge the same text by different rules, so
 * a value accepted by one is not evidence for the other.
 */
#include "config/settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tallymere::config;

// The full file that the build ships, with one key replaced.
std::string fileWith(const std::string& key, const std::string& value) {
    std::string text =
        "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=0\r\nfun_num=1-1\r\nwin_max=0\r\ntoolbar=1\r\n";
    // Searching from the line break matches the key at the start of a line, and + 1 steps past
    // that break. The key must be one of those in the text: for an unknown one find gives npos,
    // npos + 1 wraps to 0, and the [Options] line would be replaced instead.
    const std::size_t at = text.find("\n" + key + "=") + 1;
    // The replaced stretch stops before the carriage return, so the line end survives. With
    // "p_dec" and "6", "p_dec=4" becomes "p_dec=6"; an empty value leaves "p_dec=", a key that is
    // present but has no value.
    const std::size_t end = text.find('\r', at);
    text.replace(at, end - at, key + "=" + value);
    return text;
}

// The defaults equal the values in the text of fileWith, so a case names just the fields its
// changed key should alter, and {} means nothing changes. Some cases fill the fields by position,
// such as {5, 6, 1, true, "1-3", true, false}, so the order of the fields must stay as it is.
struct Expected {
    int test_dec = 3, p_dec = 4, proc_dec = 2;
    bool save_fun = false;
    std::string fun_num = "1-1";
    bool win_max = false, toolbar = true;
    bool exact_p = false;
};

// EXPECT rather than ASSERT lets one failing case report each differing field, with the label
// telling which case it was. The error of the read is not compared here; callers check it
// themselves.
void expectSettings(const StartupSettings& s, const Expected& e, const std::string& label) {
    EXPECT_EQ(s.decimals.test_dec, e.test_dec) << label;
    EXPECT_EQ(s.decimals.p_dec, e.p_dec) << label;
    EXPECT_EQ(s.decimals.proc_dec, e.proc_dec) << label;
    EXPECT_EQ(s.save_fun, e.save_fun) << label;
    EXPECT_EQ(s.fun_num, e.fun_num) << label;
    EXPECT_EQ(s.win_max, e.win_max) << label;
    EXPECT_EQ(s.toolbar, e.toolbar) << label;
    EXPECT_EQ(s.decimals.exact_p, e.exact_p) << label;
}

// The keys treat odd values differently. A negative decimal keeps the default (-1 leaves test_dec
// at 3), while " +7 " is read as 7. win_max is on for 1 but not for 2, whereas toolbar is off for
// 0 and on for 5 or -1. An empty fun_num falls back to "1-1", and the section name matches in any
// case.
TEST(StartupRead, AppliesEachKeyByItsRule) {
    struct Case {
        std::string text;
        Expected expected;
    } cases[] = {
        {fileWith("test_dec", "3"), {}},
        {fileWith("save_fun", "1"), {.save_fun = true}},
        {fileWith("save_fun", "yes"), {}},  // only "1" turns remembering on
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
        // An odd but acceptable value must not raise an error either, so this is checked apart
        // from the fields.
        EXPECT_FALSE(s.error) << c.text;
        expectSettings(s, c.expected, c.text);
    }
}

// The switch is compared as text once the blanks around it are dropped: " 1 " turns it on, but
// "01" and "2" do not, although both are valid integers.
TEST(StartupRead, ExactPIsOnOnlyForOneAndNeverStopsTheStart) {
    // Setting toolbar to the value it already has gives the unchanged text. That text ends with a
    // line end and has no later section, so an appended exact_p line falls inside [Options].
    const std::string base = fileWith("toolbar", "1");
    struct Case {
        const char* what;
        std::string text;
        bool exact_p;
    } cases[] = {
        {"absent (every file written before the switch existed)", base, false},
        {"1", base + "exact_p=1\r\n", true},
        {"0", base + "exact_p=0\r\n", false},
        {"empty", base + "exact_p=\r\n", false},
        {"blanks around 1", base + "exact_p = 1 \r\n", true},
        {"yes", base + "exact_p=yes\r\n", false},
        {"2, where toolbar would call it on", base + "exact_p=2\r\n", false},
        {"01", base + "exact_p=01\r\n", false},
        {"key in capitals", base + "EXACT_P=1\r\n", true},
    };
    for (const Case& c : cases) {
        const StartupSettings s = readStartupSettings(IniFile::fromText(c.text));
        EXPECT_FALSE(s.error) << c.what;
        expectSettings(s, {.exact_p = c.exact_p}, c.what);
    }

    // A bad numeric key stops the other keys' read, not this switch.
    const StartupSettings stopped =
        readStartupSettings(IniFile::fromText("[Options]\ntest_dec=x\nsave_fun=1\nexact_p=1\n"));
    EXPECT_TRUE(stopped.error);
    // The read stops at test_dec, so save_fun=1 is not applied and stays false, yet exact_p=1
    // further down still arrives.
    expectSettings(stopped, {.exact_p = true}, "test_dec x");
}

// The cases fix the order in which keys are applied: the three decimals, save_fun, fun_num,
// win_max, toolbar. With proc_dec=2.5, test_dec and p_dec are already 5 and 6, while save_fun=1 is
// never reached. An absent key and an empty one give the same "no value" message; other bad text,
// including a number too large for an int, is quoted in the message.
TEST(StartupRead, ANumericKeyThatIsNotAnIntegerStopsTheRead) {
    struct Case {
        std::string text;
        Expected expected;  // keys before the bad one applied, the rest default
        const char* message;
    } cases[] = {
        {fileWith("test_dec", "abc"), {}, "配置文件中test_dec的值“abc”不是有效的整数。"},
        {"[Options]\ntest_dec=5\np_dec=6\nproc_dec=2.5\nsave_fun=1\nfun_num=7\nwin_max=1\ntoolbar=0\n",
         {.test_dec = 5, .p_dec = 6},
         "配置文件中proc_dec的值“2.5”不是有效的整数。"},
        {"[Options]\ntest_dec=1\np_dec=2\nproc_dec=3\nsave_fun=1\nfun_num=7\nwin_max=\ntoolbar=0\n",
         {1, 2, 3, true, "7", false, true},
         "配置文件中win_max没有值，应为整数。"},
        {"[Options]\ntest_dec=1\np_dec=2\nproc_dec=3\nsave_fun=1\nfun_num=7\nwin_max=1\n",  // toolbar absent
         {1, 2, 3, true, "7", true, true},
         "配置文件中toolbar没有值，应为整数。"},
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
    // The expected values are those of Expected, so a change to a shipped value has to be made
    // there as well.
    const StartupSettings s = readStartupSettings(IniFile::load(shipped));
    EXPECT_FALSE(s.error);
    expectSettings(s, {}, "shipped kf.ini");
}

// Unlike readStartupSettings, which hands the message back in its result, applyDecimalSettings
// throws and leaves what it has already set in the caller's object. It looks at the three decimals
// alone, so win_max=x in the first text does no harm.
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
    // proc_dec=0 would be a valid value, but it comes after the bad p_dec, so the default 2
    // remains.
    EXPECT_EQ(partial.proc_dec, 2);
}

class SettingsFile : public TempDirTest {};

// The access functions take the folder, and getinifn returns the full path of the kf.ini in it.
// The file is looked for again at each call, so an earlier success does not help once it has been
// deleted.
TEST_F(SettingsFile, MissingFileStopsEveryAccess) {
    EXPECT_THROW(getinifn(dir()), MissingFileError);
    EXPECT_THROW(qdmrpz(dir()), MissingFileError);

    // Deleted while the program runs: the next access finds it gone.
    write(ini(), fileWith("save_fun", "1"));
    EXPECT_EQ(getinifn(dir()), ini());
    EXPECT_EQ(qdmrpz(dir()).save_fun, true);
    fs::remove(ini());
    // Remembering is on, so there is a page to write. The call must throw rather than create a new
    // kf.ini holding nothing but fun_num.
    EXPECT_THAT([&] { writeOnExit(dir(), true, "7"); },
                ::testing::ThrowsMessage<MissingFileError>(::testing::StrEq("配置文件不存在")));
    EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(SettingsFile, StartupReadFromDisk) {
    // The text starts with a UTF-8 byte order mark. If it were taken as part of the first line,
    // the section would not be recognised and test_dec would be reported as having no value.
    write(ini(), "\xEF\xBB\xBF[OPTIONS]\r\ntest_dec=1\r\np_dec=x\r\nproc_dec=0\r\n");
    const StartupSettings s = qdmrpz(dir());
    EXPECT_EQ(s.decimals.test_dec, 1);
    EXPECT_EQ(s.decimals.p_dec, 4);
    EXPECT_EQ(s.decimals.proc_dec, 2);
    EXPECT_EQ(s.error, "配置文件中p_dec的值“x”不是有效的整数。");
}

// The result of writeOnExit tells whether the page was written. With remembering off it returns
// false and leaves the file byte for byte as it was.
TEST_F(SettingsFile, ExitWritesThePageOnlyWhenRemembering) {
    const std::string before = "; user notes\r\n" + fileWith("save_fun", "1") + "[Extra]\r\na=b\r\n";
    write(ini(), before);
    EXPECT_FALSE(writeOnExit(dir(), false, "7"));
    // A kf.ini that says "yes" does not remember the page either.
    EXPECT_FALSE(writeOnExit(dir(), readStartupSettings(IniFile::fromText(fileWith("save_fun", "yes"))).save_fun, "7"));
    EXPECT_EQ(read(ini()), before);

    EXPECT_TRUE(writeOnExit(dir(), true, "7"));
    std::string expected = before;
    // 11 is the length of "fun_num=1-1". Building the expected text from the old one shows that
    // the notes, the other keys and the [Extra] section are untouched.
    expected.replace(expected.find("fun_num=1-1"), 11, "fun_num=7");
    EXPECT_EQ(read(ini()), expected);
    EXPECT_EQ(qdmrpz(dir()).fun_num, "7");
}

// The new section goes at the end and takes over the plain line feeds of the file. It is named
// [Options] here but [options] when the window is saved; the readers accept both.
TEST_F(SettingsFile, ExitWriteCreatesTheSectionWhenTheFileLacksIt) {
    write(ini(), "[Extra]\na=b\n");
    writeFunNum(dir(), "1-2");
    EXPECT_EQ(read(ini()), "[Extra]\na=b\n[Options]\nfun_num=1-2\n");
}

// This reader reports no error for bad or absent values. A switch is off just for "0", so save_fun
// with "yes" or nothing reads as on here but as off at start-up. The decimals are kept as text in
// the order test_dec, p_dec, proc_dec, with an absent key giving an empty string.
TEST(SettingsWindowRead, SwitchesAreOnUnlessZeroAndDecimalsStayText) {
    struct Case {
        const char* what;
        std::string text;
        bool save_fun, win_max, toolbar;
        std::array<std::string, 3> decimals;
        bool exact_p = false;
    } cases[] = {
        {"shipped values", fileWith("test_dec", "3"), false, false, true, {"3", "4", "2"}},
        {"switches absent", "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\n", true, true, true, {"3", "4", "2"}},
        {"toolbar 2", fileWith("toolbar", "2"), false, false, true, {"3", "4", "2"}},
        {"toolbar 0", fileWith("toolbar", "0"), false, false, false, {"3", "4", "2"}},
        {"save_fun yes", fileWith("save_fun", "yes"), true, false, true, {"3", "4", "2"}},
        {"save_fun empty", fileWith("save_fun", ""), true, false, true, {"3", "4", "2"}},
        {"win_max 1", fileWith("win_max", "1"), false, true, true, {"3", "4", "2"}},
        {"decimal absent",
         "[options]\np_dec=6\nsave_fun=0\nwin_max=0\ntoolbar=0\n",
         false,
         false,
         false,
         {"", "6", ""}},
        {"decimal beyond the offered range", fileWith("test_dec", "12"), false, false, true, {"12", "4", "2"}},
        {"decimal text kept", fileWith("proc_dec", "x"), false, false, true, {"3", "4", "x"}},
        {"no section", "[Extra]\na=b\n", true, true, true, {"", "", ""}},
        // Unlike the three switches, exact-p is off unless the file says "1".
        {"exact_p 1", fileWith("toolbar", "1") + "exact_p=1\r\n", false, false, true, {"3", "4", "2"}, true},
        {"exact_p 0", fileWith("toolbar", "1") + "exact_p=0\r\n", false, false, true, {"3", "4", "2"}, false},
        {"exact_p yes", fileWith("toolbar", "1") + "exact_p=yes\r\n", false, false, true, {"3", "4", "2"}, false},
        {"exact_p empty", fileWith("toolbar", "1") + "exact_p=\r\n", false, false, true, {"3", "4", "2"}, false},
    };
    for (const Case& c : cases) {
        const WindowSettings s = readWindowSettings(IniFile::fromText(c.text));
        EXPECT_EQ(s.save_fun, c.save_fun) << c.what;
        EXPECT_EQ(s.win_max, c.win_max) << c.what;
        EXPECT_EQ(s.toolbar, c.toolbar) << c.what;
        EXPECT_EQ(s.decimals, c.decimals) << c.what;
        EXPECT_EQ(s.exact_p, c.exact_p) << c.what;
    }
}

// Each text is judged alone, so a bad one keeps its current number without stopping the next:
// {"12", "x", "1"} over 5, 6, 7 gives 12, 6, 1.
TEST(SettingsWindowSave, DecimalsTakeTheNumbersShown) {
    // Three different numbers make a kept value distinguishable from one put in the wrong field.
    const tallymere::DecimalSettings current{5, 6, 7, true};
    struct Case {
        const char* what;
        std::array<std::string, 3> texts;
        tallymere::DecimalSettings expected;
    } cases[] = {
        {"numbers", {"0", "10", "3"}, {0, 10, 3}},
        {"empty fields keep the settings", {"", "", ""}, {5, 6, 7}},
        {"negative keeps, as at start-up", {"-1", "2", "-3"}, {5, 2, 7}},
        {"hand-written 12 is used, as at start-up", {"12", "x", "1"}, {12, 6, 1}},
    };
    for (const Case& c : cases) {
        const tallymere::DecimalSettings d = decimalsFromTexts(c.texts, current);
        EXPECT_EQ(d.test_dec, c.expected.test_dec) << c.what;
        EXPECT_EQ(d.p_dec, c.expected.p_dec) << c.what;
        EXPECT_EQ(d.proc_dec, c.expected.proc_dec) << c.what;
        EXPECT_TRUE(d.exact_p) << c.what;  // the texts never touch the switch
    }
}

// A save's effects on the program, each noted with the file as it stood then.
struct EffectLog {
    explicit EffectLog(fs::path file) : file_(std::move(file)) {}
    // The callbacks are matched to the members of SettingsEffects by position, so their order must
    // follow that type. They hold a pointer to this log, which therefore has to outlive them and
    // stay in place.
    SettingsEffects effects() {
        return {[this](bool on) { note("saveFun", on); }, [this](bool on) { note("maximised", on); },
                [this](bool on) { note("toolBar", on); }, [this](bool on) { note("exactP", on); },
                [this](const tallymere::DecimalSettings& d) {
                    decimals = d;
                    note("decimals", true);
                }};
    }
    // steps and files grow together, so files[i] is the file as it stood when steps[i] took
    // effect.
    void note(const std::string& what, bool on) {
        steps.push_back(what + (on ? "=1" : "=0"));
        // When the file is gone, default settings are stored in its place, which keeps the two
        // lists in step instead of failing on the load.
        files.push_back(std::filesystem::exists(file_) ? readWindowSettings(IniFile::load(file_)) : WindowSettings{});
        // Called after both entries are stored, with a count that starts at 1, so a hook that
        // changes the file cannot affect the snapshot of its own step. It may be left unset, and
        // calling an empty std::function would throw.
        if (onStep) onStep(steps.size());
    }
    std::vector<std::string> steps;
    std::vector<WindowSettings> files;
    tallymere::DecimalSettings decimals{};
    std::function<void(std::size_t)> onStep;

private:
    fs::path file_;
};

TEST_F(SettingsFile, WindowSaveWritesInOrderAndAppliesEachStepAfterItsWrite) {
    const std::string before = "; notes\r\n" + fileWith("fun_num", "7") + "[Online]\r\nhost=\r\n";
    write(ini(), before);
    EffectLog log(ini());
    saveWindowSettings(
        dir(), {.save_fun = false, .win_max = true, .toolbar = false, .decimals = {"2", "6", ""}, .exact_p = true},
        {3, 4, 2}, log.effects());

    // The effects run in the order in which the groups of keys are written. The three decimals
    // share one step at the end, noted as "=1" because it has no on or off value.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"saveFun=0", "maximised=1", "toolBar=0", "exactP=1", "decimals=1"}));
    // Each effect comes after its own key is in the file.
    EXPECT_FALSE(log.files[0].save_fun);
    EXPECT_FALSE(log.files[0].win_max);  // written in the next step
    EXPECT_TRUE(log.files[1].win_max);
    EXPECT_FALSE(log.files[2].toolbar);
    // The starting file has no exact_p key, which reads as off, so a true here would mean the
    // switch was written too early.
    EXPECT_FALSE(log.files[2].exact_p);
    EXPECT_TRUE(log.files[3].exact_p);
    // The file receives the field texts as typed, including the empty one, while the program
    // receives numbers.
    EXPECT_EQ(log.files[4].decimals, (std::array<std::string, 3>{"2", "6", ""}));
    EXPECT_EQ(log.decimals.test_dec, 2);
    EXPECT_EQ(log.decimals.p_dec, 6);
    EXPECT_EQ(log.decimals.proc_dec, 2);  // the empty field keeps it
    EXPECT_TRUE(log.decimals.exact_p);  // the last step does not undo the switch

    // Every other byte stays; switching remembering off resets the page code;
    // a file from before the exact-p switch gains its key.
    EXPECT_EQ(read(ini()),
              "; notes\r\n[Options]\r\ntest_dec=2\r\np_dec=6\r\nproc_dec=\r\nsave_fun=0\r\n"
              "fun_num=1-1\r\nwin_max=1\r\ntoolbar=0\r\nexact_p=1\r\n[Online]\r\nhost=\r\n");

    // Remembering on leaves the page code alone; a file without the section
    // gets "options"; the switch off is written as "0" and reaches the program off.
    write(ini(), "[Extra]\na=b\n");
    // A fresh log is needed because steps and files accumulate over a log's life.
    EffectLog second(ini());
    saveWindowSettings(dir(), {.save_fun = true, .win_max = false, .toolbar = true, .decimals = {"3", "4", "2"}},
                       {3, 4, 2, true}, second.effects());
    EXPECT_EQ(read(ini()),
              "[Extra]\na=b\n[options]\nsave_fun=1\nwin_max=0\ntoolbar=1\nexact_p=0\n"
              "test_dec=3\np_dec=4\nproc_dec=2\n");
    // The current settings passed in have the switch on, so this shows that the newly saved value
    // wins over the old one in the decimals step.
    EXPECT_FALSE(second.decimals.exact_p);
}

TEST_F(SettingsFile, AWindowSaveThatFailsKeepsTheStepsBeforeAndDoesNothingAfter) {
    const std::string before = fileWith("save_fun", "0");
    write(ini(), before);
    EffectLog log(ini());
    log.onStep = [&](std::size_t step) {
        // Step 2 is the effect of win_max, which runs after its key is written. The toolbar write
        // that follows finds no file and throws, so neither its effect nor any later one is noted.
        if (step == 2) fs::remove(ini());  // the file goes away after win_max is applied
    };
    EXPECT_THAT(
        [&] {
            saveWindowSettings(dir(),
                               {.save_fun = true, .win_max = true, .toolbar = false, .decimals = {"1", "1", "1"}},
                               {3, 4, 2}, log.effects());
        },
        ::testing::ThrowsMessage<MissingFileError>(::testing::StrEq("配置文件不存在")));
    EXPECT_EQ(log.steps, (std::vector<std::string>{"saveFun=1", "maximised=1"}));
    EXPECT_FALSE(fs::exists(ini()));  // never created again

    // Gone before the save starts: nothing happens at all.
    EffectLog none(ini());
    // The file is still missing from the part above. The first write must fail before its effect
    // runs, leaving the program as it was.
    EXPECT_THROW(saveWindowSettings(dir(), {}, {}, none.effects()), MissingFileError);
    EXPECT_TRUE(none.steps.empty());
}

}  // namespace
