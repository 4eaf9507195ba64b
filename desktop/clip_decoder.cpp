/*
 * Decodes Ogg Vorbis clips ahead of need on one worker thread and hands the samples over. Start
 * lists the folder and launches Run, which takes the names in sorted order and moves each entry
 * from Queued through Decoding to Ready. Take claims an entry, and whichever side reaches a queued
 * one first decodes it. The mutex guards the entries but is released while a file is decoded, so
 * other clips can be claimed meanwhile.
 */
#include "desktop/clip_decoder.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace bl::desktop {

DecodedClip DecodeClipFile(const std::string& path) {
  DecodedClip out;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return out;
  short* pcm = nullptr;
  // The result counts samples per channel, so 1000 stereo frames are 2000 shorts. On failure it is
  // negative and pcm stays null, which free accepts.
  const int frames = stb_vorbis_decode_filename(path.c_str(), &out.channels, &out.rate, &pcm);
  if (frames > 0 && pcm && (out.channels == 1 || out.channels == 2))
    out.pcm.assign(pcm, pcm + static_cast<size_t>(frames) * out.channels);
  std::free(pcm);
  return out;
}

void ClipDecoder::Start(const std::string& folder) {
  // Joining the old thread first lets the lists be rebuilt without the lock.
  Stop();
  folder_ = folder;
  entries_.clear();
  order_.clear();
  next_ = 0;
  stop_ = false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".ogg") order_.push_back(e.path().stem().string());
  std::sort(order_.begin(), order_.end());
  // The map is filled before the thread starts, so references into it stay valid while the lock is
  // dropped.
  for (const std::string& n : order_) entries_[n];
  if (!order_.empty()) thread_ = std::thread([this] { Run(); });
}

void ClipDecoder::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

void ClipDecoder::Run() {
  for (;;) {
    std::string name;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (next_ < order_.size() && entries_[order_[next_]].state != State::Queued) ++next_;
      if (stop_ || next_ >= order_.size()) return;
      name = order_[next_++];
      entries_[name].state = State::Decoding;
    }
    DecodedClip clip = DecodeClipFile(folder_ + "/" + name + ".ogg");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Entry& e = entries_[name];
      e.clip = std::move(clip);
      e.state = State::Ready;
    }
    changed_.notify_all();
  }
}

DecodedClip ClipDecoder::Take(const std::string& name) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end() || it->second.state == State::Taken) {
    lock.unlock();
    return DecodeClipFile(folder_ + "/" + name + ".ogg");
  }
  Entry& e = it->second;
  if (e.state == State::Queued) {
    // Not reached yet: this caller needs it now, the thread skips it.
    e.state = State::Taken;
    lock.unlock();
    return DecodeClipFile(folder_ + "/" + name + ".ogg");
  }
  // The state is Decoding or Ready here. The wait gives up the lock so that Run can store the
  // clip.
  changed_.wait(lock, [&] { return e.state == State::Ready; });
  e.state = State::Taken;
  return std::move(e.clip);
}

size_t ClipDecoder::readyCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
    return e.second.state == State::Ready;
  }));
}

}  // namespace bl::desktop
