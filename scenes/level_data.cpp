/*
 * Turns a level's JSON text into a range-checked LevelData, or into one error message that names
 * the file and, where it can, the field at fault. The text passes through three stages: a size
 * check, a SAX parse that builds the document while tracking where it is, and a read of the fields
 * in a fixed order. The route is read first because its lane length bounds the distances read
 * after it. Field checks report by throwing FieldError, which ParseLevel catches, so the first
 * fault ends the read. Loading from disk only adds a bounded read in front of this.
 */
#include "scenes/level_data.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scenes/city_map.h"

namespace bl::scenes {

namespace {

using nlohmann::json;

// Thrown by value from the readers and checks below and caught at the end of ParseLevel, which
// puts the file name in front. It does not derive from std::exception, so it needs its own catch
// clause.
struct FieldError {
  std::string field;
  std::string what;
};

using L_ = LevelLimits;

// Builds the document itself, so a number that does not fit a double can be reported with the
// field it sits in, and nesting stays within the limit.
class TrackingSax : public nlohmann::json_sax<json> {
 public:
  // stack_ holds pointers into this tree, so the handler must not be copied or moved while a parse
  // is running.
  json root;
  std::string error;  // set when parsing stopped

  bool null() override { return Put(json(nullptr)); }
  bool boolean(bool v) override { return Put(json(v)); }
  bool number_integer(number_integer_t v) override { return Put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Put(json(v)); }
  bool string(string_t& v) override { return Put(json(std::move(v))); }
  bool binary(binary_t&) override { return Put(json(nullptr)); }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    // Open pushed an empty entry for this object, so back() exists and belongs to it; each new key
    // replaces the one before.
    keys_.back() = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The parser reports the overflow before the value is inserted, so Path() still describes the
    // slot the number was meant for.
    if (ex.id == 406) {  // a number beyond the range of a double
      const std::string field = Path();
      error = "field '" + (field.empty() ? std::string("(top level)") : field) +
              "': number out of range";
    } else {
      error = std::string("not valid JSON (") + ex.what() + ")";
    }
    // Returning false ends the parse, and sax_parse then returns false to ParseLevel.
    return false;
  }

 private:
  // Places v in the innermost open container and returns its address in the tree. The addresses on
  // stack_ stay good although arrays reallocate as they grow: a container gets no new items while
  // one of its children is open, so nothing on the stack moves.
  json* Insert(json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    // operator[] creates the member or finds an existing one, so when a key is repeated in an
    // object the last value wins.
    json& slot = top[keys_.back()];
    slot = std::move(v);
    return &slot;
  }
  bool Put(json v) {
    Insert(std::move(v));
    return true;
  }
  bool Open(json v) {
    // Tested before the push, so exactly kMaxDepth containers may be open at once and the next one
    // is refused.
    if (stack_.size() >= static_cast<size_t>(L_::kMaxDepth)) {
      error = "nested deeper than " + std::to_string(L_::kMaxDepth) + " levels at '" + Path() + "'";
      return false;
    }
    // The container goes into the tree first, because the stack needs its final address there.
    // keys_ grows in step with stack_, so keys_[i] is the current key of stack_[i]; for a list it
    // stays empty.
    stack_.push_back(Insert(std::move(v)));
    keys_.emplace_back();
    return true;
  }
  bool Close() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  // Where the value being read sits, as the messages write it: stops[1].s
  std::string Path() const {
    // For the s of the second stop, the stack is the root object, the stops list and the stop
    // itself, with keys "stops", "" and "s". The list already holds two items and is not
    // innermost, so its index is 2 - 1 = 1, giving stops[1].s. For a bad third number in
    // checkpoints, the list is innermost with two items, giving checkpoints[2].
    std::string out;
    for (size_t i = 0; i < stack_.size(); ++i) {
      if (stack_[i]->is_array()) {
        // An open list holds the open item below it already; the innermost one does not yet.
        const size_t n = stack_[i]->size();
        out += "[" + std::to_string(i + 1 < stack_.size() ? n - 1 : n) + "]";
      } else {
        if (!out.empty()) out += ".";
        out += keys_[i];
      }
    }
    return out;
  }
  std::vector<json*> stack_;
  std::vector<std::string> keys_;
};

// Stream formatting drops trailing zeros, so a limit of 90 reads as "90", where std::to_string
// would write "90.000000". It keeps six significant digits.
std::string Format(double v) {
  std::ostringstream msg;
  msg << v;
  return msg.str();
}

// Numbers are read as doubles and range-checked before they become floats, so the conversion
// can never overflow.
double CheckedNumber(const json& v, const std::string& field, double lo, double hi) {
  if (!v.is_number()) throw FieldError{field, "expected a number"};
  const double d = v.get<double>();
  // Finiteness needs its own test, since a NaN compares false with both bounds and would pass
  // them.
  if (!std::isfinite(d) || d < lo || d > hi)
    throw FieldError{field, "expected a number from " + Format(lo) + " to " + Format(hi)};
  return d;
}

// Typed access to the members of one object. The path argument is the prefix of the field name and
// ends with a dot unless it is empty, so path + key gives names such as stops[1].s. A fallback
// applies only when the key is absent: a null or a wrong type is still an error.
class Reader {
 public:
  float Number(const json& obj, const std::string& path, const char* key, double lo, double hi,
               std::optional<float> fallback = std::nullopt) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      // The fallback is returned as it stands, without the range check.
      if (fallback) return *fallback;
      throw FieldError{path + key, "missing"};
    }
    return static_cast<float>(CheckedNumber(*it, path + key, lo, hi));
  }
  int Int(const json& obj, const std::string& path, const char* key, int lo, int hi,
          std::optional<int> fallback = std::nullopt) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (fallback) return *fallback;
      throw FieldError{path + key, "missing"};
    }
    // The test is on how the number is written: 2 passes, 2.0 is a float and is refused.
    if (!it->is_number_integer()) throw FieldError{path + key, "expected an integer"};
    int64_t v = INT64_MAX;  // an unsigned beyond int64 is out of range as well
    // Converting 18446744073709551615 straight to int64_t would give -1. Leaving v at INT64_MAX
    // instead makes the range test below refuse it, as hi is an int.
    if (!it->is_number_unsigned() || it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
      v = it->get<int64_t>();
    if (v < lo || v > hi)
      throw FieldError{path + key, "expected " + std::to_string(lo) + " to " + std::to_string(hi)};
    return static_cast<int>(v);
  }
  std::string String(const json& obj, const std::string& path, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) throw FieldError{path + key, "missing"};
    if (!it->is_string()) throw FieldError{path + key, "expected a string"};
    return it->get<std::string>();
  }
  bool Bool(const json& obj, const std::string& path, const char* key, bool fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_boolean()) throw FieldError{path + key, "expected true or false"};
    return it->get<bool>();
  }
  // Returns null only for an absent optional list; with required set the result can be
  // dereferenced unchecked. The pointer leads into the parsed document and is good only as long as
  // that lives.
  const json* Array(const json& obj, const std::string& path, const char* key, bool required,
                    size_t maxItems) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) throw FieldError{path + key, "missing"};
      return nullptr;
    }
    if (!it->is_array()) throw FieldError{path + key, "expected a list"};
    if (it->size() > maxItems)
      throw FieldError{path + key, "holds " + std::to_string(it->size()) + " items, at most " +
                                       std::to_string(maxItems) + " are allowed"};
    return &*it;
  }
};

// Keeps the trailing dot so that a key can follow directly: "stops" and 1 give "stops[1].".
std::string Item(const char* key, size_t i) {
  return std::string(key) + "[" + std::to_string(i) + "].";
}

// Call this before reading an item's fields. find() on a non-object returns end(), so the readers
// would otherwise report a missing field, or quietly use a fallback, instead of the wrong type.
void ExpectObject(const json& o, const std::string& itemPath) {
  // itemPath ends with the dot the fields go after
  if (!o.is_object())
    throw FieldError{itemPath.substr(0, itemPath.size() - 1), "expected an object"};
}

// Both ends count as on the route: 0 and the full length pass.
void CheckDistance(float s, float length, const std::string& field) {
  if (s < 0 || s > length) {
    std::ostringstream msg;
    msg << "distance " << s << " lies off the route (0 to " << length << " m)";
    throw FieldError{field, msg.str()};
  }
}

constexpr double kAnyDistance = 1e6;  // rejected before the route check, which names the range

}  // namespace

LevelLoadResult ParseLevel(const std::string& text, const std::string& file) {
  LevelLoadResult result;
  if (text.size() > L_::kMaxFileBytes) {
    result.error = file + ": the file is " + std::to_string(text.size()) + " bytes, at most " +
                   std::to_string(L_::kMaxFileBytes) + " are allowed";
    return result;
  }
  TrackingSax sax;
  bool parsed = false;
  try {
    // sax_parse is strict by default, so anything but whitespace after the top-level value fails
    // too.
    parsed = json::sax_parse(text, &sax);
  } catch (const json::exception& e) {
    sax.error = std::string("not valid JSON (") + e.what() + ")";
  }
  if (!parsed) {
    result.error = file + ": " + (sax.error.empty() ? "not valid JSON" : sax.error);
    return result;
  }
  const json& root = sax.root;
  if (!root.is_object()) {
    result.error = file + ": expected an object at the top level";
    return result;
  }
  Reader r;
  // Filled on the side and moved into the result only after the last check, so a failed load never
  // hands back a partly read level.
  LevelData L;
  L.file = file;
  try {
    L.flow = r.String(root, "", "flow");
    if (L.flow != "bus" && L.flow != "parking" && L.flow != "cargo")
      throw FieldError{"flow", "expected \"bus\", \"parking\" or \"cargo\""};
    L.environment = r.String(root, "", "environment");
    L.index = r.Int(root, "", "index", 0, L_::kMaxIndex);
    const json* route = r.Array(root, "", "route", true, L_::kMaxRoutePoints);
    // No null check is needed, because the list was asked for as required.
    for (size_t i = 0; i < route->size(); ++i) {
      const json& n = (*route)[i];
      std::string field = "route[" + std::to_string(i) + "]";
      if (!n.is_array() || n.size() != 2 || !n[0].is_number() || !n[1].is_number())
        throw FieldError{field, "expected [x, z]"};
      const double lim = L_::kMaxCoordinateM;
      L.routeNodes.push_back({static_cast<float>(CheckedNumber(n[0], field + "[0]", -lim, lim)), 0,
                              static_cast<float>(CheckedNumber(n[1], field + "[1]", -lim, lim))});
      if (i > 0) {
        // Each leg is compared with the one before it. Points (0,0), (0,100), (0,50) give legs of
        // +100 and -50 along z and a dot product of -5000, which is refused; a right-angled turn
        // gives 0 and passes.
        Vec3 d = L.routeNodes[i] - L.routeNodes[i - 1];
        if (d.Magnitude() < 1) throw FieldError{field, "route legs must be at least 1 m long"};
        if (i > 1) {
          Vec3 before = L.routeNodes[i - 1] - L.routeNodes[i - 2];
          if (Dot(before, d) < 0) throw FieldError{field, "the route doubles back on itself"};
        }
      }
    }
    // Must come before MakeLanePath, so that a path is only built from at least one leg.
    if (L.routeNodes.size() < 2) throw FieldError{"route", "needs at least two points"};
    // Distances in the file are measured along this lane, not along the straight lines between the
    // nodes, so this length is the upper bound for the checks below.
    const float length = MakeLanePath(L.routeNodes).length();
    if (length > L_::kMaxRouteM)
      throw FieldError{"route", "its lane is " + Format(length) + " m long, at most " +
                                    Format(L_::kMaxRouteM) + " m are allowed"};

    L.startS = r.Number(root, "", "start_s", -kAnyDistance, kAnyDistance, 10.0f);
    // The default of 10 is checked as well: a lane shorter than 10 m has to state its own start_s.
    CheckDistance(L.startS, length, "start_s");

    if (const json* stops = r.Array(root, "", "stops", false, L_::kMaxStops)) {
      // Running passenger count in route order. Pick 3, drop 2, drop 1 gives 3, 1, 0 and is
      // accepted; pick 1, drop 2 reaches -1 and fails at the second stop.
      int aboard = 0;
      for (size_t i = 0; i < stops->size(); ++i) {
        const json& o = (*stops)[i];
        std::string p = Item("stops", i);
        ExpectObject(o, p);
        StopData st;
        std::string kind = r.String(o, p, "kind");
        if (kind == "pick")
          st.kind = StopData::Kind::Pick;
        else if (kind == "drop")
          st.kind = StopData::Kind::Drop;
        else
          throw FieldError{p + "kind", "expected \"pick\" or \"drop\""};
        st.s = r.Number(o, p, "s", -kAnyDistance, kAnyDistance);
        CheckDistance(st.s, length, p + "s");
        // Strictly increasing, so two stops at the same distance are refused. Because the file
        // order is the route order, the count below can run in a single pass.
        if (!L.stops.empty() && st.s <= L.stops.back().s)
          throw FieldError{p + "s", "stops must follow one another along the route"};
        st.passengers = r.Int(o, p, "passengers", 1, 6, 1);
        st.final = r.Bool(o, p, "final", false);
        if (o.contains("name")) {
          st.name = r.String(o, p, "name");
          // size() counts bytes, so in UTF-8 an accented letter uses up two or more of the limit.
          if (st.name.size() > L_::kMaxStopName)
            throw FieldError{p + "name",
                             "longer than " + std::to_string(L_::kMaxStopName) + " characters"};
        }
        // Everyone who boards gets off at a later stop, and nobody gets off who never boarded.
        aboard += st.kind == StopData::Kind::Pick ? st.passengers : -st.passengers;
        if (aboard < 0) throw FieldError{p + "passengers", "more get off here than have boarded"};
        L.stops.push_back(st);
      }
      if (aboard > 0 && !L.stops.empty())
        throw FieldError{"stops", std::to_string(aboard) + " passengers never get off"};
    }
    // Reads an optional list of plain distances. They are kept in file order, with neither sorting
    // nor a test for duplicates, and an absent list leaves out empty.
    auto readDistances = [&](const char* key, size_t maxItems, std::vector<float>& out) {
      if (const json* a = r.Array(root, "", key, false, maxItems)) {
        for (size_t i = 0; i < a->size(); ++i) {
          std::string field = std::string(key) + "[" + std::to_string(i) + "]";
          float s = static_cast<float>(CheckedNumber((*a)[i], field, -kAnyDistance, kAnyDistance));
          CheckDistance(s, length, field);
          out.push_back(s);
        }
      }
    };
    readDistances("checkpoints", L_::kMaxCheckpoints, L.checkpoints);
    readDistances("checkposts", L_::kMaxCheckposts, L.checkposts);
    // The point is optional at this stage; whether the flow needs it is decided after the other
    // fields are read. An explicit null is an error here.
    if (root.contains("cargo_point_s")) {
      L.cargoPointS = r.Number(root, "", "cargo_point_s", -kAnyDistance, kAnyDistance);
      CheckDistance(*L.cargoPointS, length, "cargo_point_s");
    }
    // Unlike cargo_point_s, a null finish_s counts as absent.
    if (root.contains("finish_s") && !root["finish_s"].is_null()) {
      L.finishS = r.Number(root, "", "finish_s", -kAnyDistance, kAnyDistance);
      CheckDistance(*L.finishS, length, "finish_s");
    }
    if (const json* a = r.Array(root, "", "tunnels", false, L_::kMaxTunnels)) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("tunnels", i);
        ExpectObject((*a)[i], p);
        // Braced initialisers are evaluated left to right, so if both ends are missing, 'from' is
        // the one reported.
        RangeData t{r.Number((*a)[i], p, "from", -kAnyDistance, kAnyDistance),
                    r.Number((*a)[i], p, "to", -kAnyDistance, kAnyDistance)};
        CheckDistance(t.from, length, p + "from");
        CheckDistance(t.to, length, p + "to");
        if (t.to <= t.from) throw FieldError{p + "to", "must lie beyond 'from'"};
        L.tunnels.push_back(t);
      }
    }
    if (const json* a = r.Array(root, "", "traffic", false, L_::kMaxTrafficGroups)) {
      // Sums the cars over the groups, since groups that each keep to kMaxCarsPerGroup can still
      // exceed kMaxCars together. The error names the group that takes the sum over the limit.
      int cars = 0;
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("traffic", i);
        const json& o = (*a)[i];
        ExpectObject(o, p);
        TrafficData t;
        std::string lane = r.String(o, p, "lane");
        if (lane == "oncoming")
          t.lane = TrafficData::Lane::Oncoming;
        else if (lane == "ahead")
          t.lane = TrafficData::Lane::Ahead;
        else
          throw FieldError{p + "lane", "expected \"oncoming\" or \"ahead\""};
        t.s = r.Number(o, p, "s", -kAnyDistance, kAnyDistance);
        CheckDistance(t.s, length, p + "s");
        t.count = r.Int(o, p, "count", 0, L_::kMaxCarsPerGroup, 1);
        cars += t.count;
        if (cars > L_::kMaxCars)
          throw FieldError{p + "count", "more than " + std::to_string(L_::kMaxCars) +
                                            " traffic cars in the level"};
        t.spacingM = r.Number(o, p, "spacing", 8, L_::kMaxSpacingM, 40.0f);
        t.speedKmh = r.Number(o, p, "speed_kmh", 0, 90, 30.0f);
        // Reader ranges include both ends, so a speed of 0 gets through the read above and has to
        // be excluded here.
        if (t.speedKmh <= 0) throw FieldError{p + "speed_kmh", "expected above 0 and at most 90"};
        L.traffic.push_back(t);
      }
    }
    if (const json* a = r.Array(root, "", "obstacles", false, L_::kMaxObstacles)) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("obstacles", i);
        ExpectObject((*a)[i], p);
        // side may have either sign and defaults to 0; only s is a distance along the lane.
        ObstacleData o{r.Number((*a)[i], p, "s", -kAnyDistance, kAnyDistance),
                       r.Number((*a)[i], p, "side", -L_::kMaxSideM, L_::kMaxSideM, 0.0f)};
        CheckDistance(o.s, length, p + "s");
        L.obstacles.push_back(o);
      }
    }
    if (const json* a = r.Array(root, "", "fail_zones", false, L_::kMaxFailZones)) {
      const double lim = L_::kMaxCoordinateM;
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("fail_zones", i);
        const json& o = (*a)[i];
        ExpectObject(o, p);
        FailZoneData f;
        // Fail zones are placed by x and z coordinates, not by distance, so they may lie away from
        // the route and are held only to the coordinate limit.
        f.position = {r.Number(o, p, "x", -lim, lim), 0, r.Number(o, p, "z", -lim, lim)};
        f.size = {r.Number(o, p, "width", 1, L_::kMaxFailZoneM, 10.0f), 4,
                  r.Number(o, p, "depth", 1, L_::kMaxFailZoneM, 10.0f)};
        L.failZones.push_back(f);
      }
    }
    // Without this section the counts keep the defaults of LevelData; with it, a count that is
    // left out becomes 0.
    if (auto it = root.find("streets"); it != root.end()) {
      if (!it->is_object()) throw FieldError{"streets", "expected an object"};
      const json& o = *it;
      L.streets.crossCars = r.Int(o, "streets.", "cross_cars", 0, L_::kMaxCrossCars, 0);
      L.streets.parkedCars = r.Int(o, "streets.", "parked_cars", 0, L_::kMaxParkedCars, 0);
      L.streets.pedestrians = r.Int(o, "streets.", "pedestrians", 0, L_::kMaxPedestrians, 0);
      L.streets.crossings = r.Int(o, "streets.", "crossings", 0, L_::kMaxCrossings, 0);
    }
    // What each flow cannot do without.
    if (L.flow == "cargo") {
      if (!L.cargoPointS)
        throw FieldError{"cargo_point_s", "missing (a cargo level needs its loading point)"};
      if (L.checkpoints.empty())
        throw FieldError{"checkpoints", "a cargo route needs at least one checkpoint"};
    } else {
      // Only a drop marked final counts, so the flag on a pick-up does not satisfy this. A
      // finish_s will do instead, even with no stops at all.
      bool finalDrop = false;
      for (const auto& st : L.stops) finalDrop |= st.kind == StopData::Kind::Drop && st.final;
      if (!finalDrop && !L.finishS)
        throw FieldError{"stops", "the level needs a final drop-off or a finish_s"};
    }
  } catch (const FieldError& e) {
    // Gives, for example, "levels/bus_city_3.json: field 'stops[1].s': missing".
    result.error = file + ": field '" + e.field + "': " + e.what;
    return result;
  } catch (const json::exception& e) {
    result.error = file + ": " + e.what();
    return result;
  }
  result.level = std::move(L);
  return result;
}

// Reads at most one byte more than the limit and leaves the verdict to ParseLevel, whose size
// check refuses that extra byte. An empty file opens normally and fails there as invalid JSON.
LevelLoadResult LoadLevelFile(const std::string& path) {
  // Binary mode keeps line endings untranslated, so the size check sees the bytes as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LevelLoadResult r;
    r.error = path + ": cannot open the level file";
    return r;
  }
  // One byte past the limit is enough to say the file is too big.
  std::string text(LevelLimits::kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's fail bit, which is expected here; gcount()
  // tells how much arrived, and the zero padding is cut off before parsing.
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseLevel(text, path);
}

// Flow "bus", environment "City" and index 3 under "assets" give assets/levels/bus_city_3.json.
// Parking levels leave the environment out: assets/levels/parking_3.json. Only the environment is
// lower-cased; flow is used as given.
std::string LevelFilePath(const std::string& assetDir, const std::string& flow,
                          const std::string& environment, int index) {
  std::string env;
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char c : environment) env += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string name = flow == "parking" ? "parking_" + std::to_string(index)
                                       : flow + "_" + env + "_" + std::to_string(index);
  return assetDir + "/levels/" + name + ".json";
}

}  // namespace bl::scenes
