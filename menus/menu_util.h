#pragma once
// Small helpers shared by the menu components: null-tolerant show/hide and one-shot clicks, and
// checked indexing into scene arrays (a stored number outside an array logs and indexes nothing).
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/object.h"

namespace bl::menus {

inline void Show(const Ref<GameObject>& obj, bool on) {
  if (GameObject* o = obj.get()) o->SetActive(on);
}

inline void PlayClick(const Ref<AudioSource>& source, const AudioClip& clip) {
  if (AudioSource* s = source.get()) s->PlayOneShot(clip);
}

inline bool InRange(int index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) < size;
}

// The entry at `index`, or nullptr and one log line naming the owner, the array and the size.
template <class T>
const T* Entry(const std::vector<T>& items, int index, Log& log, std::string_view owner,
               std::string_view array) {
  if (InRange(index, items.size())) return &items[static_cast<size_t>(index)];
  log.Write(std::string(owner) + ": index " + std::to_string(index) + " is outside " +
            std::string(array) + " (" + std::to_string(items.size()) +
            " entries); nothing changed");
  return nullptr;
}

// The low-coins panel's line: what the purchase costs and how many coins are missing.
inline std::string LowCoinsLine(int price, int coins) {
  const long long missing = static_cast<long long>(price) - coins;
  return "It costs " + std::to_string(price) + " coins: you need " + std::to_string(missing) +
         " more.";
}

}  // namespace bl::menus
