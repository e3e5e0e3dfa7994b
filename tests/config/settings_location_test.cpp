#include "config/settings_location.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
    struct Case {
        bool share, etc;
        const char* from;  // the text the user's file is made from
    } cases[] = {
        {true, true, "share"},  // the default installed with the program wins
        {false, true, "etc"},  // then $XDG_CONFIG_DIRS/tallymere/kf.ini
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

TEST_F(SettingsLocation, AFileBesideTheProgramThatCannotBeWrittenIsOnlyTheDefault) {
    // Root may write any file; the package test runs this case as an
    // unprivileged user instead.
    if (::geteuid() == 0) GTEST_SKIP() << "root can write the read-only file";
    write(bin() / "kf.ini", "[Options]\np_dec=6\n");
    fs::permissions(bin(), fs::perms::owner_write, fs::perm_options::remove);
    const SettingsPlaces places = settingsPlaces(bin());
    EXPECT_EQ(prepareSettingsDir(places), userDir());
    EXPECT_EQ(read(userDir() / "kf.ini"), "[Options]\np_dec=6\n");
    fs::permissions(bin(), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
