#pragma once
// Models from the binary glTF files under assets/models/ (made by tools/assets/), read into the
// same Model the procedural ones are (models.h), so the renderer draws both alike.
//
// The contract between a file and the game:
//   node names   the part a node and its children belong to, turned about the node's origin:
//                "body" (kneels), "door_front", "door_rear" / "door_mid" (second door state),
//                "wheel_fl" "wheel_fr" "wheel_rl" "wheel_rr" (also "wheel_ml" / "wheel_mr", a
//                third axle, turning with the rear ones), "steering_wheel", "leg_l" "leg_r"
//                "arm_l" "arm_r", "barrier_arm", "spin"; other nodes join their parent's part
//                (or the model's own default part)
//   skins        people are one mesh weighted to the joints "hips" "spine" "head"
//                "upper_arm_l/r" "lower_arm_l/r" "upper_leg_l/r" "lower_leg_l/r" (JOINTS_0 and
//                WEIGHTS_0, inverse bind matrices) with the animations "Walk" (one looping
//                stride), "Idle" and "Wave" (the right arm, from "upper_arm_r" down), sampled
//                with linear or step keys (cubic keys by their values)
//   materials    "paint" takes materials[0] and its livery texture, "seat" / "trousers" take
//                materials[1], "shirt" materials[0] without texture, "facade" materials[0]
//                with the window texture; "glass" (any blended material) is see-through;
//                "lamp_head", "lamp_inside", "lamp_brake", "ind_left", "ind_right" light with
//                the vehicle, "glow…" always, as does any other material with an emissive
//                colour (in that colour); any other material keeps its own colour.
//   colours      COLOR_0 (baked occlusion) times the material's base colour.
//   far block    buildings ("building_…" over 6 m high) get a block of their bounds, drawn
//                beyond the renderer's detail distance.
// A file that is missing, empty, cut short, of another glTF version, without a node or clip
// the table below requires, or with a broken skin gives one log line naming the file and the fault,
// and the model is a bright stand-in box instead.
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models.h"
#include "platform/log.h"

namespace bl::desktop {

struct ModelFileEntry {
  const char* name;  // the name scenes use
  const char* file;  // under the models folder
  Channel defaultChannel = Channel::Static;
  std::vector<const char*> requiredNodes;
  SizeRule sizeRule = SizeRule::Stretch;
  Color slot0{1, 1, 1, 1};
  Color slot1{1, 1, 1, 1};
  const char* defaultTexture = "";
  Vec3 standInSize{2, 2, 2};
  // Animations a skinned figure must have (a model with any needs its skin).
  std::vector<const char*> requiredClips;
};

// Every model read from a file.
const std::vector<ModelFileEntry>& ModelFileEntries();

// Reads one file into `out` (named entry.name); false with `error` saying what is wrong.
bool LoadGltfModel(const std::string& path, const ModelFileEntry& entry, Model& out,
                   std::string& error);

// The stand-in drawn for a model whose file is bad.
Model StandInModel(const ModelFileEntry& entry);

// Reads every file of ModelFileEntries() from `dir` into the model registry (FindModel), writing
// one line per bad file to `log`. Returns how many loaded.
int LoadModelFiles(const std::string& dir, Log& log);

}  // namespace bl::desktop
