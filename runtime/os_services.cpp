/*
 * Opens addresses and takes share requests, either only recording them or acting on them. Both
 * OpenUrl methods pass the same address check first, and a refusal is logged with a shortened,
 * printable copy. The system variant starts a launcher process and returns without waiting,
 * keeping its pid; finished launchers are collected at the next OpenUrl and at destruction.
 */
#include "runtime/os_services.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace bl::rt {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only scheme is lowercased, so want must be given in lower case.
bool SchemeIs(std::string_view scheme, std::string_view want) {
  if (scheme.size() != want.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (Lower(scheme[i]) != want[i]) return false;
  return true;
}

// For log lines: control characters shown as '?', long addresses cut.
std::string Printable(std::string_view url) {
  std::string out;
  for (char c : url.substr(0, 200)) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // unsigned keeps UTF-8 text intact.
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7f ? '?' : c;
  }
  if (url.size() > 200) out += "...";
  return out;
}

bool CheckUrl(std::string_view url, Log& log) {
  if (IsOpenableUrl(url)) return true;
  log.Write("os: refused to open \"" + Printable(url) +
            "\" (only http, https and mailto addresses are opened)");
  return false;
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  const size_t colon = url.find(':');
  // Something must follow the colon: "http:" is refused, "mailto:a" passes.
  if (colon == std::string_view::npos || colon + 1 >= url.size()) return false;
  const std::string_view scheme = url.substr(0, colon);
  return SchemeIs(scheme, "http") || SchemeIs(scheme, "https") || SchemeIs(scheme, "mailto");
}

// ---------------------------------------------------------------------------------- recording

bool RecordingOsServices::OpenUrl(std::string_view url) {
  if (!CheckUrl(url, log_)) {
    refused_.emplace_back(url);
    return false;
  }
  opened_.emplace_back(url);
  return true;
}

// ------------------------------------------------------------------------------------- system

SystemOsServices::SystemOsServices(Log& log, std::string launcher)
    : log_(log), launcher_(std::move(launcher)) {}

SystemOsServices::~SystemOsServices() { ReapLaunchers(); }

void SystemOsServices::ReapLaunchers() {
  // With WNOHANG, waitpid returns 0 while the child still runs. The pid (finished) or -1 (nothing
  // to wait for) both drop the entry.
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                  children_.end());
}

bool SystemOsServices::OpenUrl(std::string_view url) {
  ReapLaunchers();
  if (!CheckUrl(url, log_)) return false;
  // argv needs a writable, null-terminated string, which a string_view does not promise.
  std::string arg(url);
  char* argv[] = {launcher_.data(), arg.data(), nullptr};
  // The launcher gets default signal handling, whatever the game set for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno. Success means the launcher started,
  // not that the address was opened.
  const int err = posix_spawnp(&pid, launcher_.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    log_.Write("os: could not start " + launcher_ + " for \"" + Printable(url) +
               "\": " + std::strerror(err));
    return false;
  }
  children_.push_back(pid);
  opened_.push_back(std::move(arg));
  return true;
}

void SystemOsServices::Share(const ShareRequest& request) {
  shares_.push_back(request);
  // The request is recorded even when no hook is set.
  if (shareHook_) shareHook_(request);
}

}  // namespace bl::rt
