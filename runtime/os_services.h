#pragma once
// Operating-system services: the headless recorder and the desktop's real one.
//
// Both apply one rule to addresses: only http, https and mailto (scheme in any letter case)
// are opened; anything else, or an address with control characters, is refused with a log line.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/os.h"

namespace bl::rt {

// Whether `url` may be handed to the system launcher.
bool IsOpenableUrl(std::string_view url);

// Headless: records what the game asked for and launches nothing.
class RecordingOsServices final : public OsServices {
 public:
  explicit RecordingOsServices(Log& log) : log_(log) {}
  bool OpenUrl(std::string_view url) override;
  void Share(const ShareRequest& request) override { shares_.push_back(request); }
  void Quit() override { quit_ = true; }
  bool quitRequested() const override { return quit_; }

  const std::vector<std::string>& openedUrls() const { return opened_; }
  const std::vector<std::string>& refusedUrls() const { return refused_; }
  const std::vector<ShareRequest>& shares() const { return shares_; }

 private:
  Log& log_;
  std::vector<std::string> opened_;
  std::vector<std::string> refused_;
  std::vector<ShareRequest> shares_;
  bool quit_ = false;
};

// Desktop: addresses go to the launcher (xdg-open) as one argument, never through a shell.
class SystemOsServices final : public OsServices {
 public:
  explicit SystemOsServices(Log& log, std::string launcher = "xdg-open");
  ~SystemOsServices() override;
  SystemOsServices(const SystemOsServices&) = delete;
  SystemOsServices& operator=(const SystemOsServices&) = delete;

  bool OpenUrl(std::string_view url) override;
  void Share(const ShareRequest& request) override;
  void Quit() override { quit_ = true; }
  bool quitRequested() const override { return quit_; }

  // The desktop's stand-in for a share sheet (it copies the text to the clipboard).
  void SetShareHook(std::function<void(const ShareRequest&)> hook) { shareHook_ = std::move(hook); }
  const std::vector<std::string>& openedUrls() const { return opened_; }
  const std::vector<ShareRequest>& shares() const { return shares_; }

 private:
  void ReapLaunchers();

  Log& log_;
  std::string launcher_;
  std::function<void(const ShareRequest&)> shareHook_;
  std::vector<std::string> opened_;
  std::vector<ShareRequest> shares_;
  std::vector<pid_t> children_;  // launchers not yet reaped
  bool quit_ = false;
};

}  // namespace bl::rt
