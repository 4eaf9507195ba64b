#pragma once
// Starts a private Xvfb server for a window test and stops it again.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace bl::test {

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay() { Stop(); }

  // False (with the reason) when Xvfb is not installed or does not come up.
  bool Start(std::string& why) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (access(xvfb, X_OK) != 0) {
      why = "Xvfb is not installed (apt-get install xvfb)";
      return false;
    }
    struct stat st;
    for (int n = 100 + static_cast<int>(getpid() % 500), tries = 0; tries < 50; ++n, ++tries) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (stat(lock.c_str(), &st) == 0 || stat(sock.c_str(), &st) == 0) continue;
      std::string display = ":" + std::to_string(n);
      pid_t pid = fork();
      if (pid < 0) break;
      if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(xvfb, "Xvfb", display.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
      }
      pid_ = pid;
      for (int i = 0; i < 100; ++i) {
        if (stat(sock.c_str(), &st) == 0) {
          setenv("DISPLAY", display.c_str(), 1);
          // No sound card on a test machine: SDL's silent device stands in.
          setenv("SDL_AUDIODRIVER", "dummy", 1);
          // A home of its own: the games it starts neither read nor leave options, stores or
          // screenshots where the person running the tests (or another test) keeps theirs.
          char home[] = "/tmp/busline-test-home-XXXXXX";
          if (mkdtemp(home)) {
            home_ = home;
            for (const char* dir : {"config", "data", "pictures"})
              std::filesystem::create_directories(home_ + "/" + dir);
            setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
            setenv("XDG_PICTURES_DIR", (home_ + "/pictures").c_str(), 1);
          }
          return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost a race for this display number
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Stop();
    }
    why = "Xvfb did not start";
    return false;
  }

  void Stop() {
    if (!home_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(home_, ec);
      home_.clear();
    }
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string home_;
};

}  // namespace bl::test
