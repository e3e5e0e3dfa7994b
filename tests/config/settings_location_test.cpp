#include "config/settings_location.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "config/settings.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tallymere::config;

// An installed tree in the scratch folder: <prefix>/bin holds the program,
// <prefix>/share/tallymere/kf.ini the installed default; the user's home and
// the system configuration folders are scratch folders too.
class SettingsLocation : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(bin());
        fs::create_directories(dir() / "home");
        fs::create_directories(dir() / "etc-xdg");
        ::setenv("HOME", (dir() / "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("XDG_CONFIG_DIRS", (dir() / "etc-xdg").c_str(), 1);
    }

    fs::path bin() const { return dir() / "prefix" / "bin"; }
    fs::path shareDefault() const { return dir() / "prefix" / "share" / "tallymere" / "kf.ini"; }
    fs::path userDir() const { return dir() / "home" / ".config" / "tallymere"; }
    void installDefault(const std::string& text) {
        fs::create_directories(shareDefault().parent_path());
        write(shareDefault(), text);
    }
};

const std::string kInstalled = "[Options]\r\ntest_dec=3\r\np_dec=4\r\n; installed\r\n";

TEST_F(SettingsLocation, APortableCopyKeepsItsFileBesideTheProgram) {
    installDefault(kInstalled);
    write(bin() / "kf.ini", "[Options]\np_dec=6\n");
    const SettingsPlaces places = settingsPlaces(bin());
    EXPECT_EQ(prepareSettingsDir(places), bin());
    EXPECT_FALSE(fs::exists(userDir())) << "nothing is made for the user";
    EXPECT_EQ(settingsFileToRead(places), bin() / "kf.ini");
}

TEST_F(SettingsLocation, AnInstalledCopyMakesTheUsersFileFromTheDefaultOnce) {
    installDefault(kInstalled);
    const SettingsPlaces places = settingsPlaces(bin());
    // Before the first start the command line reads the installed default.
    EXPECT_EQ(settingsFileToRead(places), shareDefault());

    EXPECT_EQ(prepareSettingsDir(places), userDir());
    EXPECT_EQ(read(userDir() / "kf.ini"), kInstalled) << "the default's bytes, comments and line ends kept";
    EXPECT_EQ(fs::status(userDir()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(bin() / "kf.ini")) << "nothing is written beside the program";
    EXPECT_EQ(settingsFileToRead(places), userDir() / "kf.ini");

    // The user's own file is never replaced by the default again.
    write(userDir() / "kf.ini", "[Options]\np_dec=2\n");
    EXPECT_EQ(prepareSettingsDir(places), userDir());
    EXPECT_EQ(read(userDir() / "kf.ini"), "[Options]\np_dec=2\n");
}

TEST_F(SettingsLocation, TheDefaultsAreLookedForInTheirOrder) {
    // A relative entry of $XDG_CONFIG_DIRS, ignored as freedesktop.org's base
    // directory rules ask: a stray kf.ini under the current folder must not
    // become the defaults.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir());
    fs::create_directories(dir() / "relative-etc" / "tallymere");
    write(dir() / "relative-etc" / "tallymere" / "kf.ini", "stray");
    ::setenv("XDG_CONFIG_DIRS", ("relative-etc:" + (dir() / "etc-xdg").string()).c_str(), 1);
    struct Case {
        bool share, etc;
        const char* from;  // the text the user's file is made from
    } cases[] = {
        {true, true, "share"},  // the default installed with the program wins
        {false, true, "etc"},  // then $XDG_CONFIG_DIRS/tallymere/kf.ini, absolute entries only
    };
    for (const Case& c : cases) {
        fs::remove_all(userDir());
        fs::remove_all(shareDefault().parent_path());
        fs::remove_all(dir() / "etc-xdg" / "tallymere");
        if (c.share) installDefault("share");
        if (c.etc) {
            fs::create_directories(dir() / "etc-xdg" / "tallymere");
            write(dir() / "etc-xdg" / "tallymere" / "kf.ini", "etc");
        }
        EXPECT_EQ(prepareSettingsDir(settingsPlaces(bin())), userDir());
        EXPECT_EQ(read(userDir() / "kf.ini"), c.from);
    }
    fs::current_path(cwd);
}

TEST_F(SettingsLocation, WithoutAnyDefaultTheMissingFileIsReportedAsEver) {
    const SettingsPlaces places = settingsPlaces(bin());
    const fs::path inUse = prepareSettingsDir(places);
    EXPECT_EQ(inUse, userDir());
    EXPECT_THROW(getinifn(inUse), MissingFileError);
    EXPECT_EQ(settingsFileToRead(places), std::nullopt) << "the command line keeps its built-in defaults";
}

TEST_F(SettingsLocation, XdgConfigHomeNamesTheUsersFolderWhenItIsAbsolute) {
    ::setenv("XDG_CONFIG_HOME", (dir() / "config-home").c_str(), 1);
    EXPECT_EQ(settingsPlaces(bin()).userDir, dir() / "config-home" / "tallymere");
    // A relative value is ignored, as freedesktop.org's base directory rules say.
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(settingsPlaces(bin()).userDir, userDir());
}

// A portable copy needs both its kf.ini and its folder writable (the save
// replaces the file through a new one beside it); otherwise the file beside
// the program is only the default. Checked as an ordinary user, since root
// may write anything.
TEST_F(SettingsLocation, AFileBesideTheProgramThatCannotBeWrittenIsOnlyTheDefault) {
    write(bin() / "kf.ini", "[Options]\np_dec=6\n");
    const fs::perms all = fs::perms::all, readOnly = fs::perms::all & ~fs::perms::owner_write &
                                                     ~fs::perms::group_write & ~fs::perms::others_write;
    struct Case {
        const char* what;
        fs::perms file, folder;
        bool portable;
    } cases[] = {
        {"file and folder writable", all, all, true},
        {"read-only folder", all, readOnly, false},
        {"read-only file", readOnly, all, false},
    };
    for (const Case& c : cases) {
        fs::permissions(bin() / "kf.ini", c.file);
        fs::permissions(bin(), c.folder);
        const std::string chosen = asOrdinaryUser([&] { return settingsDir(settingsPlaces(bin())).string(); });
        EXPECT_EQ(chosen, (c.portable ? bin() : userDir()).string()) << c.what;
    }
    fs::permissions(bin(), fs::perms::all);
    fs::permissions(bin() / "kf.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(bin(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (::geteuid() != 0) {
        // As the user, the copy is made from the read-only program folder's file.
        EXPECT_EQ(prepareSettingsDir(settingsPlaces(bin())), userDir());
        EXPECT_EQ(read(userDir() / "kf.ini"), "[Options]\np_dec=6\n");
    }
    fs::permissions(bin(), fs::perms::owner_write, fs::perm_options::add);
}

// A user folder that is a link, or not the user's own, or a kf.ini that is a
// link, is refused with a message: the program goes on with a private copy
// of the default for this run, and nothing is written where the link leads.
TEST_F(SettingsLocation, AUserFolderThatIsNotTheUsersOwnIsRefused) {
    installDefault(kInstalled);
    const fs::path elsewhere = dir() / "elsewhere";
    const std::string goesOn = "。本次运行使用默认设置，所作更改不会保存。";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"the folder a link to a folder",
         [&] {
             fs::create_directories(elsewhere);
             write(elsewhere / "kf.ini", "[Options]\np_dec=1\n");
             fs::create_directories(userDir().parent_path());
             fs::create_directory_symlink(elsewhere, userDir());
         },
         "设置文件夹是符号链接，未使用：" + userDir().string() + goesOn},
        {"the folder a link to nowhere",
         [&] {
             fs::create_directories(userDir().parent_path());
             fs::create_directory_symlink(elsewhere / "made", userDir());
         },
         "设置文件夹是符号链接，未使用：" + userDir().string() + goesOn},
        {"a file in the folder's place",
         [&] {
             fs::create_directories(userDir().parent_path());
             write(userDir(), "");
         },
         "设置文件夹不属于当前用户，未使用：" + userDir().string() + goesOn},
        {"kf.ini a link",
         [&] {
             fs::create_directories(elsewhere);
             write(elsewhere / "kf.ini", "[Options]\np_dec=1\n");
             fs::create_directories(userDir());
             fs::create_symlink(elsewhere / "kf.ini", userDir() / "kf.ini");
         },
         "配置文件是符号链接，未使用：" + (userDir() / "kf.ini").string() + goesOn},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir() / "home" / ".config");
        fs::remove_all(elsewhere);
        c.make();
        const SettingsPlaces places = settingsPlaces(bin());
        EXPECT_THAT([&] { prepareSettingsDir(places); },
                    ::testing::ThrowsMessage<UnsafeSettingsError>(::testing::StrEq(c.message)))
            << c.what;
        EXPECT_EQ(settingsFileToRead(places), fs::canonical(shareDefault())) << c.what;
        fs::path runDir;
        {
            const RunOnlySettings runOnly(places);
            runDir = runOnly.dir();
            EXPECT_EQ(read(runDir / "kf.ini"), kInstalled) << c.what;
            EXPECT_EQ(fs::status(runDir).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
        }
        EXPECT_FALSE(fs::exists(runDir)) << c.what << ": the run's copy is removed";
        EXPECT_FALSE(fs::exists(elsewhere / "made")) << c.what;
        if (fs::exists(elsewhere / "kf.ini")) {
            EXPECT_EQ(read(elsewhere / "kf.ini"), "[Options]\np_dec=1\n") << c.what;
        }
    }
}

// A user folder that another user owns (root in the tests gives it away).
TEST_F(SettingsLocation, AUserFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    installDefault(kInstalled);
    fs::create_directories(userDir());
    ASSERT_EQ(::chown(userDir().c_str(), 65534, 65534), 0);
    EXPECT_THAT(
        [&] { prepareSettingsDir(settingsPlaces(bin())); },
        ::testing::ThrowsMessage<UnsafeSettingsError>(::testing::StrEq(
            "设置文件夹不属于当前用户，未使用：" + userDir().string() + "。本次运行使用默认设置，所作更改不会保存。")));
    EXPECT_FALSE(fs::exists(userDir() / "kf.ini"));
    // Given back, it is the user's folder again.
    ASSERT_EQ(::chown(userDir().c_str(), 0, 0), 0);
    EXPECT_EQ(prepareSettingsDir(settingsPlaces(bin())), userDir());
}

}  // namespace
