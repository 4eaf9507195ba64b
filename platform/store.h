#pragma once
// The persisted key-value store: 32-bit ints and floats under case-sensitive keys.
// Ints and floats live apart: an int read of a key only ever set as a float reads as missing.
#include <cstdint>
#include <string>
#include <string_view>

namespace bl {

class Store {
 public:
  virtual ~Store() = default;
  // 0 when the key has no int value.
  virtual int32_t GetInt(std::string_view key) = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  // `fallback` when the key has no float value.
  virtual float GetFloat(std::string_view key, float fallback) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
};

}  // namespace bl
