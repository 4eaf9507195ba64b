// Animator state: what plays, since when, and the end-of-state callbacks.
#include <algorithm>

#include "platform/animation.h"
#include "platform/engine.h"

namespace bl {

const Animator::StateInfo* Animator::find(std::string_view state) const {
  for (const auto& s : states)
    if (s.name == state) return &s;
  return nullptr;
}

const Animator::StateInfo* Animator::currentInfo() const {
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(states.size())) return nullptr;
  return &states[static_cast<size_t>(currentIndex_)];
}

void Animator::AddState(std::string name, float lengthS, bool loop) {
  for (auto& s : states) {
    if (s.name == name) {
      s.lengthS = lengthS;
      s.loop = loop;
      return;
    }
  }
  states.push_back({std::move(name), lengthS, loop});
}

void Animator::Play(std::string_view state, int /*layer*/, float normalizedTime) {
  // With declared states an unknown name is a scene mistake worth a line; an animator without
  // declarations takes any name (it then has no length, so no end event).
  const StateInfo* info = find(state);
  if (!states.empty() && !info) {
    engine().log().Write("animator on \"" + name() + "\": no state \"" + std::string(state) + "\"");
  }
  current_ = std::string(state);
  currentIndex_ = info ? static_cast<int>(info - states.data()) : -1;
  normalizedStart_ = normalizedTime;
  startedAt_ = engine().time().time();
  // Only a known, non-looping state has an end to report.
  endFired_ = !info || info->loop;
  history_.push_back(current_);
}

void Animator::SetBool(std::string_view param, bool value) {
  auto it = bools_.find(param);
  if (it == bools_.end())
    bools_.emplace(std::string(param), value);
  else
    it->second = value;
}

bool Animator::GetBool(std::string_view param) const {
  auto it = bools_.find(param);
  return it != bools_.end() && it->second;
}

float Animator::currentNormalizedTime() const {
  if (current_.empty()) return 0;
  const StateInfo* s = currentInfo();
  if (!s) return normalizedStart_;
  if (!(s->lengthS > 0)) return 1;
  const float t =
      normalizedStart_ + static_cast<float>((engine().time().time() - startedAt_) / s->lengthS);
  return s->loop ? t : std::min(t, 1.0f);
}

int Animator::playCount(std::string_view state) const {
  return static_cast<int>(std::count(history_.begin(), history_.end(), state));
}

void Animator::OnStateEnd(std::string state, std::function<void()> fn) {
  endEvents_.emplace_back(std::move(state), std::move(fn));
}

void Animator::OnEnable() {
  if (!defaultState.empty()) Play(defaultState);
}

void Animator::OnUpdate() {
  if (endFired_) return;
  const StateInfo* s = currentInfo();
  if (!s || s->loop) {
    endFired_ = true;  // the state list was edited under it: nothing to end
    return;
  }
  if (currentNormalizedTime() < 1) return;
  endFired_ = true;
  // A callback may play another state or bind more callbacks; this end runs the ones bound now.
  const std::string ended = current_;
  const size_t count = endEvents_.size();
  for (size_t i = 0; i < count && i < endEvents_.size(); ++i) {
    if (endEvents_[i].first != ended || !endEvents_[i].second) continue;
    auto fn = endEvents_[i].second;
    fn();
  }
}

}  // namespace bl
