#pragma once
// A scratch folder per test, removed afterwards; the tests never touch the
// kf.ini that the build places beside the programs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("tallymere-config-test-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path ini() const { return dir_ / "kf.ini"; }

    static void write(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path dir_;
};

// Runs body in a child process that is killed after `seconds`, and returns
// what body returned, or "killed" when it did not end in time.
inline std::string inChild(const std::function<std::string()>& body, unsigned seconds) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        const std::string message = body();
        [[maybe_unused]] const auto n = ::write(fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? message : "killed";
}

// Runs body as an ordinary user: in a child process as "nobody" when the
// tests run as root (who may write anything), else here.
inline std::string asOrdinaryUser(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    return inChild([&] { return ::setgid(65534) == 0 && ::setuid(65534) == 0 ? body() : "cannot drop root"; }, 30);
}
