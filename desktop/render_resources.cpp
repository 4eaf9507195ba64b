// Geometry, instance buffer and textures of the renderer, made once and shared by the passes.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "desktop/render_frame.h"

namespace bl::desktop {

// Indices are copied unchanged, counted from the mesh's own first vertex; baseVertex shifts them
// when drawn. After a first mesh of 24 vertices and 36 indices, the next has baseVertex 24 and
// firstIndex 36. The returned id is the place in meshes, so meshes added in a row get consecutive
// ids.
uint32_t RenderResources::AddMesh(const MeshData& data, std::vector<Vertex>& vAll,
                                  std::vector<uint32_t>& iAll, Vec2 uvSpan) {
  GpuMesh g;
  g.baseVertex = static_cast<GLint>(vAll.size());
  g.firstIndex = static_cast<GLuint>(iAll.size());
  g.indexCount = static_cast<GLsizei>(data.indices.size());
  Bounds b = data.bounds();
  g.centre = b.center();
  // Half the box's diagonal, so the sphere encloses the box: 2 by 2 by 1 has a diagonal of 3 and a
  // radius of 1.5.
  g.radius = b.size().Magnitude() * 0.5f;
  g.uvSpan = uvSpan;
  vAll.insert(vAll.end(), data.vertices.begin(), data.vertices.end());
  iAll.insert(iAll.end(), data.indices.begin(), data.indices.end());
  meshes.push_back(g);
  return static_cast<uint32_t>(meshes.size() - 1);
}

// Needs a current GL context. All geometry is collected in memory first, because the buffers are
// allocated at their final size.
void RenderResources::Init() {
  std::vector<Vertex> vAll;
  std::vector<uint32_t> iAll;
  for (int shape = 0; shape <= static_cast<int>(MeshShape::Arrow); ++shape) {
    MeshData d = MakePrimitive(static_cast<MeshShape>(shape));
    primitiveMesh[shape] = AddMesh(d, vAll, iAll, {1, 1});
  }
  for (const std::string& name : ModelNames()) {
    const Model* m = FindModel(name);
    // Noted before the parts are added, so part i is this id plus i, which the scene gather relies
    // on.
    modelFirstMesh[m] = static_cast<uint32_t>(meshes.size());
    for (const ModelPart& part : m->parts) AddMesh(part.mesh, vAll, iAll, part.uvSpan);
    if (!m->farMesh.indices.empty()) AddMesh(m->farMesh, vAll, iAll, {1, 1});  // after the parts
  }
  // Room for the posed figures, as large as the largest skinned part.
  for (const std::string& name : ModelNames())
    for (const ModelPart& part : FindModel(name)->parts)
      if (part.skinned)
        skinSlotSize = std::max(skinSlotSize, static_cast<GLint>(part.mesh.vertices.size()));
  skinSlotMesh = static_cast<uint32_t>(meshes.size());
  skinSlotVertex = static_cast<GLint>(vAll.size());
  // The mesh entries are placeholders that TakeSkinSlot fills in. The vertex buffer gets room for
  // every set but the staging copy for one: with a largest part of 1000 vertices, 144000 against
  // 48000.
  if (skinSlotSize > 0) {
    meshes.resize(meshes.size() + kSkinSlots);
    vAll.resize(vAll.size() + static_cast<size_t>(kSkinSlotSets * kSkinSlots) * skinSlotSize,
                Vertex{});
    skinStaging.resize(static_cast<size_t>(kSkinSlots) * skinSlotSize);
  }
  vao = NewVertexArray();
  glBindVertexArray(vao.get());
  vbo = NewBuffer();
  glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vAll.size() * sizeof(Vertex)), vAll.data(),
               GL_STATIC_DRAW);
  ibo = NewBuffer();
  // The vertex array records this binding, so it has to be made while the vertex array is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo.get());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iAll.size() * 4), iAll.data(),
               GL_STATIC_DRAW);
  const GLsizei vs = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs,
                        reinterpret_cast<void*>(offsetof(Vertex, px)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs,
                        reinterpret_cast<void*>(offsetof(Vertex, nx)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, vs,
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(4);
  // The integer form hands the bytes to the shader as whole numbers, where the colour above is
  // scaled to 0..1.
  glVertexAttribIPointer(4, 4, GL_UNSIGNED_BYTE, vs,
                         reinterpret_cast<void*>(offsetof(Vertex, paint)));
  instanceVbo = NewBuffer();
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.get());
  // Attributes 5 to 13 advance once per instance. Their pointers are left to BindInstances, since
  // the offset changes from one draw to the next.
  for (int k = 0; k < 9; ++k) {
    glEnableVertexAttribArray(5 + k);
    glVertexAttribDivisor(5 + k, 1);
  }
  glBindVertexArray(0);
  emptyVao = NewVertexArray();
}

// Binds the new texture to the active unit and leaves it bound, so callers cannot count on the
// earlier binding.
uint32_t RenderResources::TextureFor(std::string_view name, Log& log) {
  if (name.empty()) return 0;
  auto it = textureIndex.find(name);
  if (it != textureIndex.end()) return it->second;
  TextureImage img = GenerateTexture(name);
  uint32_t index = 0;
  // A width of 0 marks an unknown name. Index 0 is then remembered like any other result, so the
  // name is neither generated nor logged again.
  if (img.width == 0) {
    log.Write("desktop: unknown texture \"" + std::string(name) + "\", drawn plain");
  } else {
    GpuTexture t;
    t.id = NewTexture();
    glBindTexture(GL_TEXTURE_2D, t.id.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = img.clampEdges ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    t.tileM = img.tileM;
    t.alpha = img.alpha;
    textures.push_back(std::move(t));
    index = static_cast<uint32_t>(textures.size() - 1);
  }
  textureIndex.emplace(std::string(name), index);
  return index;
}

void RenderResources::PrepareNextTexture(Log& log) {
  const auto& names = KnownTextureNames();
  // A name already made through TextureFor still uses up this call's turn, at the cost of a
  // look-up.
  if (nextPrepared < names.size()) TextureFor(names[nextPrepared++], log);
}

void RenderResources::UploadInstances(const std::vector<InstanceGpu>& upload) {
  glBindVertexArray(vao.get());
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo.get());
  // At least one instance's worth, so the buffer never has zero size.
  size_t bytes = std::max<size_t>(1, upload.size()) * sizeof(InstanceGpu);
  if (bytes > instanceCapacity) {
    // Grows with half as much again to spare: 100 instances take 14400 bytes and reserve 21600,
    // enough for 150. In both branches fresh storage is requested, so draws still queued keep the
    // old contents.
    instanceCapacity = bytes * 3 / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr,
                 GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr,
                 GL_STREAM_DRAW);  // orphan
  }
  if (!upload.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(upload.size() * sizeof(InstanceGpu)), upload.data());
}

// The caller must fill the returned space with the part's vertices in their own order, since the
// slot reuses the part's indices. On nullptr meshId is left as it was.
Vertex* RenderResources::TakeSkinSlot(uint32_t partMesh, uint32_t& meshId) {
  if (skinSlotsUsed >= kSkinSlots || skinSlotSize == 0) return nullptr;
  const int k = skinSlotsUsed++;
  meshId = skinSlotMesh + static_cast<uint32_t>(k);
  GpuMesh& slot = meshes[meshId];
  slot = meshes[partMesh];  // its indices, bounds and texture span
  // Set 1, slot 2 and a slot size of 1000 start 50000 vertices after the first slot. The staging
  // copy holds a single set, so its offset below leaves the set out.
  slot.baseVertex = skinSlotVertex + (skinSlotSet * kSkinSlots + k) * skinSlotSize;
  return skinStaging.data() + static_cast<size_t>(k) * skinSlotSize;
}

void RenderResources::UploadSkinSlots() {
  // Without figures the turn does not pass on, as nothing was written to this set.
  if (skinSlotsUsed == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
  // Slots are handed out from 0 upwards, so the used ones form one unbroken run.
  const size_t bytes = static_cast<size_t>(skinSlotsUsed) * skinSlotSize * sizeof(Vertex);
  const size_t at = (static_cast<size_t>(skinSlotVertex) +
                     static_cast<size_t>(skinSlotSet) * kSkinSlots * skinSlotSize) *
                    sizeof(Vertex);
  // Unsynchronised: the set being written is not one the last two frames draw from.
  void* p =
      glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (p) {
    std::memcpy(p, skinStaging.data(), bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
  skinSlotsUsed = 0;
  // The slot meshes keep pointing at the set just written, so this frame's draws are unaffected;
  // the next frame's figures go to the following set.
  skinSlotSet = (skinSlotSet + 1) % kSkinSlotSets;
}

// The pointers take their data from whichever array buffer is bound, so the vertex array and
// instance buffer must be bound, as UploadInstances leaves them. From instance 10 on, the rows
// start at byte 1440 and the light indices at 1568.
void RenderResources::BindInstances(size_t offsetInstances) {
  const size_t stride = sizeof(InstanceGpu);
  for (int k = 0; k < 8; ++k) {
    glVertexAttribPointer(5 + k, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(offsetInstances * stride + k * 16));
  }
  // Integer attributes keep the packed light bits exact; a float conversion would alter them. Two
  // of the four words are passed on.
  glVertexAttribIPointer(
      13, 2, GL_UNSIGNED_INT, static_cast<GLsizei>(stride),
      reinterpret_cast<void*>(offsetInstances * stride + offsetof(InstanceGpu, lights)));
}

}  // namespace bl::desktop
