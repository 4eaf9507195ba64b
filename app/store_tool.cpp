#include "app/store_tool.h"

#include <cstdio>
#include <string>

#include "app/store_transfer.h"
#include "runtime/sqlite_store.h"
#include "runtime/store_path.h"

namespace bl::app {

namespace {

std::string FormatFloat(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return buf;
}

}  // namespace

int RunStoreCommand(const StoreCommand& cmd, std::ostream& out, std::ostream& err) {
  Log log;
  log.SetSink([&err](const std::string& line) { err << line << '\n'; });
  const std::string path = cmd.storePath.empty() ? rt::DefaultStorePath() : cmd.storePath;
  // These two work on the file as a whole and open the store themselves.
  if (cmd.kind == StoreCommand::Kind::Export) return ExportProgress(path, cmd.file, out, err);
  if (cmd.kind == StoreCommand::Kind::Import) return ImportProgress(path, cmd.file, out, err);
  // Reading never waits for nor blocks a game; setting holds the store like a game does.
  rt::SqliteStore::Options options;
  options.access = cmd.kind == StoreCommand::Kind::Set ? rt::SqliteStore::Access::Play
                                                       : rt::SqliteStore::Access::Read;
  rt::SqliteStore store(path, log, options);
  auto print = [&](const rt::StoreEntry& e) {
    if (e.type == rt::StoreEntry::Type::Int)
      out << e.key << " int " << e.intValue << '\n';
    else
      out << e.key << " float " << FormatFloat(e.floatValue) << '\n';
  };
  switch (cmd.kind) {
    case StoreCommand::Kind::List:
      for (const auto& e : store.ListAll()) print(e);
      return 0;
    case StoreCommand::Kind::Get: {
      bool found = false;
      for (const auto& e : store.ListAll()) {
        if (e.key != cmd.key) continue;
        found = true;
        print(e);
      }
      if (!found) {
        err << "store: no value under '" << cmd.key << "'\n";
        return 1;
      }
      return 0;
    }
    case StoreCommand::Kind::Export:
    case StoreCommand::Kind::Import:
      break;
    case StoreCommand::Kind::Set: {
      if (store.heldElsewhere()) return 4;  // the store said so
      if (cmd.isFloat)
        store.SetFloat(cmd.key, cmd.floatValue);
      else
        store.SetInt(cmd.key, cmd.intValue);
      // Exit 0 means the value is in the file.
      std::string reason;
      if (!store.Flush(reason)) {
        err << "store: " << path << " could not be written (" << reason << ")\n";
        return 1;
      }
      return 0;
    }
  }
  return 2;
}

}  // namespace bl::app
