#pragma once
// File-level care for store files, for tools that copy or replace a whole store.
#include <string>

namespace bl::rt {

// Folds everything a store file's write-ahead log holds into the file itself and removes the
// log, so the file alone is the whole store. False (with the reason) when that cannot be done,
// for instance while a game has the store open.
bool SettleStoreFile(const std::string& path, std::string& error);

}  // namespace bl::rt
