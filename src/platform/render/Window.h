#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, the 3D scene, Dear ImGui, and
// SDL events fed into the engine's input. An engine service; creating it opens the window:
//
//   engine::Engine engine;
//   auto& window = engine.Service<render::Window>();   // throws render::WindowError
//   while (!engine.quitRequested()) {
//       engine.input().BeginFrame();   // 1. clear last frame's edges
//       window.PumpEvents();           // 2. SDL events -> input, focus, pause, quit, screen size
//       engine.Tick(realSeconds);      // 3. the frame: shows the last one, draws this one
//   }
//
// Inside Tick the window takes part as a service:
//   OnFrameStart  pumps events if the loop did not call PumpEvents for this frame
//   OnRender      opens the ImGui frame: every service implementing gui::GuiLayer draws into the
//                 background draw list (lowest GuiOrder first, ties in creation order), then the
//                 components' OnGUI hooks, then ImGui::Render; works out the scene's draws from
//                 Camera::main(); presents the last frame; then draws the scene: opaque meshes,
//                 the sky, blended meshes
//   OnFrameEnd    draws the ImGui draw data over the scene and hands the frame to the driver. It
//                 is shown at the next frame's OnRender: a software rasteriser's threads finish
//                 it while that frame's game code runs, which would otherwise wait for them.
//
// Coordinates: everything is in drawable pixels with the origin top-left. The engine's screen
// size is the drawable size (larger than the window size on high-DPI screens); mouse, touches and
// the ImGui frame (io.DisplaySize) use the same pixels. ImGui's pointer follows the engine's input
// (the mouse, or the first finger when no mouse button is held), so input set by tests reaches
// ImGui as well.
//
// Events: keyboard (layout-aware names, key repeat ignored), text input, mouse position, buttons
// (0 left, 1 right, 2 middle) and wheel, multi-touch fingers (position = SDL's normalised position
// x drawable size; finger ids are small numbers, the lowest free one first). Mouse and touch are
// kept apart: the mouse never makes touches, and the mouse events SDL synthesises from touches go
// to ImGui only. Window close or SDL_QUIT -> engine.Quit(); focus change ->
// engine.SetApplicationFocus; minimise / restore -> engine.SetApplicationPaused(true / false).
//
// Not supported: several windows, gamepads, a software fall-back when no GL 3.3 context exists.
// With no display (no DISPLAY, no Wayland) SDL picks its offscreen driver and renders real GL
// through EGL, which the tests use.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"

struct ImFont;

namespace render {

// The window or its OpenGL context could not be created; what() says why, for the player.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture read back from the frame: RGBA, 8 bits per channel, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return rgba.empty(); }
    const std::uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Writes an RGB PNG (alpha dropped). Logs an error naming the path and returns false on failure.
bool SavePng(const Image& image, const std::filesystem::path& path);

class Window : public engine::Subsystem {
public:
    // Fonts in the ImGui atlas. `widgets` is ImGui's default font (about 17 px, scaled for the
    // screen's pixel density); `regular` and `bold` are rasterised large (atlasPixelSize) so that
    // text drawn at any size with ImDrawList::AddText(font, size, ...) stays crisp. All three are
    // DejaVu Sans from the system's fonts-dejavu-core; when that is missing, each is ImGui's
    // built-in font and fromDejaVu is false. Also reachable without this header as
    // ImGui::GetIO().Fonts->Fonts[0..2] in the order widgets, regular, bold. `title` (Fonts[3],
    // DejaVu only) is the bold face rasterised larger still, printable ASCII only, so that big
    // titles on big windows are not bold scaled up.
    struct Fonts {
        ImFont* widgets = nullptr;
        ImFont* regular = nullptr;
        ImFont* bold = nullptr;
        ImFont* title = nullptr;
        float atlasPixelSize = 48;
        bool fromDejaVu = false;
    };

    // Opens a resizable, high-DPI aware 1280 x 720 window titled "Ravik" with vertical sync, shows
    // it at once in a plain dark colour (the player sees the game start while the renderer, the
    // fonts and the first scene are made), sets
    // the engine's screen size and marks the engine as not headless. Throws WindowError when SDL's
    // video, the window, the GL 3.3 core context or ImGui's GL back end cannot be set up.
    explicit Window(engine::Engine& engine);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Feeds the SDL events since the last call into the engine (see the top of this file). Call
    // after engine.input().BeginFrame() and before engine.Tick().
    void PumpEvents();

    void OnFrameStart() override;
    void OnRender() override;
    void OnFrameEnd() override;

    // The last presented frame (scene and GUI), read back from the GPU; empty before the first
    // frame. Call between frames. The window keeps no copy of its frames: the picture is drawn
    // again from the scene as it stands and the GUI of the last frame, so a change made to the
    // scene since that frame shows in it.
    Image CaptureFrame();
    // CaptureFrame written as a PNG; false (with an error log line) when there is no frame yet or
    // the file cannot be written.
    bool SaveScreenshot(const std::filesystem::path& path);

    void SetTitle(std::string_view title);
    // Window size in screen coordinates (the drawable may be larger on high-DPI screens).
    void SetSize(int width, int height);
    void SetFullscreen(bool fullscreen);
    // The window's size in screen coordinates as it is now, and whether it fills the screen.
    int windowWidth() const;
    int windowHeight() const;
    bool fullscreen() const;
    void SetVSync(bool on);
    // Multisample anti-aliasing of the 3D scene: 0 (off), 2, 4 or 8, capped by the GPU. The
    // default is chosen by the driver: 4 on a GPU, off on a software rasteriser (llvmpipe ...).
    void SetMultisampling(int samples);
    int multisampling() const;
    // The GL renderer is a software rasteriser.
    bool softwareRenderer() const;
    // Meshes drawn in the last frame: those in the camera's view (static meshes merged into a
    // chunk in view count with it).
    std::size_t drawnMeshCount() const;
    // Draw calls the scene's meshes took in the last frame: fewer than the meshes where static
    // ones are merged and repeated ones instanced.
    std::size_t drawCallCount() const;

    int drawableWidth() const;
    int drawableHeight() const;
    bool minimized() const;
    const Fonts& fonts() const;
    // "x11", "wayland", "offscreen", ...
    std::string videoDriver() const;
    // The GL version and renderer strings, for logs and bug reports.
    std::string glDescription() const;

private:
    struct Impl;
    void Pump();
    std::unique_ptr<Impl> m;
};

}  // namespace render
