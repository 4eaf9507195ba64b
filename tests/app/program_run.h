/*
 * Starts the built program through the shell, gathers standard output and standard error into one
 * string, and turns the wait status into an exit code. An exit code of -1 means it could not be
 * started or did not exit normally. The fixture gives each test its own folder, from which store
 * and file paths are built.
 */
#pragma once
// Runs the built busline program as a user would and collects what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bl::test {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

inline ProgramRun Busline(const std::string& args) {
  std::string cmd = std::string(BL_BINARY_DIR) + "/busline " + args + " 2>&1";
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A fresh folder per test, removed afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised test names contain a slash, which would nest folders: "Ends/bus_1_1" becomes
    // "Ends_bus_1_1".
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("busline-program-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Store() const { return (dir_ / "save.db").string(); }
  std::string Path(const std::string& leaf) const { return (dir_ / leaf).string(); }
  std::filesystem::path dir_;
};

}  // namespace bl::test
