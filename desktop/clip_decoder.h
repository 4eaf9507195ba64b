#pragma once
// Decodes a folder's Ogg Vorbis clips on a thread of its own, from when the sound opens, so the
// first play of a clip (the showroom's music among them) does not decode it inside a frame. A
// clip asked for before the thread reached it is decoded at once by the caller; one the thread
// is decoding is waited for.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bl::desktop {

struct DecodedClip {
  std::vector<short> pcm;  // interleaved
  int channels = 0, rate = 0;
  bool ok() const { return !pcm.empty() && (channels == 1 || channels == 2) && rate > 0; }
};

// Decodes one file; an empty clip when it is missing or not Ogg Vorbis.
DecodedClip DecodeClipFile(const std::string& path);

class ClipDecoder {
 public:
  ClipDecoder() = default;
  ClipDecoder(const ClipDecoder&) = delete;
  ClipDecoder& operator=(const ClipDecoder&) = delete;
  ~ClipDecoder() { Stop(); }

  // Starts decoding every "*.ogg" of the folder (by name) on the thread.
  void Start(const std::string& folder);
  // Stops the thread (a clip it is decoding is finished first).
  void Stop();
  // The clip `name` (file name without ".ogg"), handed over once: decoded ahead, waited for, or
  // decoded now. Empty when the file is missing or damaged.
  DecodedClip Take(const std::string& name);
  // Clips decoded ahead and not yet taken, for tests.
  size_t readyCount();

 private:
  enum class State { Queued, Decoding, Ready, Taken };
  struct Entry {
    State state = State::Queued;
    DecodedClip clip;
  };
  void Run();
  std::string folder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> entries_;
  std::vector<std::string> order_;
  size_t next_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace bl::desktop
