#pragma once
// The window frontend: an SDL2 window with an OpenGL 3.3 core context that runs the runtime
// frame by frame on the measured frame time, draws it (renderer.h, ui_draw.h), plays its sound
// (audio_out.h) and feeds it input (input_map.h).
//
// The engine's settings take effect every frame: Graphics::vSyncCount (swap interval),
// targetFrameRate (a frame limiter, when above 0), sleepTimeout (kSleepTimeoutNever keeps the
// screen awake) and qualityLevel (renderer.h). F11 toggles fullscreen; closing the window or
// OsServices::Quit ends the run. F12 saves a screenshot; the player's options (options.h) set the
// window, the bindings, mute, captions and the frame-rate read-out, changed on the options
// screen (options_screen.h).
#include <functional>
#include <string>

#include "desktop/renderer.h"
#include "runtime/runtime.h"

namespace bl::rt {
class UiSystem;
}

namespace bl::desktop {

class InputMapper;
class UiDrawer;
class CaptionWatch;
class OptionsScreen;
class UiFocus;
class Renderer;
struct PlayerOptions;

struct FrameInfo {
  uint64_t frame = 0;    // frames shown so far
  double realTimeS = 0;  // since the window opened
  int width = 0, height = 0;
  // The UI system the window's mouse and touches go through, for the whole run: a press by name
  // here is the one the player's pointer would make.
  rt::UiSystem* ui = nullptr;
  // The window's parts, for tests that look at or work them.
  InputMapper* input = nullptr;
  UiDrawer* drawer = nullptr;
  const CaptionWatch* captions = nullptr;
  OptionsScreen* optionsScreen = nullptr;
  PlayerOptions* playerOptions = nullptr;
  UiFocus* focus = nullptr;
  const Renderer* renderer = nullptr;  // its stats() are the last frame drawn
};

struct DesktopOptions {
  int width = 1280;
  int height = 720;
  std::string title = "Busline City Bus";
  std::string assetDir;  // empty: the build's assets folder
  // The player's options file (options.h): read at start, written when they change and at the
  // end (the window's size, place and fullscreen state). Empty: the defaults with the size
  // above, nothing written (tests).
  std::string optionsPath;
  // Extra game controller mappings (SDL's gamecontrollerdb.txt format) read at start, if there.
  std::string controllerMappingsPath;
  // Where F12 saves screenshots; empty: the XDG pictures folder.
  std::string screenshotFolder;
  // Save the frame shown this many seconds after start as PNG, then exit (0 on success).
  std::string screenshotPath;
  double screenshotAfterS = 5;
  // Print the median and 95th-percentile frame times over this many seconds, then exit.
  double frameReportSeconds = 0;
  // With the frame report: also wait for and time each 3D pass (adds waits of its own).
  bool profilePasses = false;
  // Log every frame longer than this (ms, 0: none) with the time of each of its parts; the 3D
  // image is then waited for apart from the UI's, as in the frame report.
  double longFrameMs = 0;
  // Draw the grey advert boxes where the advert service's banners would be (layout checks).
  bool advertPlaceholders = false;
  // Show the controls card until the player presses a key or clicks, once per store: "Controls
  // Card" is set to 1 when it is dismissed. F1 shows it again as help.
  bool firstRunCard = false;
  // Draw the 3D view at this fixed share of the window's size (0: the renderer chooses), so a
  // frame report measures one size.
  float fixedRenderScale = 0;
  // Write everything the player hears to this WAV file (16-bit stereo, 44.1 kHz).
  std::string recordAudioPath;
  // Exit after this many seconds (0: run until closed).
  double quitAfterS = 0;
  // Called before every runtime frame, after the window's events were read (tests push
  // synthetic events from here).
  std::function<void(rt::Runtime&, const FrameInfo&)> onFrame;
  // Called once a frame is drawn, before it is shown. A path returned saves that frame there as
  // PNG and the run goes on (tests take their pictures when the game reaches a state).
  std::function<std::string(rt::Runtime&, const FrameInfo&)> onDrawn;
  // Simulation frames to run for each frame shown, given whether the player holds the hurry
  // input (space, a pad's A button, a finger or the mouse button down); unset: one.
  std::function<int(rt::Runtime&, bool hurryHeld)> framesPerPresent;
  // Around each simulation frame (a replay records and feeds the frame's inputs here): given
  // the measured frame time, returns the frame time to run (a replay runs its own).
  std::function<double(rt::Runtime&, double dt)> beforeSimFrame;
  std::function<void(rt::Runtime&)> afterSimFrame;
  // False while the game must not hear the player (a replay is showing): mouse, touch, pad and
  // shortcut input are then held back from it.
  std::function<bool()> liveInput;
  // Every key press and release, as the game's keys, before the game sees it; true when used up.
  std::function<bool(Key key, bool down)> onKey;
};

struct DesktopResult {
  int exitCode = 0;
  int framesShown = 0;
  double medianFrameMs = 0, p95FrameMs = 0;  // the whole frame, limiter included
  double medianWorkMs = 0, p95WorkMs = 0;    // input, runtime frame, drawing and swap
  RenderStats lastFrame;                     // what the renderer drew last
  std::string error;
};

// Runs until the window closes, the game quits, or an option ends it. Returns the process exit
// code (2 when no window or GL context could be made).
int RunDesktop(rt::Runtime& runtime, const DesktopOptions& options);
DesktopResult RunDesktopWithResult(rt::Runtime& runtime, const DesktopOptions& options);

}  // namespace bl::desktop
