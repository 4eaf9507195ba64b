#include "desktop/icon_atlas.h"

#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>

#include "desktop/gl_api.h"

namespace bl::desktop {

namespace {

constexpr int kLargest = 512;  // shapes larger than this (either way) are drawn directly
constexpr int kPlacementsPerFrame = 4;

// The GL state a placement changes, put back after it.
struct SavedGl {
  GLint drawFbo = 0, readFbo = 0, texture = 0, viewport[4] = {};
  GLfloat clear[4] = {};
  GLint unpackRow = 0, unpackAlign = 4, packAlign = 4;
  GLboolean scissor = GL_FALSE;
  SavedGl() {
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
  }
  ~SavedGl() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRow);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlign);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlign);
    if (scissor)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
  }
};

}  // namespace

void IconAtlas::Init(ImFontAtlas* atlas, int rect) {
  atlas_ = nullptr;
  if (!atlas || rect < 0 || !atlas->IsBuilt()) return;
  const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(rect);
  if (!r || !r->IsPacked()) return;
  atlas_ = atlas;
  rx_ = r->X;
  ry_ = r->Y;
  rw_ = r->Width;
  rh_ = r->Height;
  Reset();
}

IconAtlas::~IconAtlas() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (scratch_) glDeleteTextures(1, &scratch_);
}

void IconAtlas::Reset() {
  entries_.clear();
  shelfX_ = shelfY_ = shelfH_ = 0;
}

void IconAtlas::Draw(ImDrawList* dl, uint64_t key, const Paint& paint) {
  if (!atlas_) {
    paint(dl);
    return;
  }
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.placed) {
    Entry& e = it->second;
    e.lastFrame = frame_;
    const float tw = static_cast<float>(atlas_->TexWidth),
                th = static_cast<float>(atlas_->TexHeight);
    const ImVec2 a = e.origin, b(e.origin.x + e.w, e.origin.y + e.h);
    const ImVec2 uv0((rx_ + e.x) / tw, (ry_ + e.y) / th);
    const ImVec2 uv1((rx_ + e.x + e.w) / tw, (ry_ + e.y + e.h) / th);
    dl->PrimReserve(6, 4);
    dl->PrimRectUV(a, b, uv0, uv1, IM_COL32_WHITE);
    ++counting_;
    return;
  }
  if (it == entries_.end() || it->second.lastFrame + 1 < frame_) {
    // Seen for the first time (or again after a gap): drawn directly; kept if it stands still.
    paint(dl);
    Entry& e = entries_[key];
    e = Entry{};
    e.lastFrame = frame_;
    return;
  }
  it->second.lastFrame = frame_;
  // A placement waits for the frame's drawing so far: a few a frame, so a new screen full of
  // shapes does not make one long frame.
  if (placedThisFrame_ >= kPlacementsPerFrame) {
    paint(dl);
    return;
  }
  ++placedThisFrame_;
  // The same as last frame: into the atlas.
  ImDrawList shape(dl->_Data);
  shape._ResetForNewFrame();
  shape.Flags = dl->Flags;
  shape.PushClipRectFullScreen();
  shape.PushTextureID(atlas_->TexID);
  paint(&shape);
  if (!Place(key, shape)) {
    paint(dl);
    return;
  }
  Draw(dl, key, paint);
}

bool IconAtlas::Place(uint64_t key, const ImDrawList& shape) {
  if (shape.VtxBuffer.Size == 0) return false;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const ImDrawVert& v : shape.VtxBuffer) {
    x0 = std::min(x0, v.pos.x);
    y0 = std::min(y0, v.pos.y);
    x1 = std::max(x1, v.pos.x);
    y1 = std::max(y1, v.pos.y);
  }
  // Whole pixels round it, a pixel of margin for the edges' smoothing.
  const ImVec2 origin(std::floor(x0) - 1, std::floor(y0) - 1);
  const int w = static_cast<int>(std::ceil(x1) - origin.x) + 1;
  const int h = static_cast<int>(std::ceil(y1) - origin.y) + 1;
  if (w <= 0 || h <= 0 || w > kLargest || h > kLargest || w > rw_ || h > rh_) return false;
  for (int pass = 0; pass < 2; ++pass) {
    if (shelfX_ + w > rw_) {
      shelfY_ += shelfH_ + 1;
      shelfX_ = 0;
      shelfH_ = 0;
    }
    if (shelfY_ + h <= rh_) break;
    // Full: start again (what is still shown is placed again over the next frames).
    Reset();
    if (pass == 1) return false;
  }
  Entry& e = entries_[key];  // after any Reset
  e.lastFrame = frame_;
  e.x = shelfX_;
  e.y = shelfY_;
  e.w = w;
  e.h = h;
  e.origin = origin;
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);

  SavedGl saved;
  if (!fbo_) glGenFramebuffers(1, &fbo_);
  if (w > scratchW_ || h > scratchH_) {
    if (scratch_) glDeleteTextures(1, &scratch_);
    scratchW_ = std::max(w, scratchW_);
    scratchH_ = std::max(h, scratchH_);
    glGenTextures(1, &scratch_);
    glBindTexture(GL_TEXTURE_2D, scratch_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scratchW_, scratchH_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch_, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 0);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  // Drawn as the UI pass draws it, over nothing: the picture holds the colour already weighted
  // by the coverage, and the coverage.
  ImDrawList* lists[] = {const_cast<ImDrawList*>(&shape)};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = shape.VtxBuffer.Size;
  data.TotalIdxCount = shape.IdxBuffer.Size;
  data.DisplayPos = origin;
  data.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  data.FramebufferScale = ImVec2(1, 1);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
  pixels_.resize(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  // The UI pass blends by the texel's coverage: take the weighting out again, and turn the rows
  // top-down as the atlas runs.
  std::vector<uint8_t> rows(pixels_.size());
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &pixels_[static_cast<size_t>(h - 1 - y) * row];
    uint8_t* dst = &rows[static_cast<size_t>(y) * row];
    for (int x = 0; x < w; ++x, src += 4, dst += 4) {
      const int a = src[3];
      for (int c = 0; c < 3; ++c)
        dst[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (src[c] * 255 + a / 2) / a));
      dst[3] = static_cast<uint8_t>(a);
    }
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(atlas_->TexID)));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, rx_ + e.x, ry_ + e.y, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                  rows.data());
  e.placed = true;
  return true;
}

void IconAtlas::EndFrame() {
  fromAtlas_ = counting_;
  counting_ = 0;
  placedThisFrame_ = 0;
  // Shapes not drawn this frame give their place up only when the atlas fills (Reset); the
  // ones only seen are forgotten.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.placed && it->second.lastFrame < frame_)
      it = entries_.erase(it);
    else
      ++it;
  }
  ++frame_;
}

}  // namespace bl::desktop
