/*
 * Keeps integers and floats in two separate maps, so one key can hold both an int and a float
 * without either overwriting the other.
 */
#pragma once
// In-memory store for tests: same semantics as the SQLite store, nothing persisted.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/store.h"

namespace bl::rt {

class MemoryStore final : public Store {
 public:
  // A missing key reads as 0 and is not inserted; HasInt tells an absent key from a stored 0.
  int32_t GetInt(std::string_view key) override {
    auto it = ints_.find(key);
    return it == ints_.end() ? 0 : it->second;
  }
  void SetInt(std::string_view key, int32_t value) override { ints_[std::string(key)] = value; }
  float GetFloat(std::string_view key, float fallback) override {
    auto it = floats_.find(key);
    return it == floats_.end() ? fallback : it->second;
  }
  void SetFloat(std::string_view key, float value) override { floats_[std::string(key)] = value; }

  const std::map<std::string, int32_t, std::less<>>& ints() const { return ints_; }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
  bool HasInt(std::string_view key) const { return ints_.count(key) != 0; }

 private:
  // std::less<> lets find and count take a string_view without building a std::string.
  std::map<std::string, int32_t, std::less<>> ints_;
  std::map<std::string, float, std::less<>> floats_;
};

}  // namespace bl::rt
