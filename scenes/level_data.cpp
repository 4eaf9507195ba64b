#include "scenes/level_data.h"

#include "scenes/city_map.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace bl::scenes {

namespace {

using nlohmann::json;

struct FieldError {
  std::string field;
  std::string what;
};

class Reader {
 public:
  explicit Reader(const json& root) : root_(root) {}

  float Number(const json& obj, const std::string& path, const char* key,
               std::optional<float> fallback = std::nullopt) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (fallback) return *fallback;
      throw FieldError{path + key, "missing"};
    }
    if (!it->is_number()) throw FieldError{path + key, "expected a number"};
    return it->get<float>();
  }
  int Int(const json& obj, const std::string& path, const char* key, std::optional<int> fallback = std::nullopt) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (fallback) return *fallback;
      throw FieldError{path + key, "missing"};
    }
    if (!it->is_number_integer()) throw FieldError{path + key, "expected an integer"};
    return it->get<int>();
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
  const json* Array(const json& obj, const std::string& path, const char* key, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) throw FieldError{path + key, "missing"};
      return nullptr;
    }
    if (!it->is_array()) throw FieldError{path + key, "expected a list"};
    return &*it;
  }
  const json& root() const { return root_; }

 private:
  const json& root_;
};

std::string Item(const char* key, size_t i) { return std::string(key) + "[" + std::to_string(i) + "]."; }

void CheckDistance(float s, float length, const std::string& field) {
  if (s < 0 || s > length) {
    std::ostringstream msg;
    msg << "distance " << s << " lies off the route (0 to " << length << " m)";
    throw FieldError{field, msg.str()};
  }
}

}  // namespace

LevelLoadResult ParseLevel(const std::string& text, const std::string& file) {
  LevelLoadResult result;
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    result.error = file + ": not valid JSON (" + e.what() + ")";
    return result;
  }
  if (!root.is_object()) {
    result.error = file + ": expected an object at the top level";
    return result;
  }
  Reader r(root);
  LevelData L;
  L.file = file;
  try {
    L.flow = r.String(root, "", "flow");
    if (L.flow != "bus" && L.flow != "parking" && L.flow != "cargo")
      throw FieldError{"flow", "expected \"bus\", \"parking\" or \"cargo\""};
    L.environment = r.String(root, "", "environment");
    L.index = r.Int(root, "", "index");
    const json* route = r.Array(root, "", "route", true);
    for (size_t i = 0; i < route->size(); ++i) {
      const json& n = (*route)[i];
      std::string field = "route[" + std::to_string(i) + "]";
      if (!n.is_array() || n.size() != 2 || !n[0].is_number() || !n[1].is_number())
        throw FieldError{field, "expected [x, z]"};
      L.routeNodes.push_back({n[0].get<float>(), 0, n[1].get<float>()});
      if (i > 0) {
        Vec3 d = L.routeNodes[i] - L.routeNodes[i - 1];
        bool axis = (d.x == 0) != (d.z == 0);
        if (!axis) throw FieldError{field, "route legs must run along one axis and have a length"};
      }
    }
    if (L.routeNodes.size() < 2) throw FieldError{"route", "needs at least two points"};
    const float length = MakeLanePath(L.routeNodes).length();

    L.startS = r.Number(root, "", "start_s", 10.0f);
    CheckDistance(L.startS, length, "start_s");

    if (const json* stops = r.Array(root, "", "stops", false)) {
      for (size_t i = 0; i < stops->size(); ++i) {
        const json& o = (*stops)[i];
        std::string p = Item("stops", i);
        if (!o.is_object()) throw FieldError{"stops[" + std::to_string(i) + "]", "expected an object"};
        StopData st;
        std::string kind = r.String(o, p, "kind");
        if (kind == "pick") st.kind = StopData::Kind::Pick;
        else if (kind == "drop") st.kind = StopData::Kind::Drop;
        else throw FieldError{p + "kind", "expected \"pick\" or \"drop\""};
        st.s = r.Number(o, p, "s");
        CheckDistance(st.s, length, p + "s");
        st.passengers = r.Int(o, p, "passengers", 1);
        if (st.passengers < 1 || st.passengers > 6) throw FieldError{p + "passengers", "expected 1 to 6"};
        st.final = r.Bool(o, p, "final", false);
        L.stops.push_back(st);
      }
    }
    auto readDistances = [&](const char* key, std::vector<float>& out) {
      if (const json* a = r.Array(root, "", key, false)) {
        for (size_t i = 0; i < a->size(); ++i) {
          std::string field = std::string(key) + "[" + std::to_string(i) + "]";
          if (!(*a)[i].is_number()) throw FieldError{field, "expected a number"};
          float s = (*a)[i].get<float>();
          CheckDistance(s, length, field);
          out.push_back(s);
        }
      }
    };
    readDistances("checkpoints", L.checkpoints);
    readDistances("checkposts", L.checkposts);
    if (root.contains("cargo_point_s")) {
      L.cargoPointS = r.Number(root, "", "cargo_point_s");
      CheckDistance(*L.cargoPointS, length, "cargo_point_s");
    }
    if (root.contains("finish_s") && !root["finish_s"].is_null()) {
      L.finishS = r.Number(root, "", "finish_s");
      CheckDistance(*L.finishS, length, "finish_s");
    }
    if (const json* a = r.Array(root, "", "tunnels", false)) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("tunnels", i);
        RangeData t{r.Number((*a)[i], p, "from"), r.Number((*a)[i], p, "to")};
        CheckDistance(t.from, length, p + "from");
        CheckDistance(t.to, length, p + "to");
        if (t.to <= t.from) throw FieldError{p + "to", "must lie beyond 'from'"};
        L.tunnels.push_back(t);
      }
    }
    if (const json* a = r.Array(root, "", "traffic", false)) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("traffic", i);
        const json& o = (*a)[i];
        TrafficData t;
        std::string lane = r.String(o, p, "lane");
        if (lane == "oncoming") t.lane = TrafficData::Lane::Oncoming;
        else if (lane == "ahead") t.lane = TrafficData::Lane::Ahead;
        else throw FieldError{p + "lane", "expected \"oncoming\" or \"ahead\""};
        t.s = r.Number(o, p, "s");
        CheckDistance(t.s, length, p + "s");
        t.count = r.Int(o, p, "count", 1);
        if (t.count < 0 || t.count > 40) throw FieldError{p + "count", "expected 0 to 40"};
        t.spacingM = r.Number(o, p, "spacing", 40.0f);
        if (t.spacingM < 8) throw FieldError{p + "spacing", "expected at least 8 m"};
        t.speedKmh = r.Number(o, p, "speed_kmh", 30.0f);
        if (t.speedKmh <= 0 || t.speedKmh > 90) throw FieldError{p + "speed_kmh", "expected above 0 and at most 90"};
        L.traffic.push_back(t);
      }
    }
    if (const json* a = r.Array(root, "", "obstacles", false)) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("obstacles", i);
        ObstacleData o{r.Number((*a)[i], p, "s"), r.Number((*a)[i], p, "side", 0.0f)};
        CheckDistance(o.s, length, p + "s");
        L.obstacles.push_back(o);
      }
    }
    if (const json* a = r.Array(root, "", "fail_zones", false)) {
      for (size_t i = 0; i < a->size(); ++i) {
        std::string p = Item("fail_zones", i);
        const json& o = (*a)[i];
        FailZoneData f;
        f.position = {r.Number(o, p, "x"), 0, r.Number(o, p, "z")};
        f.size = {r.Number(o, p, "width", 10.0f), 4, r.Number(o, p, "depth", 10.0f)};
        L.failZones.push_back(f);
      }
    }
    // What each flow cannot do without.
    if (L.flow == "cargo") {
      if (!L.cargoPointS) throw FieldError{"cargo_point_s", "missing (a cargo level needs its loading point)"};
      if (L.checkpoints.empty()) throw FieldError{"checkpoints", "a cargo route needs at least one checkpoint"};
    } else {
      bool finalDrop = false;
      for (const auto& st : L.stops) finalDrop |= st.kind == StopData::Kind::Drop && st.final;
      if (!finalDrop && !L.finishS) throw FieldError{"stops", "the level needs a final drop-off or a finish_s"};
    }
  } catch (const FieldError& e) {
    result.error = file + ": field '" + e.field + "': " + e.what;
    return result;
  } catch (const json::exception& e) {
    result.error = file + ": " + e.what();
    return result;
  }
  result.level = std::move(L);
  return result;
}

LevelLoadResult LoadLevelFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LevelLoadResult r;
    r.error = path + ": cannot open the level file";
    return r;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseLevel(ss.str(), path);
}

std::string LevelFilePath(const std::string& assetDir, const std::string& flow,
                          const std::string& environment, int index) {
  std::string env;
  for (char c : environment) env += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string name = flow == "parking" ? "parking_" + std::to_string(index)
                                       : flow + "_" + env + "_" + std::to_string(index);
  return assetDir + "/levels/" + name + ".json";
}

}  // namespace bl::scenes
