#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "cli_runner.hpp"

namespace {

namespace fs = std::filesystem;

// A settings file of the test's own, never the kf.ini beside the programs.
class ConfigFileCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tallymere-cli-config-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string withFile(const std::string& text, const std::string& name = "kf.ini") {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    fs::path dir_;
};

// p of chi-square 5 with 1 degree of freedom: 0.025347318677468...
TEST_F(ConfigFileCli, DecimalsComeFromTheFileAndTheOptionsWin) {
    struct Case {
        std::string file;
        std::vector<std::string> extra;
        const char* out;
    } cases[] = {
        {"[Options]\r\ntest_dec=3\r\np_dec=2\r\nproc_dec=2\r\n", {}, "0.03\n"},
        {"[OPTIONS]\ntest_dec=3\np_dec=12\nproc_dec=2\n", {}, "0.025347318677\n"},  // beyond 10 is used as it is
        {"[options]\ntest_dec=3\np_dec=-1\nproc_dec=2\n", {}, "0.0253\n"},  // negative keeps the default
        {"[Options]\ntest_dec=3\np_dec=2\nproc_dec=2\nwin_max=x\n", {}, "0.03\n"},  // window keys are not read
        {"[Options]\ntest_dec=3\np_dec=2\nproc_dec=2\n", {"--p-dec", "6"}, "0.025347\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"chi2p", "5", "1", "--config", withFile(c.file)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 0) << c.file << r.err;
        EXPECT_EQ(r.out, c.out) << c.file;
    }
}

TEST_F(ConfigFileCli, BatchTakesTheFileToo) {
    // 1 9 11 3: Fisher's p-values 0.0027595 (two-sided) and 0.0013797.
    const std::string file = withFile("[Options]\ntest_dec=1\np_dec=2\nproc_dec=2\n");
    const CliResult fromFile = runCli({"batch", "fisher", "--config", file}, "1 9 11 3\n");
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out.substr(fromFile.out.find('\n') + 1), "1\t9\t11\t3\t<0.01\tp<0.01\t<0.01\tp<0.01\n")
        << "p_dec 2: p-values below 0.005 are bounds, never 0";
    const CliResult optionWins = runCli({"batch", "fisher", "--config", file, "--p-dec", "5"}, "1 9 11 3\n");
    EXPECT_EQ(optionWins.out.substr(optionWins.out.find('\n') + 1), "1\t9\t11\t3\t0.00276\tp<0.01\t0.00138\tp<0.01\n");
    const CliResult missing = runCli({"batch", "fisher", "--config", (dir_ / "none.ini").string()}, "1 9 11 3\n");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
}

TEST_F(ConfigFileCli, BadOrMissingFileIsAnErrorWithNothingPrinted) {
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {withFile("[Options]\ntest_dec=1\np_dec=abc\nproc_dec=2\n", "a.ini"),
         "配置文件中p_dec的值“abc”不是有效的整数。"},
        {withFile("[Options]\ntest_dec=1\np_dec=2\n", "b.ini"), "配置文件中proc_dec没有值，应为整数。"},
        {(dir_ / "none.ini").string(), "配置文件不存在"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli({"fourfold", "30", "10", "8", "12", "--config", c.file});
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Without --config a command reads the file the desktop program uses. The
// program under test has no kf.ini beside it, so that is the user's own file
// under $XDG_CONFIG_HOME, and without one the built-in decimals.
TEST_F(ConfigFileCli, WithoutConfigTheUsersSettingsFileIsRead) {
    ::setenv("TALLYMERE_CLI_CONFIG_HOME", dir_.c_str(), 1);
    fs::create_directories(dir_ / "tallymere");
    struct Case {
        const char* file;  // the user's kf.ini, or none
        int status;
        const char* out;
        const char* err;  // a part of the message
    } cases[] = {
        {nullptr, 0, "0.0253\n", ""},
        {"[Options]\ntest_dec=3\np_dec=2\nproc_dec=2\n", 0, "0.03\n", ""},
        {"[Options]\ntest_dec=3\np_dec=abc\nproc_dec=2\n", 2, "", "配置文件中p_dec的值“abc”不是有效的整数。"},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "tallymere" / "kf.ini");
        if (c.file) withFile(c.file, "tallymere/kf.ini");
        const CliResult r = runCli({"chi2p", "5", "1"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A message about a file the user did not name says which file it is.
        if (c.status != 0) {
            EXPECT_NE(r.err.find((dir_ / "tallymere" / "kf.ini").string()), std::string::npos) << r.err;
        }
    }
    ::unsetenv("TALLYMERE_CLI_CONFIG_HOME");
}

}  // namespace
