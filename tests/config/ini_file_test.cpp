/*
 * Checks how settings are looked up, changed and saved in an INI file, first as text in memory and
 * then as a file on disk. The memory tests parse a string with fromText, change it with setValue
 * and compare the whole result of text(), so a stray change to another line, a line end or the
 * byte-order mark shows up. The disk tests put a file in the fixture's folder, go through load,
 * save or writeSetting, and then look at both the file and what else is left in the folder. Some
 * change the umask or the rename step of the process and put it back straight after the write,
 * before they check anything. Work that needs other rights, or that could hang, runs through
 * helpers that hand back a string to compare.
 */
#include "config/ini_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tallymere::config::FileAccessError;
using tallymere::config::IniFile;
using tallymere::config::LinkedFileError;
using tallymere::config::MissingFileError;
using tallymere::config::RenameStep;
using tallymere::config::setRenameStep;
using tallymere::config::writeSetting;

TEST(IniFileRead, LooksUpSectionsAndKeysWithoutRegardToCase) {
    // The numbers tell which line a wrong lookup took: test_dec must give 5, while 9 would come
    // from before the first section, 8 from the comment and 6 from the repeated key. Likewise
    // p_dec gives 7 in Options and 1 in other.
    const IniFile ini = IniFile::fromText(
        "\xEF\xBB\xBF"
        "test_dec=9\r\n"  // before any section: belongs to none
        "; test_dec=8\r\n"
        "[OPTIONS]\r\n"
        "  Test_Dec =  5  \r\n"
        "empty=\r\n"
        "TEST_DEC=6\r\n"  // a repeated key: the first one counts
        "[other]\r\n"
        "p_dec=1\r\n"
        "[options]\r\n"
        "p_dec=7\r\n"
        "fun_num=\xE5\x9B\x9B\r\n"  // UTF-8 text passes through
        "[ Spaced ]\n"
        "k=v");  // LF line end, no final line end
    struct Case {
        const char* section;
        const char* key;
        // An empty string and nullopt are different answers: "empty=" is a key that is present
        // with no text, while toolbar and the section "missing" do not exist.
        std::optional<std::string> value;
    } cases[] = {
        {"Options", "test_dec", "5"},
        {"options", "TEST_DEC", "5"},
        {"Options", "empty", ""},
        {"Options", "p_dec", "7"},  // the second [options] block is the same section
        {"other", "p_dec", "1"},
        {"Options", "fun_num", "\xE5\x9B\x9B"},
        {"spaced", "K", "v"},
        {"Options", "toolbar", std::nullopt},
        {"missing", "test_dec", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.value(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IniFileWrite, ChangesOnlyTheValueOfTheLineItWrites) {
    // The decoys are a fun_num in another section, a comment containing an equals sign, and mixed
    // line ends with none after the last line. All of them must come through unchanged.
    const std::string before =
        "\xEF\xBB\xBF"
        "; Tallymere\r\n"
        "\r\n"
        "[Other]\r\n"
        "fun_num=2\r\n"
        "[OPTIONS]\r\n"
        "# comment = kept\r\n"
        "test_dec = 3\r\n"
        "FUN_NUM =  1-1   \r\n"
        "\r\n"
        "[Tail]\n"
        "x=1";
    IniFile ini = IniFile::fromText(before);
    ini.setValue("Options", "fun_num", "7");
    std::string expected = before;
    // The 17 characters are the whole old line without its line end. The name's spelling and the
    // blanks around the equals sign stay, but the three blanks after 1-1 go with the old value.
    // The search is case-sensitive, so it passes over the lower-case fun_num in [Other].
    expected.replace(expected.find("FUN_NUM =  1-1   "), 17, "FUN_NUM =  7");
    EXPECT_EQ(ini.text(), expected);
}

TEST(IniFileWrite, AddsAMissingKeyOrSectionWithTheWritersSpelling) {
    // The expected text also fixes the line end of an added line: CR LF in the texts that use it,
    // LF in the others, and LF where the text holds only a byte-order mark.
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
        const char* kept;  // a key of the section that was there before, or nullptr
        const char* guards;
    } cases[] = {
        {"[options]\r\ntest_dec=3\r\n\r\n[x]\r\na=1\r\n", "Options", "fun_num", "5",
         "[options]\r\ntest_dec=3\r\nfun_num=5\r\n\r\n[x]\r\na=1\r\n", "test_dec",
         "key added after the section's last key, before the blank line"},
        {"[Options]\n", "Options", "fun_num", "5", "[Options]\nfun_num=5\n", nullptr, "empty section"},
        {"[Options]\nfun_num=3", "Options", "win_max", "0", "[Options]\nfun_num=3\nwin_max=0\n", "fun_num",
         "the last line has no line end: it gets one before the new key"},
        {"[x]\r\na=1", "Options", "fun_num", "5", "[x]\r\na=1\r\n[Options]\r\nfun_num=5\r\n", nullptr,
         "section created at the end, spelled by the writer"},
        {"; only a comment\n", "options", "fun_num", "5", "; only a comment\n[options]\nfun_num=5\n", nullptr,
         "section after a comment"},
        {"\xEF\xBB\xBF", "Options", "fun_num", "5", "\xEF\xBB\xBF[Options]\nfun_num=5\n", nullptr, "only a BOM"},
        {"[Options]\np_dec=4\n#p_dec=9\n", "Options", "exact_p", "1", "[Options]\np_dec=4\nexact_p=1\n#p_dec=9\n",
         "p_dec", "a # line is a comment: the key goes after the last real key"},
    };
    for (const Case& c : cases) {
        // An untouched copy is kept because setValue changes its object, and the old key's value
        // is compared with this copy below.
        const IniFile original = IniFile::fromText(c.before);
        IniFile ini = original;
        ini.setValue(c.section, c.key, c.value);
        EXPECT_EQ(ini.text(), c.after) << c.guards;
        // The written text reads back with the new key and the old one intact.
        const IniFile reread = IniFile::fromText(ini.text());
        // The section is asked for in capitals, so the key must be found under whichever spelling
        // the text holds, [options] or [Options].
        EXPECT_EQ(reread.value("OPTIONS", c.key), std::string(c.value)) << c.guards;
        // A null kept marks a case whose section had no earlier key, so there is nothing to
        // compare.
        if (c.kept) {
            EXPECT_EQ(reread.value(c.section, c.kept), original.value(c.section, c.kept)) << c.guards;
        }
    }
}

TEST(IniFileLineEnds, ALoneCrEndsALineAndIsKept) {
    struct Case {
        const char* before;
        const char* after;  // with fun_num set to 7
        const char* guards;
    } cases[] = {
        {"[Options]\r\nfun_num=1\r", "[Options]\r\nfun_num=7\r", "the last line ends in a lone CR"},
        {"[Options]\rfun_num=1\r", "[Options]\rfun_num=7\r", "old Macintosh line ends"},
        {"[Options]\ntest_dec=3\r", "[Options]\ntest_dec=3\rfun_num=7\n",
         "a key added after a line ending in a lone CR"},
        {"[Options]\n\rfun_num=1\r\n", "[Options]\n\rfun_num=7\r\n", "LF then CR is two line ends"},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::fromText(c.before);
        // Parsing alone must not change a byte. Without this check, a line end altered by fromText
        // could be blamed on setValue.
        EXPECT_EQ(ini.text(), c.before) << c.guards;
        // One case starts without fun_num, so the inner lookup picks test_dec there and fun_num in
        // the others. Either way the value read stands right before a line end, where a CR could
        // stick to it.
        const std::optional<std::string> old =
            ini.value("Options", ini.value("Options", "fun_num") ? "fun_num" : "test_dec");
        // This has to stop the test on failure, since the next line dereferences the optional.
        ASSERT_TRUE(old.has_value()) << c.guards;
        EXPECT_EQ(old->find('\r'), std::string::npos) << "the CR is no part of the value: " << c.guards;
        ini.setValue("Options", "fun_num", "7");
        EXPECT_EQ(ini.text(), c.after) << c.guards;
    }
}

TEST(IniFileWrite, RefusesAValueThatWouldSplitTheLine) {
    IniFile ini = IniFile::fromText("[Options]\nfun_num=1\n");
    EXPECT_THROW(ini.setValue("Options", "fun_num", "1\n[evil]\nx=1"), tallymere::CheckError);
    // The text is compared after the throw because the value must be refused before anything is
    // changed, not halfway through the edit.
    EXPECT_EQ(ini.text(), "[Options]\nfun_num=1\n");
}

// Adds nothing to the base class; it gives the disk tests a suite name of their own.
class IniFileOnDisk : public TempDirTest {};

TEST_F(IniFileOnDisk, WriteSettingReplacesTheFileAndLeavesNothingElse) {
    write(ini(), "[Other]\r\nk=v\r\n[Options]\r\nfun_num=1-1\r\nwin_max=0\r\n");
    writeSetting(ini(), "Options", "fun_num", "3");
    EXPECT_EQ(read(ini()), "[Other]\r\nk=v\r\n[Options]\r\nfun_num=3\r\nwin_max=0\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir())) ++entries;
    EXPECT_EQ(entries, 1) << "temporary file left behind";
}

TEST_F(IniFileOnDisk, SaveKeepsTheFilesModeAndOwner) {
    write(ini(), "[Options]\nfun_num=1\n");
    // Modes that a umask of 022 or 077 would narrow, and the set-group-ID bit.
    const mode_t mode = 02664;
    // The mode is set with chmod because the mode of a newly created file is cut down by the
    // umask.
    ASSERT_EQ(::chmod(ini().c_str(), mode), 0);
    // Root saves a file that belongs to another user: it stays that user's.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(ini().c_str(), 65534, 65534), 0);
    }
    // Taken after chmod and chown, so the checks compare with what the file really has. The system
    // may drop the set-group-ID bit, for example, when the caller is not in the file's group.
    struct stat before {};
    ASSERT_EQ(::stat(ini().c_str(), &before), 0);
    // Under this umask a newly created file gets no group or other permissions, so the replacement
    // matches only if the save sets the mode itself.
    const mode_t umaskBefore = ::umask(077);
    writeSetting(ini(), "Options", "fun_num", "2");
    ::umask(umaskBefore);
    struct stat after {};
    ASSERT_EQ(::stat(ini().c_str(), &after), 0);
    EXPECT_EQ(read(ini()), "[Options]\nfun_num=2\n");
    // The old file still exists while its replacement is being made, so the two cannot have the
    // same inode number.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not rewritten in place";
    // The mask keeps the permission bits with the set-ID and sticky bits, and leaves out the file
    // type.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST_F(IniFileOnDisk, MissingFileIsNeverCreated) {
    EXPECT_THROW(IniFile::load(ini()), MissingFileError);
    EXPECT_THAT([&] { writeSetting(ini(), "Options", "fun_num", "3"); },
                ::testing::ThrowsMessage<MissingFileError>(::testing::StrEq("配置文件不存在")));
    EXPECT_FALSE(fs::exists(ini()));
}

// kf.ini is never read or written through a symbolic link: a link planted
// in its place once made the program write the user's settings where the
// link led, and create the file a dangling link named.
TEST_F(IniFileOnDisk, ALinkIsNeverReadOrWritten) {
    fs::create_directory(dir() / "elsewhere");
    write(dir() / "elsewhere" / "real.ini", "[Options]\nfun_num=1\n");
    struct Case {
        const char* what;
        const char* target;
    } cases[] = {
        {"link to a settings file", "elsewhere/real.ini"},
        {"link to nothing", "elsewhere/made.ini"},
    };
    for (const Case& c : cases) {
        // Removes the link of the round before, not its target; in the first round there is
        // nothing to remove, which is no error.
        fs::remove(ini());
        fs::create_symlink(c.target, ini());
        EXPECT_THAT([&] { IniFile::load(ini()); }, ::testing::ThrowsMessage<LinkedFileError>(::testing::StrEq(
                                                       "配置文件是符号链接，未读取：" + ini().string())))
            << c.what;
        // Saves text that never came from a file, so save has to notice the link itself and cannot
        // count on an earlier load having refused it.
        EXPECT_THAT([&] { IniFile::fromText("[Options]\nfun_num=2\n").save(ini()); },
                    ::testing::ThrowsMessage<LinkedFileError>(
                        ::testing::StrEq("配置文件是符号链接，未写入：" + ini().string())))
            << c.what;
        EXPECT_THROW(writeSetting(ini(), "Options", "fun_num", "2"), LinkedFileError) << c.what;
        // A save that renamed a new file over the link would leave both targets alone and still
        // replace the link, so the link is checked as well.
        EXPECT_TRUE(fs::is_symlink(ini())) << c.what;
        EXPECT_EQ(read(dir() / "elsewhere" / "real.ini"), "[Options]\nfun_num=1\n") << c.what;
        EXPECT_FALSE(fs::exists(dir() / "elsewhere" / "made.ini")) << c.what;
    }
    // A file named on purpose (the command line's --config) may be a link.
    EXPECT_EQ(
        IniFile::load(dir() / "elsewhere" / "real.ini", tallymere::config::Links::Follow).value("Options", "fun_num"),
        "1");
    fs::remove(ini());
    fs::create_symlink("elsewhere/real.ini", ini());
    EXPECT_EQ(IniFile::load(ini(), tallymere::config::Links::Follow).value("Options", "fun_num"), "1");
}

// Runs a write as an ordinary user (root would be allowed to write anyway)
// and returns the message of the error it raised, or "" when it succeeded.
std::string writeErrorAsUser(const std::function<void()>& write) {
    // The return type is written out because the branches return different types. An exception of
    // another kind gets a prefix, so its text can never equal the expected message.
    const auto attempt = [&]() -> std::string {
        try {
            write();
        } catch (const FileAccessError& e) {
            return e.what();
        } catch (const std::exception& e) {
            return std::string("unexpected: ") + e.what();
        }
        return "";
    };
    return asOrdinaryUser(attempt);
}

TEST_F(IniFileOnDisk, AFailedWriteIsReportedAndKeepsTheOldFile) {
    const std::string before = "[Options]\r\nfun_num=1-1\r\n";
    // The first case needs a check of the file's own permission: a rename asks only for write
    // access to the folder, so it would replace a read-only file without complaint.
    struct Case {
        const char* what;
        fs::perms file, folder;
        bool renameFails = false;  // the last step, the rename over the file, fails
    } cases[] = {
        {"read-only file in a writable folder", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         fs::perms::all},
        {"writable file in a read-only folder",
         fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec,
         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec},
        {"the rename over the file fails", fs::perms::all, fs::perms::all, true},
    };
    for (const Case& c : cases) {
        // The round before may have left the folder read-only, and then the old file could not be
        // removed or a new one written. The last case leaves it writable.
        fs::permissions(dir(), fs::perms::all);
        fs::remove(ini());
        write(ini(), before);
        fs::permissions(ini(), c.file);
        // The folder is restricted last, once the file is in place. The read-only folder keeps its
        // execute bits, so the file in it can still be opened by name.
        fs::permissions(dir(), c.folder);
        // The failing step is installed before the write and taken out right after it, so it
        // cannot reach later tests. In the other cases previous is null and is not used.
        const RenameStep previous =
            c.renameFails ? setRenameStep([](const fs::path&, const fs::path&) { return false; }) : nullptr;
        const std::string message = writeErrorAsUser([&] { writeSetting(ini(), "Options", "fun_num", "7"); });
        if (c.renameFails) setRenameStep(previous);
        EXPECT_EQ(message, "无法写入配置文件：" + ini().string()) << c.what;
        EXPECT_EQ(read(ini()), before) << c.what;
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir())) ++entries;
        // Only the settings file may remain. When the rename fails, the temporary file has already
        // been written, so the save has to remove it.
        EXPECT_EQ(entries, 1) << c.what;
    }
}

// A kf.ini (or --config file) that is a FIFO hung the program for ever, and
// one that links to /dev/zero grew it to a GB: only a regular file of at
// most 1 MB is read, and the answer comes at once.
TEST_F(IniFileOnDisk, OnlyARegularFileOfAtMostAMegabyteIsRead) {
    // These are 20 bytes. The exact case adds 1,048,556 semicolons to reach 1,048,576 bytes and
    // the refused one adds one more; the padding reads as a comment line, so fun_num stays 2.
    const std::string settings = "[Options]\nfun_num=2\n";
    struct Case {
        const char* what;
        // Returns void because ASSERT_EQ can only be used in a function without a return value.
        std::function<void(const fs::path&)> make;
        bool readable;
    } cases[] = {
        {"FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
        {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, false},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, false},
        {"1 MB and one byte",
         [&](const fs::path& p) { write(p, settings + std::string((1 << 20) + 1 - settings.size(), ';')); }, false},
        {"1 MB exactly", [&](const fs::path& p) { write(p, settings + std::string((1 << 20) - settings.size(), ';')); },
         true},
        {"link to a regular file",
         [&](const fs::path& p) {
             // The link holds only a file name, which is resolved in the link's own folder, where
             // the real file has just been written.
             write(p.string() + ".real", settings);
             fs::create_symlink(p.filename().string() + ".real", p);
         },
         true},
    };
    int k = 0;
    for (const Case& c : cases) {
        // A new name for each case means that what an earlier one made, be it a FIFO, a folder or
        // a link, need not be cleared away.
        const fs::path file = dir() / ("kf" + std::to_string(++k) + ".ini");
        c.make(file);
        const std::string outcome = inChild(
            [&]() -> std::string {
                try {
                    // Following links, as for a --config file: what a link names is checked too.
                    return IniFile::load(file, tallymere::config::Links::Follow)
                        .value("Options", "fun_num")
                        .value_or("no key");
                } catch (const FileAccessError& e) {
                    return e.what();
                }
            },
            3);
        // The value and the error message come back through the same string, so one comparison
        // covers both outcomes. "no key" would mean that the file was read but the setting was not
        // found.
        EXPECT_EQ(outcome, c.readable ? "2" : "无法读取配置文件：" + file.string()) << c.what;
    }
}

// A save killed between creating its temporary file and the rename leaves
// the file behind; the next save removes every such file, and only those.
TEST_F(IniFileOnDisk, ASaveRemovesTheTemporaryFilesOfKilledSaves) {
    write(ini(), "[Options]\nfun_num=1\n");
    // A temporary name is the settings file's name, ".tmp-" and exactly 12 lower-case hex digits.
    // The names to keep each miss that in one way, such as 11 or 13 digits, capitals, other
    // letters or another file's name.
    const std::vector<std::string> stale = {"kf.ini.tmp-0123456789ab", "kf.ini.tmp-ffffffffffff"};
    const std::vector<std::string> kept = {"kf.ini.tmp-0123456789a",     "kf.ini.tmp-0123456789abc",
                                           "kf.ini.tmp-0123456789AB",    "kf.ini.tmp-notes.txt1",
                                           "other.ini.tmp-0123456789ab", "kf.ini.bak"};
    for (const std::string& name : stale) write(dir() / name, "[Options]\nfun_num=half");
    for (const std::string& name : kept) write(dir() / name, "mine");
    writeSetting(ini(), "Options", "fun_num", "2");
    EXPECT_EQ(read(ini()), "[Options]\nfun_num=2\n");
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir() / name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(read(dir() / name), "mine") << name;
}

// Two programs saving different keys at once: each one's change survives
// every save of the other (a lost update showed in 151 of 200 runs).
TEST_F(IniFileOnDisk, TwoProgramsSavingAtOnceLoseNothing) {
    write(ini(), "[Options]\nfun_num=1\n");
    constexpr int kSaves = 150;
    const auto saveLoop = [&](const char* key) -> std::string {
        for (int i = 1; i <= kSaves; ++i) {
            // Each program finds its own last value, whatever the other wrote.
            const std::string mine = IniFile::load(ini()).value("Options", key).value_or("0");
            // A missing key counts as 0, so save 1 expects "0" and save 2 expects "1". If the
            // other process wrote back an older copy of the file, the number here would be lower
            // than i - 1.
            if (mine != std::to_string(i - 1))
                return std::string(key) + " lost at save " + std::to_string(i) + ": " + mine;
            writeSetting(ini(), "Options", key, std::to_string(i));
        }
        return "";
    };
    // Both processes run the same loop on the same file and differ only in the key they write.
    const pid_t other = ::fork();
    // The child leaves through _exit, so it runs neither the remaining tests nor the fixture's
    // clean-up, which would delete the folder under the parent. The alarm ends a child that is
    // stuck, so the parent's wait also ends.
    if (other == 0) {
        ::alarm(60);
        ::_exit(saveLoop("win_max").empty() ? 0 : 1);
    }
    EXPECT_EQ(saveLoop("toolbar"), "");
    int status = 0;
    ::waitpid(other, &status, 0);
    // A child killed by the alarm has not exited normally, so it fails here just like one that
    // lost a change.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program lost a change";
    // Read only after the child has ended, when nobody writes any more; both keys must then stand
    // at 150.
    const IniFile last = IniFile::load(ini());
    EXPECT_EQ(last.value("Options", "toolbar"), std::to_string(kSaves));
    EXPECT_EQ(last.value("Options", "win_max"), std::to_string(kSaves));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir())) ++entries;
    EXPECT_EQ(entries, 1) << "temporary or lock file left behind";
}

}  // namespace
