#pragma once
// Skinned models (people): joints, their clips and the vertices weighted to them. Figures are
// posed on the processor: a figure is under a thousand vertices, and a second vertex path in the
// lit shader would cost every other draw on a software rasteriser.
//
// Everything here is in the game's frame (the loader turns glTF's over, gltf_model.cpp).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/mesh.h"
#include "platform/math.h"

namespace bl::desktop {

struct MotionInputs;

struct JointPose {
  Vec3 t{};
  Quat r{};
  Vec3 s{1, 1, 1};
};

// Affine transform, three rows of (rotation·scale | translation).
struct Affine {
  float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  static Affine From(const JointPose& p);
  Affine operator*(const Affine& b) const;
  Vec3 Point(Vec3 p) const;
  Vec3 Dir(Vec3 d) const;
};

enum class ClipPath : uint8_t { Translation, Rotation, Scale };

struct ClipChannel {
  int joint = 0;
  ClipPath path = ClipPath::Translation;
  bool step = false;          // holds each key until the next (else linear)
  std::vector<float> times;   // seconds, ascending
  std::vector<float> values;  // 3 (translation, scale) or 4 (rotation x y z w) per key
};

struct SkinClip {
  std::string name;
  float duration = 0;
  std::vector<ClipChannel> channels;
};

struct Skin {
  std::vector<std::string> jointNames;
  std::vector<int> parent;       // joint index, −1 for a root; parents come before children
  std::vector<Affine> rootBase;  // for roots: the frame of the nodes above them
  std::vector<JointPose> rest;
  std::vector<Affine> inverseBind;
  std::vector<SkinClip> clips;
  // Per vertex of the skinned part: the vertex as authored and up to four joints with weights
  // that sum to 1.
  std::vector<Vertex> bind;
  std::vector<std::array<uint8_t, 4>> vertexJoints;
  std::vector<std::array<float, 4>> vertexWeights;
  std::vector<uint8_t> waveMask;  // 1 for the joints the wave moves: the right arm's

  int JointIndex(std::string_view name) const;
  const SkinClip* Clip(std::string_view name) const;
};

// Overwrites the joints `clip` animates with their values at `t` seconds (wrapped into the clip).
void SampleClip(const SkinClip& clip, float t, std::vector<JointPose>& pose);

// Moves `a` towards `b` by `w` (0..1), on the joints of `mask` only when one is given.
void BlendPose(std::vector<JointPose>& a, const std::vector<JointPose>& b, float w,
               const std::vector<uint8_t>* mask = nullptr);

// Model-space joint frames of a local pose (`world`, optional) and the skinning matrices (each
// frame times its inverse bind).
void SkinMatrices(const Skin& skin, const std::vector<JointPose>& local, std::vector<Affine>& out,
                  std::vector<Affine>* world = nullptr);

// The bound vertices moved by the matrices (positions and normals; the rest as bound).
void SkinVertices(const Skin& skin, const std::vector<Affine>& matrices, Vertex* out);

struct SkinScratch {
  std::vector<JointPose> pose, other;
  std::vector<Affine> matrices;
};

// A box (model space) holding the figure in every pose PoseFromMotion can give it: any time in
// each clip, any walk and wave amount. Culling uses it, as a raised hand reaches well outside
// the rest pose.
Bounds ReachBounds(const Skin& skin);

// The pose the animator states ask for, as skinning matrices in `s.matrices`: "Idle" and "Walk"
// blended by the walk amount (the stride at the walk phase), "Wave" laid over the right arm.
// `idleOffsetS` keeps a crowd from breathing in step.
void PoseFromMotion(const Skin& skin, const MotionInputs& in, float idleOffsetS, SkinScratch& s);

}  // namespace bl::desktop
