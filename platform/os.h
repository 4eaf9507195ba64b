#pragma once
// Operating-system services: open a web address, share plain text, quit.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bl {

// A plain-text share request as a value. Extras keep the order they were first put in;
// putting a key again replaces its value (so a later EXTRA_TEXT wins).
struct ShareRequest {
  std::string action;  // "android.intent.action.SEND"
  std::string type;    // "text/plain"
  std::vector<std::pair<std::string, std::string>> extras;
  bool useChooser = false;
  std::string chooserTitle;  // when useChooser

  void PutExtra(std::string key, std::string value) {
    for (auto& [k, v] : extras) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
    extras.emplace_back(std::move(key), std::move(value));
  }
  const std::string* Extra(std::string_view key) const {
    for (const auto& [k, v] : extras)
      if (k == key) return &v;
    return nullptr;
  }
};

namespace intent {
inline constexpr std::string_view ACTION_SEND = "android.intent.action.SEND";
inline constexpr std::string_view EXTRA_SUBJECT = "android.intent.extra.SUBJECT";
inline constexpr std::string_view EXTRA_TITLE = "android.intent.extra.TITLE";
inline constexpr std::string_view EXTRA_TEXT = "android.intent.extra.TEXT";
}  // namespace intent

class OsServices {
 public:
  virtual ~OsServices() = default;
  // Only http, https and mailto addresses are opened; anything else is refused with a log line.
  // Returns whether the address was handed to the launcher.
  virtual bool OpenUrl(std::string_view url) = 0;
  virtual void Share(const ShareRequest& request) = 0;
  virtual void Quit() = 0;
  virtual bool quitRequested() const = 0;
};

}  // namespace bl
