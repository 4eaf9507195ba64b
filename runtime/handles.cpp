// Handle table: index + generation. Slot 0 is never used, so a default handle reads as empty.
#include <cstdio>
#include <cstdlib>

#include "platform/object.h"

namespace bl {

std::vector<HandleTable::Slot>& HandleTable::slots() {
  if (!table_) table_ = new std::vector<Slot>(1);
  return *table_;
}

std::vector<uint32_t>& HandleTable::freeList() {
  static auto* list = new std::vector<uint32_t>();
  return *list;
}

uint32_t HandleTable::Allocate(EngineObject* obj, uint32_t& generationOut) {
  auto& s = slots();
  auto& free = freeList();
  uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    if (s.size() >= 0xFFFFFFFFu) {
      std::fputs("handle table exhausted\n", stderr);
      std::abort();
    }
    index = static_cast<uint32_t>(s.size());
    s.emplace_back();
    data_ = s.data();
    size_ = s.size();
  }
  s[index].ptr = obj;
  generationOut = s[index].generation;
  return index;
}

void HandleTable::Release(uint32_t index) {
  auto& s = slots();
  if (index == 0 || index >= s.size() || !s[index].ptr) return;
  s[index].ptr = nullptr;
  ++releases_;
  // Generation 0 is skipped so a zeroed handle can never match a live slot.
  if (++s[index].generation == 0) s[index].generation = 1;
  freeList().push_back(index);
}

EngineObject::EngineObject() { index_ = HandleTable::Allocate(this, generation_); }

EngineObject::~EngineObject() { HandleTable::Release(index_); }

}  // namespace bl
