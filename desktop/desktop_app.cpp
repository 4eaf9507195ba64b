/*
 * Runs the game in an SDL window with an OpenGL 3.3 context, from set-up to the closing report.
 * Each turn of the loop takes events, applies input, steps the runtime, updates captions and sound
 * from one scene scan, draws the 3D image with the UI over it, and swaps. An event passes down a
 * chain of handlers, and one that claims it usually ends its way there. Time points between the
 * stages feed the long-frame log, the render scale and the report. The player's settings live in
 * player, and optionsDirty tells whether they still need saving.
 */
#include "desktop/desktop_app.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image_write.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "desktop/app_icon.h"
#include "desktop/audio_out.h"
#include "desktop/captions.h"
#include "desktop/frame_stats.h"
#include "desktop/gl_api.h"
#include "desktop/gltf_model.h"
#include "desktop/input_map.h"
#include "desktop/options.h"
#include "desktop/options_screen.h"
#include "desktop/renderer.h"
#include "desktop/scene_scan.h"
#include "desktop/translate.h"
#include "desktop/ui_draw.h"
#include "desktop/ui_focus.h"
#include "runtime/asset_dir.h"
#include "runtime/os_services.h"
#include "runtime/store_sync.h"
#include "runtime/ui_system.h"

namespace bl::desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Both points come from the steady clock, so a change of the system time cannot make a span
// negative.
double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Processor time of the whole process (every rasteriser thread included), seconds.
double CpuSeconds() {
  // User and system time are added, microseconds apart from whole seconds: 2 s and 300000 us of
  // user time with 1 s and 200000 us of system time give 3.5.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Processor time of the calling thread alone, seconds.
double ThreadCpuSeconds() {
  timespec t{};
  // This clock belongs to the calling thread, so two readings can be subtracted only when the same
  // thread took both.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

bool SaveScreenshot(const std::string& path, int w, int h) {
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  // Rows are read without padding. At GL's default alignment of 4, a row of 101 pixels would take
  // 304 bytes instead of 303 and the image would run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The back buffer's content is undefined after a swap, so callers must save before
  // SDL_GL_SwapWindow.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; PNG rows top-down.
  std::vector<unsigned char> flipped(pixels.size());
  const size_t row = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y)
    std::copy_n(&pixels[static_cast<size_t>(h - 1 - y) * row], row,
                &flipped[static_cast<size_t>(y) * row]);
  return stbi_write_png(path.c_str(), w, h, 3, flipped.data(), static_cast<int>(row)) != 0;
}

// The newline goes in only between two non-empty parts: "A" and "B" give two lines, "B" alone
// gives just "B", and with neither the result is empty.
std::string ShareText(const ShareRequest& r) {
  const std::string* subject = r.Extra(intent::EXTRA_SUBJECT);
  const std::string* text = r.Extra(intent::EXTRA_TEXT);
  std::string out;
  if (subject && !subject->empty()) out = *subject;
  if (text && !text->empty()) out += (out.empty() ? "" : "\n") + *text;
  return out;
}

// Owns SDL, the window and the GL context for one run.
struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool imgui = false;
  // Takes things down in the reverse order of set-up: ImGui's backend frees its GL objects while
  // the context lives, and the context goes before its window. The flag and the null checks let an
  // early return undo just the steps that were reached.
  ~Window() {
    if (imgui) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    // SDL counts the users of a subsystem, so this gives back this run's share and leaves another
    // user's standing.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  }
};

}  // namespace

// Set-up failures return at once with exit code 2 and an error text. After that the loop runs
// until the player or the game quits, or a screenshot, report or time limit ends it; a screenshot
// asked for by the options or by onDrawn that cannot be written gives exit code 1.
DesktopResult RunDesktopWithResult(rt::Runtime& runtime, const DesktopOptions& options) {
  DesktopResult result;
  const std::string assetDir =
      options.assetDir.empty() ? std::string(rt::AssetDir()) : options.assetDir;
  // Mesa's software rasteriser reads this variable as it starts, so it is set before the GL
  // context is made. The final 0 keeps a value that is already in the environment.
  if (const auto threads = RasteriserThreadsToSet(std::getenv("LP_NUM_THREADS"),
                                                  std::thread::hardware_concurrency()))
    setenv("LP_NUM_THREADS", std::to_string(*threads).c_str(), 0);
  // Without these two hints SDL can also report a touch as a mouse click and a click as a touch,
  // and one press would arrive twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // SDL otherwise asks an X11 window manager to stop compositing for this window. The hint is read
  // when the window is created, so it must come earlier.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
    result.error = std::string("SDL: ") + SDL_GetError();
    result.exitCode = 2;
    return result;
  }
  // Made after SDL_Init succeeded, so its destructor has something to quit, and before the
  // renderer and the drawer, so they are destroyed while the GL context still exists.
  Window win;
  PlayerOptions player;
  if (!options.optionsPath.empty()) {
    player = LoadOptions(options.optionsPath, runtime.log());
  } else {
    // Without an options file the size comes from the caller, and saveOptions writes nothing.
    player.windowWidth = options.width;
    player.windowHeight = options.height;
  }
  if (!options.controllerMappingsPath.empty()) {
    std::error_code ec;
    // A missing file is passed over silently; one that cannot be read is logged and the run goes
    // on. The mappings go in before OpenControllers, so the pads they describe are already known
    // there.
    if (std::filesystem::exists(options.controllerMappingsPath, ec)) {
      int n = SDL_GameControllerAddMappingsFromFile(options.controllerMappingsPath.c_str());
      runtime.log().Write(n < 0 ? "desktop: cannot read " + options.controllerMappingsPath + ": " +
                                      SDL_GetError()
                                : "desktop: " + std::to_string(n) + " controller mappings from " +
                                      options.controllerMappingsPath);
    }
  }
  const std::string language = LoadCatalogue(assetDir);
  if (!language.empty()) runtime.log().Write("desktop: texts in " + language);
  // SDL uses these attributes when it creates the window and the context; set later, they would
  // not change this window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  win.window = SDL_CreateWindow(options.title.c_str(),
                                player.hasWindowPosition ? player.windowX : SDL_WINDOWPOS_CENTERED,
                                player.hasWindowPosition ? player.windowY : SDL_WINDOWPOS_CENTERED,
                                player.windowWidth, player.windowHeight,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                    (player.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!win.window) {
    result.error = std::string("window: ") + SDL_GetError();
    result.exitCode = 2;
    return result;
  }
  {
    const int size = 64;
    // The surface borrows these pixels instead of copying them, so the vector must outlive it. A
    // row is 64 * 4 = 256 bytes. If no surface can be made, the window goes without this icon.
    std::vector<uint8_t> icon = AppIconRgba(size);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            icon.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(win.window, surface);
      SDL_FreeSurface(surface);
    }
  }
  win.gl = SDL_GL_CreateContext(win.window);
  if (!win.gl) {
    result.error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    result.exitCode = 2;
    return result;
  }
  SDL_GL_MakeCurrent(win.window, win.gl);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Keeps ImGui from writing its layout file into the working directory.
  ImGui::GetIO().IniFilename = nullptr;
  UiFonts fonts = LoadUiFonts(assetDir);
  ImGui_ImplSDL2_InitForOpenGL(win.window, win.gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  // Set only once both backends have started, because the window's destructor shuts down both when
  // it is true.
  win.imgui = true;
  // The font atlas and the UI's shader now, before the first frame, not inside it.
  ImGui_ImplOpenGL3_CreateDeviceObjects();

  // The model files first: the renderer uploads every model once, as it starts.
  LoadModelFiles(assetDir + "/models", runtime.log());
  Renderer renderer;
  std::string err;
  if (!renderer.Init(err)) {
    result.error = "renderer: " + err;
    result.exitCode = 2;
    return result;
  }
  UiDrawer drawer(std::move(fonts));
  // One walk for the sound, the captions and the UI pass, and none while nothing changed.
  SceneScan scan;
  drawer.UseSceneScan(&scan);
  drawer.UseIconAtlas(true);
  AudioOut audio;
  AudioOutOptions audioOptions;
  audioOptions.recordPath = options.recordAudioPath;
  audio.Open(assetDir, runtime.log(), audioOptions);
  drawer.SetAdvertPlaceholders(options.advertPlaceholders);
  constexpr std::string_view kCardKey = "ControlsCard";
  // The card shows while the store holds 0 under this key; putting it away stores 1.
  if (options.firstRunCard && runtime.store().GetInt(kCardKey) == 0) drawer.ShowControlsCard(true);
  // Follows the window's focus events; the sound is silent while it is false.
  bool focused = true;
  rt::UiSystem ui(runtime);
  // Losing focus in a level works its pause button, as the player would (and a replay sees).
  auto pauseLevel = [&] {
    // Press and release are sent together, so the action is not left held.
    ui.RunAction(ui_actions::Suspend, true);
    ui.RunAction(ui_actions::Suspend, false);
  };
  InputMapper input(runtime, ui);
  input.SetBindings(player.bindings);
  input.OpenControllers();
  CaptionWatch captions;
  OptionsScreen optionsScreen;
  UiFocus focus(runtime, ui);
  bool optionsDirty = false;
  bool screenshotKey = false;
  std::deque<double> shownAt;  // when the frames of the last second were shown
  // The flag clears only when the write succeeds, so a failed save is tried again when the options
  // screen next closes or the run ends.
  auto saveOptions = [&] {
    if (!options.optionsPath.empty() && optionsDirty)
      optionsDirty = !SaveOptions(options.optionsPath, player, runtime.log());
  };
  auto applyWindow = [&] {
    // Full screen is left before the size is set, so the size applies to the ordinary window.
    SDL_SetWindowFullscreen(win.window, player.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!player.fullscreen) SDL_SetWindowSize(win.window, player.windowWidth, player.windowHeight);
  };

  const Clock::time_point start = Clock::now();
  auto realNow = [&] { return Seconds(start, Clock::now()); };
  // With other OS services the cast gives null and sharing stays as it is. Here a share ends on
  // the clipboard, with a notice for 2.5 seconds.
  if (auto* sys = dynamic_cast<rt::SystemOsServices*>(&runtime.os())) {
    sys->SetShareHook([&](const ShareRequest& r) {
      std::string text = ShareText(r);
      SDL_SetClipboardText(text.c_str());
      drawer.ShowNotice("Copied to the clipboard", realNow() + 2.5);
    });
  }

  // Start values meant to match no real setting, so the first frame applies both.
  int appliedSwap = -100, appliedSleep = -100;
  std::vector<double> frameMs, workMs, gameMs, drawMs, uiMs, swapMs;
  // Room is set aside now so that growing a list does not disturb a frame being measured; 4096
  // frames are about 68 seconds at 60 a second.
  for (auto* v : {&frameMs, &workMs, &gameMs, &drawMs, &uiMs, &swapMs}) v->reserve(4096);
  // Waiting for the GPU between stages costs time itself, so it is done for the breakdown only
  // when a report or the long-frame log needs it.
  const bool breakdown = options.frameReportSeconds > 0 || options.longFrameMs > 0;
  renderer.SetProfiling(breakdown && options.profilePasses);
  renderer.SetFixedScale(options.fixedRenderScale);
  std::vector<double> shadowMs, opaqueMs, skyMs, particleMs;
  double cpuAtSkip = 0, mainCpuAtSkip = 0;
  Clock::time_point last = start;
  bool running = true;
  uint64_t frame = 0;
  const double reportSkipS = 1.0;  // shader and texture set-up make the first frames slow
  while (running) {
    const Clock::time_point frameStart = Clock::now();
    int w = 0, h = 0;
    // This is the size in pixels, which can differ from the window's size on a dense display. It
    // is read before the events, so a resize among them is drawn from the next frame on.
    SDL_GL_GetDrawableSize(win.window, &w, &h);
    SDL_Event e;
    ImGuiIO& io = ImGui::GetIO();
    // The keyboard and pad move the options screen's focus only while it shows.
    if (optionsScreen.isOpen())
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    else
      io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    // Remembered from before the events, so that the screen opening or closing within this frame
    // can be noticed further down.
    const bool wasOpen = optionsScreen.isOpen();
    while (SDL_PollEvent(&e)) {
      // The remaining events are still read, then the loop ends before another game frame.
      if (e.type == SDL_QUIT) running = false;
      // Capture comes first, so a key being bound does not also do its usual work below.
      if (optionsScreen.CaptureEvent(e, player)) {
        input.SetBindings(player.bindings);
        optionsDirty = true;
        continue;
      }
      // ImGui hears of events that are claimed further down too, so its record of held keys and
      // buttons stays complete.
      ImGui_ImplSDL2_ProcessEvent(&e);
      // Key repeats do not count, or a key held down from before would put the card away. F11
      // passes through, so full screen can be switched while the card stays up.
      if (drawer.controlsCardShown() &&
          ((e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode != SDL_SCANCODE_F11) ||
           e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN ||
           e.type == SDL_FINGERDOWN)) {
        // Any key, click or button puts the card away; it shows at first start only.
        drawer.HideControlsCard();
        // Stored only while still 0, so closing a card brought back with F1 does not write again.
        if (runtime.store().GetInt(kCardKey) == 0) runtime.store().SetInt(kCardKey, 1);
        continue;
      }
      // With the card already up, F1 has been used by the branch above to put it away, so the key
      // works as a toggle.
      if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F1) {
        // Reading the help must not cost a chance: a level stops as its pause button stops it.
        pauseLevel();
        drawer.ShowControlsCard(false);
        continue;
      }
      if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F3) {
        player.showFrameRate = !player.showFrameRate;
        optionsDirty = true;
        continue;
      }
      if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11) {
        player.fullscreen = !player.fullscreen;
        applyWindow();
        optionsDirty = true;
      }
      // Only noted here; the picture is taken once this frame has been drawn.
      if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F12)
        screenshotKey = true;
      // F10 or the pad's Back button open the options screen where its button shows; Escape or
      // F10 close it.
      const bool optionsKey =
          (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F10) ||
          (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK);
      // Closing is tested before opening, and its continue keeps the same press from opening the
      // screen again.
      if (optionsScreen.isOpen() &&
          (optionsKey || (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE))) {
        optionsScreen.Close();
        saveOptions();
        continue;
      }
      if (!optionsScreen.isOpen() && optionsKey && OptionsScreen::EntryPanel(runtime)) {
        optionsScreen.Open(runtime);
        continue;
      }
      if (e.type == SDL_WINDOWEVENT) {
        // A size or place is kept only when both SDL and the player's choice say windowed, so the
        // full-screen size is not saved as the window's. SDL's desktop full-screen flag includes
        // the bit tested here.
        const bool windowed = !(SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Held controls are let go before the pause, so nothing stays pressed while another
          // window has the keyboard.
          input.ReleaseAll(runtime);
          focused = false;
          pauseLevel();
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && windowed && !player.fullscreen) {
          SDL_GetWindowSize(win.window, &player.windowWidth, &player.windowHeight);
          optionsDirty = true;
        }
        if (e.window.event == SDL_WINDOWEVENT_MOVED && windowed && !player.fullscreen) {
          SDL_GetWindowPosition(win.window, &player.windowX, &player.windowY);
          player.hasWindowPosition = true;
          optionsDirty = true;
        }
      }
      // The options screen keeps its input; a press on its entry button is not the game's.
      if (optionsScreen.isOpen()) continue;
      if (io.WantCaptureMouse && (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP))
        continue;
      // While a replay shows, the keys are its own and the game hears nothing of the player.
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && !e.key.repeat && options.onKey &&
          options.onKey(KeyForScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN))
        continue;
      // Without the callback, input counts as live. When it says no, neither these events nor the
      // held controls applied after the loop reach the game.
      if (options.liveInput && !options.liveInput()) continue;
      // The focus ring has first pick, so a key it uses does not also reach the game's controls.
      if (focus.HandleEvent(e)) continue;
      input.HandleEvent(e, w, h);
    }
    if (!running) break;
    Graphics& gfx = runtime.graphics();
    // Set before the input and the game step, so both work with this frame's size.
    gfx.screenWidth = w;
    gfx.screenHeight = h;
    // The game's count matters only while the player has vsync on. A count of 2 still gives a swap
    // interval of 1; a slower rate is left to the limiter at the end of the loop.
    if ((player.vsync ? gfx.vSyncCount() : 0) != appliedSwap) {
      appliedSwap = player.vsync ? gfx.vSyncCount() : 0;
      SDL_GL_SetSwapInterval(appliedSwap > 0 ? 1 : 0);
    }
    if (gfx.sleepTimeout() != appliedSleep) {
      appliedSleep = gfx.sleepTimeout();
      if (appliedSleep == kSleepTimeoutNever)
        SDL_DisableScreenSaver();
      else
        SDL_EnableScreenSaver();
    }
    // Once open, the screen keeps the key releases from the game, so whatever was held at that
    // moment is let go here.
    if (optionsScreen.isOpen() && !wasOpen) input.ReleaseAll(runtime);
    if (!options.liveInput || options.liveInput()) input.Apply(runtime, w, h);
    const double realTime = realNow();
    // The members are filled by position, so this order must follow FrameInfo's declaration.
    const FrameInfo info{frame,     realTime,       w,       h,      &ui,      &input, &drawer,
                         &captions, &optionsScreen, &player, &focus, &renderer};
    if (options.onFrame) options.onFrame(runtime, info);
    // The first frame has none before it and is given 1/60 s. Later ones measure from start to
    // start, so the swap and the limiter's wait are included.
    double dt = frame == 0 ? 1.0 / 60 : Seconds(last, frameStart);
    last = frameStart;
    const Clock::time_point t0 = Clock::now();
    // Several game frames can share one picture: 3 steps of 1/60 s move the game on by 0.05 s.
    // With 0 steps the scene is drawn as it stands, and a quit asked for in one step drops the
    // rest.
    const int steps =
        options.framesPerPresent ? options.framesPerPresent(runtime, input.hurryHeld()) : 1;
    for (int step = 0; step < steps && !runtime.os().quitRequested(); ++step) {
      // After a stall of 2 s the game moves on by 0.1 s instead of jumping. beforeSimFrame may put
      // its own step in place of this one.
      double frameDt = std::min(dt, 0.1);
      if (options.beforeSimFrame) frameDt = options.beforeSimFrame(runtime, frameDt);
      runtime.RunFrame(frameDt);
      if (options.afterSimFrame) options.afterSimFrame(runtime);
    }
    // This frame is still drawn and swapped, unlike when the window is closed.
    if (runtime.os().quitRequested()) running = false;
    const Clock::time_point tSim = Clock::now();
    // Runs after the last game step, so the captions and the sound see the sources as that step
    // left them.
    scan.Update(runtime);
    captions.Update(scan.audioSources(), realTime);
    focus.Update();
    // Mute silences the window without touching the game's own sound setting.
    const float gameMaster = runtime.audio().masterVolume();
    // The volume is 0 only for the length of audio.Update; the saved value goes back before the
    // game runs again.
    if (player.mute || !focused) runtime.audio().SetMasterVolume(0);
    // The sound runs on the clock the player hears, a slow frame included.
    audio.Update(runtime, std::min(dt, 0.25), scan.audioSources());
    runtime.audio().SetMasterVolume(gameMaster);
    const Clock::time_point t1 = Clock::now();

    renderer.Render(runtime, w, h);
    // For the report, wait for the 3D image so its cost shows apart from the UI's.
    if (breakdown) glFinish();
    const Clock::time_point t2 = Clock::now();
    // Again after the events: a screen opened by them this frame gets its first focus now.
    if (optionsScreen.isOpen())
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // The backends go first: they hand over the window size and the input that ImGui::NewFrame
    // then works with.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    drawer.SetTextScale(player.uiTextScale);
    // While the options screen has the keys, the game's own ring is hidden.
    drawer.SetFocusRing(optionsScreen.isOpen() ? std::nullopt : focus.ring());
    // The watch also runs with captions off, so switching them on shows a line whose time is not
    // yet over.
    drawer.SetCaptions(player.captions ? captions.Showing(realTime) : std::vector<std::string>{});
    // The frames shown in the last second: steady to read, and what a player means by it.
    shownAt.push_back(realTime);
    while (shownAt.front() < realTime - 1.0) shownAt.pop_front();
    // The time just added is not old enough to be dropped, so the deque has at least one entry. 61
    // times spread over 1 s are 60 intervals, a rate of 60; a lone entry has no span and gives -1.
    const double span = shownAt.back() - shownAt.front();
    drawer.SetFrameRate(
        player.showFrameRate && span > 0
            ? (shownAt.size() - 1) / span
            : -1);  // Said for as long as progress waits to be saved after a failed write.
    if (const auto* sync = dynamic_cast<const rt::StoreSync*>(&runtime.store())) {
      // Renewed each frame for half a second, so the notice goes soon after the save succeeds.
      if (std::string unsaved = sync->UnsavedNotice(); !unsaved.empty())
        drawer.ShowNotice(std::move(unsaved), realTime + 0.5);
    }
    drawer.Draw(runtime, runtime.gui(), w, h, realTime);
    {
      // At a height of 1080 and a text scale of 1 this is 34 pixels; at 400 it would be 12.6, so
      // the floor of 16 applies.
      const float px = std::max(16.0f, h / 1080.0f * 34 * player.uiTextScale);
      // Draw changes player in place. The copy shows what changed, so the window and the bindings
      // are touched only when their own settings did.
      const PlayerOptions before = player;
      if (optionsScreen.Draw(runtime, player, w, h, drawer.FontFor(px), px)) {
        if (player.fullscreen != before.fullscreen || player.windowWidth != before.windowWidth ||
            player.windowHeight != before.windowHeight)
          applyWindow();
        if (!(player.bindings == before.bindings)) input.SetBindings(player.bindings);
        optionsDirty = true;
      }
      // Covers a close from within the screen. After a close by key the options have already been
      // saved, and this does nothing unless that save failed.
      if (wasOpen && !optionsScreen.isOpen()) saveOptions();
      // Its entry button is a stop of the game's focus ring, opened by Enter or the pad's A.
      focus.SetExtraStop(optionsScreen.isOpen() ? std::nullopt : optionsScreen.entryRect(),
                         [&] { optionsScreen.Open(runtime); });
    }
    ImGui::Render();
    glViewport(0, 0, w, h);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // A software rasteriser draws synchronously anyway: waiting here costs nothing and measures
    // what the render scale steers.
    if (breakdown || renderer.softwareRasteriser()) glFinish();
    const Clock::time_point t3 = Clock::now();
    {
      // The frame's budget at the chosen rate (60 a second when none is set), less what the
      // game frame took: the render scale aims the drawing at what is left.
      const int rate = gfx.targetFrameRate() > 0 ? gfx.targetFrameRate() : 60;
      // At 60 a second with 5 ms spent on game and sound, 16.7 - 5 - 1 leaves 10.7 ms. The floor
      // of 4 keeps a slow game frame from asking for a budget of zero or less.
      const double budgetMs = std::max(4.0, 1000.0 / rate - Seconds(t0, t1) * 1000 - 1.0);
      renderer.ReportDrawTime(Seconds(t1, t3) * 1000, realTime, budgetMs);
    }

    if (options.onDrawn) {
      // An empty path means no picture. A failed one is kept as the run's error, but the loop goes
      // on.
      const std::string path = options.onDrawn(runtime, info);
      if (!path.empty() && !SaveScreenshot(path, w, h)) {
        result.error = "could not write " + path;
        result.exitCode = 1;
      }
    }
    if (screenshotKey) {
      screenshotKey = false;
      const std::string folder =
          options.screenshotFolder.empty() ? PicturesFolder() : options.screenshotFolder;
      char stamp[32];
      const std::time_t t = std::time(nullptr);
      std::tm tm{};
      localtime_r(&t, &tm);
      std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
      std::string path = folder + "/busline-" + stamp + ".png";
      // A second picture within the same second gets "-2" on its name, the next "-3", so none
      // replaces an earlier one.
      for (int n = 2; std::filesystem::exists(path); ++n)
        path = folder + "/busline-" + stamp + "-" + std::to_string(n) + ".png";
      std::error_code ec;
      // An error here is not reported by itself; the write below then fails and brings the notice.
      std::filesystem::create_directories(folder, ec);
      if (SaveScreenshot(path, w, h)) {
        runtime.log().Write("desktop: screenshot " + path);
        // The UI is already drawn, so this notice is not in the picture it speaks of.
        drawer.ShowNotice("Screenshot saved", realTime + 2.5);
      } else {
        runtime.log().Write("desktop: cannot write the screenshot " + path);
        drawer.ShowNotice("The screenshot could not be saved", realTime + 2.5);
      }
    }
    ++frame;
    // Taken at the first frame at or after the chosen time. It ends the loop, but this frame is
    // still swapped and counted.
    if (!options.screenshotPath.empty() && realTime >= options.screenshotAfterS) {
      bool ok = SaveScreenshot(options.screenshotPath, w, h);
      if (!ok) result.error = "could not write " + options.screenshotPath;
      result.exitCode = ok ? 0 : 1;
      running = false;
    }
    // With vsync this may wait for the display, and that wait counts as part of the frame's work.
    SDL_GL_SwapWindow(win.window);
    const Clock::time_point workEnd = Clock::now();
    // Measured before the limiter, so a frame that was only held back is not logged as long. The
    // counter has already moved on, hence frame - 1 in the text.
    if (options.longFrameMs > 0 && Seconds(frameStart, workEnd) * 1000 > options.longFrameMs) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "desktop: frame %llu took %.1f ms: input %.1f, game frame %.1f, sound and "
                    "captions %.1f, 3D %.1f, UI %.1f, swap %.1f",
                    static_cast<unsigned long long>(frame - 1), Seconds(frameStart, workEnd) * 1000,
                    Seconds(frameStart, t0) * 1000, Seconds(t0, tSim) * 1000,
                    Seconds(tSim, t1) * 1000, Seconds(t1, t2) * 1000, Seconds(t2, t3) * 1000,
                    Seconds(t3, workEnd) * 1000);
      // Copied now, because line is used again for the 3D passes.
      std::string text = line;
      if (options.profilePasses) {
        const RenderStats& rs = renderer.stats();
        std::snprintf(line, sizeof line,
                      " (3D passes: shadow map %.1f, opaque %.1f, sky and see-through %.1f, "
                      "particles and scaling %.1f)",
                      rs.shadowMs, rs.opaqueMs, rs.skyAndTransparentMs, rs.particlesAndBlitMs);
        text += line;
      }
      runtime.log().Write(text);
    }
    if (realTime >= reportSkipS) {
      // From t0 to t1, so captions and sound are counted in with the game frame.
      gameMs.push_back(Seconds(t0, t1) * 1000);
      drawMs.push_back(Seconds(t1, t2) * 1000);
      uiMs.push_back(Seconds(t2, t3) * 1000);
      swapMs.push_back(Seconds(t3, workEnd) * 1000);
      const RenderStats& rs = renderer.stats();
      shadowMs.push_back(rs.shadowMs);
      opaqueMs.push_back(rs.opaqueMs);
      skyMs.push_back(rs.skyAndTransparentMs);
      particleMs.push_back(rs.particlesAndBlitMs);
    }

    // Frame limiter for a target frame rate the swap interval does not already give.
    int target = gfx.targetFrameRate();
    // At 60 a second the budget is 16.7 ms. With 10 ms spent, it sleeps 5.7 ms and spins through
    // the last one, since a sleep may end late. Rests of 2 ms or less are spun through entirely,
    // and a target of 0 or less means no limit.
    if (target > 0) {
      const double budget = 1.0 / target;
      double spent = Seconds(frameStart, Clock::now());
      if (spent < budget) {
        double rest = budget - spent;
        if (rest > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(rest - 0.001));
        while (Seconds(frameStart, Clock::now()) < budget) {
        }
      }
    }
    if (realTime >= reportSkipS) {
      // The processor clocks are read once, with the first counted frame, so start-up stays out of
      // the figures per frame.
      if (frameMs.empty()) {
        cpuAtSkip = CpuSeconds();
        mainCpuAtSkip = ThreadCpuSeconds();
      }
      // Frame time includes the limiter's wait; work time stops after the swap.
      frameMs.push_back(Seconds(frameStart, Clock::now()) * 1000);
      workMs.push_back(Seconds(frameStart, workEnd) * 1000);
    }
    // The skipped first second is added on, so a report over 10 seconds ends at 11.
    if (options.frameReportSeconds > 0 && realTime >= reportSkipS + options.frameReportSeconds)
      running = false;
    if (options.quitAfterS > 0 && realTime >= options.quitAfterS) running = false;
  }

  // The window's last size and place (a window manager may not report every move).
  if (!options.optionsPath.empty()) {
    if (!player.fullscreen && !(SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN)) {
      SDL_GetWindowSize(win.window, &player.windowWidth, &player.windowHeight);
      SDL_GetWindowPosition(win.window, &player.windowX, &player.windowY);
      player.hasWindowPosition = true;
    }
    // Marked without comparing, so the options are written at the end of the run even if nothing
    // changed.
    optionsDirty = true;
  }
  saveOptions();
  result.framesShown = static_cast<int>(frame);
  result.lastFrame = renderer.stats();
  // The lists are empty when the run ended within the skipped first second.
  result.medianFrameMs = Median(frameMs);
  result.p95FrameMs = Percentile(frameMs, 95);
  result.medianWorkMs = Median(workMs);
  result.p95WorkMs = Percentile(workMs, 95);
  if (options.frameReportSeconds > 0) {
    std::printf("frame-report: %zu frames over %.1f s at %dx%d, quality %d\n", frameMs.size(),
                options.frameReportSeconds, options.width, options.height,
                runtime.graphics().qualityLevel());
    std::printf("frame-report: frame time median %.2f ms, 95th percentile %.2f ms\n",
                result.medianFrameMs, result.p95FrameMs);
    std::printf(
        "frame-report: work (input, game frame, drawing, swap) median %.2f ms, 95th percentile "
        "%.2f ms\n",
        result.medianWorkMs, result.p95WorkMs);
    std::printf(
        "frame-report: medians: game frame and sound %.2f ms, 3D %.2f ms, UI %.2f ms, swap %.2f "
        "ms\n",
        Median(gameMs), Median(drawMs), Median(uiMs), Median(swapMs));
    if (options.profilePasses) {
      std::printf(
          "frame-report: 3D medians: shadow map %.2f ms, opaque %.2f ms, sky and see-through "
          "%.2f ms, particles and scaling %.2f ms\n",
          Median(shadowMs), Median(opaqueMs), Median(skyMs), Median(particleMs));
    }
    // Other work on the machine slows a software rasteriser: say how busy it was.
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      // The file's first number is the one-minute average. Where the file does not exist, the
      // report leaves this out.
      double one = 0;
      if (std::fscanf(f, "%lf", &one) == 1)
        std::printf("frame-report: machine load average %.1f over the last minute, %u processors\n",
                    one, std::thread::hardware_concurrency());
      std::fclose(f);
    }
    // Processor time per frame does not depend on what else the machine is busy with. The main
    // thread's share counts apart: a software rasteriser's threads shade in parallel, but only
    // once it has set up every triangle of the frame.
    if (!frameMs.empty())
      std::printf(
          "frame-report: processor time %.2f ms per frame (all threads), main thread %.2f ms\n",
          (CpuSeconds() - cpuAtSkip) * 1000 / static_cast<double>(frameMs.size()),
          (ThreadCpuSeconds() - mainCpuAtSkip) * 1000 / static_cast<double>(frameMs.size()));
    const RenderStats& st = renderer.stats();
    std::printf(
        "frame-report: last frame %d draw calls, %d instances, %zu triangles, %d culled, 3D at "
        "%.0f%% of the window's size\n",
        st.drawCalls, st.instances, st.triangles, st.culled, st.renderScale * 100);
    // Output to a pipe or file is buffered, so the report is pushed out now rather than at exit.
    std::fflush(stdout);
  }
  // The earlier returns all come before audio.Open, so this is the one place that has to close it.
  audio.Close();
  return result;
}

// Turns the result into an exit code. The error goes to stderr, apart from the frame report on
// stdout.
int RunDesktop(rt::Runtime& runtime, const DesktopOptions& options) {
  DesktopResult r = RunDesktopWithResult(runtime, options);
  if (!r.error.empty()) std::fprintf(stderr, "busline: %s\n", r.error.c_str());
  return r.exitCode;
}

}  // namespace bl::desktop
