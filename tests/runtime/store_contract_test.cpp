// One table of store behaviours, run against every store the game can be given.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "runtime/memory_store.h"
#include "runtime/sqlite_store.h"
#include "tests/runtime/store_test_util.h"

namespace bl::rt {
namespace {

// Each case is a list of set and expect steps held as plain data, built by the short helpers
// below. A parameterised fixture opens one kind of store, and the single test body replays a case
// against it in order, so a later read sees what earlier steps wrote. Int steps use i and float
// steps use f, either as the value to set or as the value expected.
struct Step {
  enum class Op { SetInt, SetFloat, ExpectInt, ExpectFloat } op;
  std::string key;
  int32_t i = 0;
  float f = 0;         // value set, or value expected
  float fallback = 0;  // for ExpectFloat
};

Step SetI(std::string k, int32_t v) { return {Step::Op::SetInt, std::move(k), v}; }
// The fields are filled in declaration order, so the 0 stands for the unused i and lets v land in
// f.
Step SetF(std::string k, float v) { return {Step::Op::SetFloat, std::move(k), 0, v}; }
Step GetI(std::string k, int32_t expected) { return {Step::Op::ExpectInt, std::move(k), expected}; }
// Callers give the fallback first, but Step holds f before fallback, so the two swap places here.
// GetF("SoundVolume", 1, 0.4f) asks with fallback 1 and expects 0.4.
Step GetF(std::string k, float fallback, float expected) {
  return {Step::Op::ExpectFloat, std::move(k), 0, expected, fallback};
}

struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  std::vector<Step> steps;
};

// Reinterprets the bits and does not convert the number, so 0x7fc01234 gives a NaN carrying that
// payload, which no float literal can spell.
float Bits(uint32_t pattern) { return std::bit_cast<float>(pattern); }

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"MissingIntReadsZero", {GetI("TotalCoins", 0), GetI("", 0)}},
      {"MissingFloatReadsTheFallback",
       {GetF("SoundVolume", 0.25f, 0.25f), GetF("SoundVolume", -3.5f, -3.5f),
        GetF("MusicVolume", Bits(0x7fc01234), Bits(0x7fc01234))}},
      {"SetIntReadsBackAndOverwrites",
       {SetI("TotalCoins", 230), GetI("TotalCoins", 230), SetI("TotalCoins", 0),
        GetI("TotalCoins", 0), SetI("TotalCoins", 819), GetI("TotalCoins", 819)}},
      {"SetFloatReadsBackWhateverTheFallback",
       {SetF("SoundVolume", 0.4f), GetF("SoundVolume", 1, 0.4f), GetF("SoundVolume", 0.4f, 0.4f),
        SetF("SoundVolume", 0), GetF("SoundVolume", 1, 0)}},
      {"KeysAreCaseSensitive",
       {SetI("Sound", 1), GetI("sound", 0), GetI("SOUND", 0), SetI("sound", 5), GetI("Sound", 1),
        GetI("sound", 5)}},
      {"NumberedKeysDoNotOverlap",
       {SetI("PlayerBus3", 1), GetI("PlayerBus30", 0), GetI("PlayerBus", 0), GetI("PlayerBus3", 1),
        SetI("Truck0", 1), GetI("Truck00", 0)}},
      {"IntAndFloatOfOneKeyAreKeptApart",
       {SetF("Mixed", 2.5f), GetI("Mixed", 0), SetI("Mixed", 7), GetF("Mixed", -1, 2.5f),
        GetI("Mixed", 7), SetF("Mixed", 9.75f), GetI("Mixed", 7), GetF("Mixed", -1, 9.75f),
        SetI("OnlyInt", 3), GetF("OnlyInt", 0.5f, 0.5f)}},
      {"IntExtremesRoundTrip",
       {SetI("Max", std::numeric_limits<int32_t>::max()),
        SetI("Min", std::numeric_limits<int32_t>::min()), SetI("MinusOne", -1),
        GetI("Max", std::numeric_limits<int32_t>::max()),
        GetI("Min", std::numeric_limits<int32_t>::min()), GetI("MinusOne", -1)}},
      {"FloatSpecialsRoundTripBitForBit",
       {SetF("PlusZero", 0.0f),
        SetF("MinusZero", -0.0f),
        SetF("PlusInf", std::numeric_limits<float>::infinity()),
        SetF("MinusInf", -std::numeric_limits<float>::infinity()),
        SetF("QuietNanPayload", Bits(0x7fc0beef)),
        SetF("NegativeNan", Bits(0xffc00001)),
        SetF("SmallestDenormal", Bits(0x00000001)),
        SetF("LargestDenormal", Bits(0x007fffff)),
        SetF("Max", FLT_MAX),
        SetF("Lowest", -FLT_MAX),
        SetF("SmallestNormal", FLT_MIN),
        SetF("Third", 1.0f / 3.0f),
        GetF("PlusZero", 1, 0.0f),
        GetF("MinusZero", 1, -0.0f),
        GetF("PlusInf", 1, std::numeric_limits<float>::infinity()),
        GetF("MinusInf", 1, -std::numeric_limits<float>::infinity()),
        GetF("QuietNanPayload", 1, Bits(0x7fc0beef)),
        GetF("NegativeNan", 1, Bits(0xffc00001)),
        GetF("SmallestDenormal", 1, Bits(0x00000001)),
        GetF("LargestDenormal", 1, Bits(0x007fffff)),
        GetF("Max", 1, FLT_MAX),
        GetF("Lowest", 1, -FLT_MAX),
        GetF("SmallestNormal", 1, FLT_MIN),
        GetF("Third", 1, 1.0f / 3.0f)}},
      {"UnusualKeysAreJustKeys",
       {SetI("", 11), SetI("'); DROP TABLE ints; --", 12), SetI("?1", 13), SetI("Ünïcødé ключ", 14),
        SetI(std::string(2000, 'k'), 15), SetI("with space", 16), GetI("", 11),
        GetI("'); DROP TABLE ints; --", 12), GetI("?1", 13), GetI("Ünïcødé ключ", 14),
        GetI(std::string(2000, 'k'), 15), GetI(std::string(1999, 'k'), 0), GetI("with space", 16),
        GetI("withspace", 0)}},
  };
  return cases;
}

// SqliteReopened differs from Sqlite only in closing and opening the store again before a read, so
// a value passes only if it outlived the store object that took it.
enum class Kind { Memory, Sqlite, SqliteReopened };

std::string KindName(Kind k) {
  switch (k) {
    case Kind::Memory:
      return "Memory";
    case Kind::Sqlite:
      return "Sqlite";
    case Kind::SqliteReopened:
      return "SqliteReopenedBeforeEveryRead";
  }
  return "?";
}

// GoogleTest makes a new fixture for each pairing of kind and case, so no value carries over from
// one case to the next.
class StoreContract : public ::testing::TestWithParam<std::tuple<Kind, Case>> {
 protected:
  void SetUp() override {
    kind_ = std::get<0>(GetParam());
    // Must come before Reopen, which builds the database path from dir_. For the memory kind dir_
    // stays null and is not touched.
    if (kind_ != Kind::Memory) dir_ = std::make_unique<test::TempDir>();
    Reopen();
  }
  void TearDown() override {
    // The store is closed before the log is checked, so a line written while closing counts too.
    store_.reset();
    // Nothing a healthy store does is worth a log line.
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
  }
  void Reopen() {
    // Destroys the old store before the new one opens the same file. The assignment below alone
    // would construct the new store while the old one was still open.
    store_.reset();
    if (kind_ == Kind::Memory) {
      // The values live in this object, so it is made once and a further call keeps it.
      if (!memory_) memory_ = std::make_unique<MemoryStore>();
      return;
    }
    // The path is the same on each call, which is how a reopened store finds what the earlier one
    // saved.
    store_ = std::make_unique<SqliteStore>(dir_->path() + "/save.db", log_);
  }
  // The cast gives both branches the common type Store. For the SQLite kinds the reference is good
  // only until the next Reopen, so the test asks for it afresh at each use.
  Store& store() { return kind_ == Kind::Memory ? static_cast<Store&>(*memory_) : *store_; }

  Kind kind_{};
  Log log_;
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<MemoryStore> memory_;
  // Declared after log_ and dir_ so that it is destroyed before them, as it uses both.
  std::unique_ptr<SqliteStore> store_;
};

TEST_P(StoreContract, BehavesAsTheGameExpects) {
  const Case& c = std::get<1>(GetParam());
  int stepNo = 0;
  for (const Step& s : c.steps) {
    // Steps count from 0. The key is cut to 40 characters because one case uses a key of 2000.
    SCOPED_TRACE("step " + std::to_string(stepNo++) + " key \"" + s.key.substr(0, 40) + "\"");
    switch (s.op) {
      case Step::Op::SetInt:
        store().SetInt(s.key, s.i);
        break;
      case Step::Op::SetFloat:
        store().SetFloat(s.key, s.f);
        break;
      case Step::Op::ExpectInt:
        // Happens before each read, not each write, so several sets in a row go through one store
        // and are then read by a new one.
        if (kind_ == Kind::SqliteReopened) Reopen();
        EXPECT_EQ(store().GetInt(s.key), s.i);
        break;
      case Step::Op::ExpectFloat:
        if (kind_ == Kind::SqliteReopened) Reopen();
        // Compared as bit patterns: -0 is not +0 and a NaN keeps its payload.
        EXPECT_EQ(std::bit_cast<uint32_t>(store().GetFloat(s.key, s.fallback)),
                  std::bit_cast<uint32_t>(s.f))
            << store().GetFloat(s.key, s.fallback) << " vs " << s.f;
        break;
    }
  }
}

// Three kinds times ten cases gives thirty tests.
INSTANTIATE_TEST_SUITE_P(EveryStore, StoreContract,
                         ::testing::Combine(::testing::Values(Kind::Memory, Kind::Sqlite,
                                                              Kind::SqliteReopened),
                                            ::testing::ValuesIn(Cases())),
                         [](const ::testing::TestParamInfo<StoreContract::ParamType>& info) {
                           // Gives names such as Sqlite_KeysAreCaseSensitive, so a failure tells
                           // both the store and the behaviour.
                           return KindName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace bl::rt
