#pragma once
// Owners of GL objects: each deletes its object when destroyed or reset, moves but never
// copies. They need the context that made them to be current when they go.
#include <utility>

#include "desktop/gl_api.h"

namespace bl::desktop {

template <class Deleter>
class GlObject {
 public:
  GlObject() = default;
  explicit GlObject(GLuint id) : id_(id) {}
  ~GlObject() { reset(); }
  GlObject(GlObject&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  GlObject& operator=(GlObject&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;

  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  // Deletes the object held, if any, and holds `id` instead.
  void reset(GLuint id = 0) {
    if (id_) Deleter{}(id_);
    id_ = id;
  }

 private:
  GLuint id_ = 0;
};

struct GlBufferDeleter {
  void operator()(GLuint id) const { glDeleteBuffers(1, &id); }
};
struct GlVertexArrayDeleter {
  void operator()(GLuint id) const { glDeleteVertexArrays(1, &id); }
};
struct GlTextureDeleter {
  void operator()(GLuint id) const { glDeleteTextures(1, &id); }
};
struct GlFramebufferDeleter {
  void operator()(GLuint id) const { glDeleteFramebuffers(1, &id); }
};
struct GlRenderbufferDeleter {
  void operator()(GLuint id) const { glDeleteRenderbuffers(1, &id); }
};
struct GlProgramDeleter {
  void operator()(GLuint id) const { glDeleteProgram(id); }
};

using GlBuffer = GlObject<GlBufferDeleter>;
using GlVertexArray = GlObject<GlVertexArrayDeleter>;
using GlTexture = GlObject<GlTextureDeleter>;
using GlFramebuffer = GlObject<GlFramebufferDeleter>;
using GlRenderbuffer = GlObject<GlRenderbufferDeleter>;
using GlProgram = GlObject<GlProgramDeleter>;

// New objects of each kind.
inline GLuint NewGlName(void (*gen)(GLsizei, GLuint*)) {
  GLuint id = 0;
  gen(1, &id);
  return id;
}
inline GlBuffer NewBuffer() { return GlBuffer(NewGlName(glGenBuffers)); }
inline GlVertexArray NewVertexArray() { return GlVertexArray(NewGlName(glGenVertexArrays)); }
inline GlTexture NewTexture() { return GlTexture(NewGlName(glGenTextures)); }
inline GlFramebuffer NewFramebuffer() { return GlFramebuffer(NewGlName(glGenFramebuffers)); }
inline GlRenderbuffer NewRenderbuffer() { return GlRenderbuffer(NewGlName(glGenRenderbuffers)); }

}  // namespace bl::desktop
