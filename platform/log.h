#pragma once
// The one engine log. Diagnostic lines of the game go here verbatim; tests read them back.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

class Log {
 public:
  void Write(std::string line) {
    if (sink_) sink_(line);
    lines_.push_back(std::move(line));
  }
  // Engine errors (a dereferenced empty handle, a misuse) go through here, prefixed "error: ".
  void Error(std::string_view what) { Write("error: " + std::string(what)); }
  const std::vector<std::string>& lines() const { return lines_; }
  bool Contains(std::string_view line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  size_t Count(std::string_view line) const {
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  void Clear() { lines_.clear(); }
  // Called for every line as it is written (the command-line player prints them).
  void SetSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

 private:
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> sink_;
};

}  // namespace bl
