#pragma once
// Running a program as a user runs it: through the shell, with nothing on
// standard input and its output caught in files, in a scratch folder of
// the test's own.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace torvane::test {

struct Outcome {
    int status;  // the exit status; -1 when the program did not exit
    std::string out, err;
};

// The whole file as it is stored; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `command`, its standard output and error caught in files in `dir`.
inline Outcome runCommand(const std::string& command, const std::filesystem::path& dir) {
    const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const int raw = std::system((command + " >" + out.string() + " 2>" + err.string() + " </dev/null").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileBytes(out), fileBytes(err)};
}

// Starts `command` without waiting for it, its output caught as runCommand
// does; answers its process id (the shell hands over to the program).
inline pid_t startCommand(const std::string& command, const std::filesystem::path& dir) {
    const std::string line = "exec " + command + " >" + (dir / "stdout.txt").string() + " 2>" +
                             (dir / "stderr.txt").string() + " </dev/null";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits for a started command: its outcome as runCommand gives it.
inline Outcome finishCommand(pid_t pid, const std::filesystem::path& dir) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileBytes(dir / "stdout.txt"), fileBytes(dir / "stderr.txt")};
}

// A fresh folder for each test, removed after it; the process id keeps
// tests that run at once apart.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("torvane-test-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

}  // namespace torvane::test
