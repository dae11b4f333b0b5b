#include "platform/render/Window.h"

#include <SDL.h>
#include <unistd.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/gui/Gui.h"
#include "platform/gui/GuiLayer.h"
#include "platform/render/Camera.h"
#include "platform/render/Gamepads.h"
#include "platform/render/GlObjects.h"
#include "platform/render/GuiDraw.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/SdlKeys.h"
#include "platform/ui/UiSystem.h"

namespace render {

using engine::Log;

namespace {

// World particles are drawn by the UI over the scene: it places them through the main camera of
// this frame (none while no camera looks, or for points behind it).
ui::WorldProjection MainCameraProjection(engine::Engine& engine) {
    Camera* camera = Camera::main(engine);
    if (!camera) return {};
    const float height = static_cast<float>(engine.screenHeight());
    const float halfView = camera->orthographic ? camera->orthographicSize
                                                : std::tan(camera->fieldOfView * engine::kDeg2Rad * 0.5f);
    const engine::Handle<Camera> seen = camera;
    return [seen, height, halfView](const engine::Vec3& world) -> std::optional<ui::ProjectedPoint> {
        const Camera* c = seen.get();
        if (!c) return std::nullopt;
        const engine::Vec3 at = c->WorldToScreenPoint(world);
        if (at.z <= c->nearClipPlane) return std::nullopt;
        const float perUnit = height / (2 * halfView * (c->orthographic ? 1 : at.z));
        return ui::ProjectedPoint{{at.x, at.y}, perUnit};
    };
}

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu";
constexpr float kWidgetFontSize = 17;
constexpr float kLargeFontSize = 48;
// The title face: the "RAVIK" logo is 60 reference pixels, 90 on a 1080-line window.
constexpr float kTitleFontSize = 96;

// Latin with the Latin-1 supplement, plus dashes, quotes, bullet, ellipsis and the euro sign.
const ImWchar kLargeRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x20AC, 0x20AC, 0};
// The widgets also show player names: add Latin Extended-A.
// Titles: printable ASCII, a fifth of the glyphs of the large faces; text outside it is drawn
// with the bold face.
const ImWchar kTitleRanges[] = {0x0020, 0x007E, 0};
const ImWchar kWidgetRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x20AC, 0x20AC, 0};

std::string SdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "no reason given";
}

// From the kernel's record of when this process started (1/100 s resolution).
double SecondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat"), uptimeFile("/proc/uptime");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    double uptime = 0;
    uptimeFile >> uptime;
    const auto close = stat.rfind(')');
    if (close == std::string::npos || !uptime) return 0;
    // Field 22, counted after the parenthesised command name (which may hold spaces).
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return uptime - std::atof(field.c_str()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Mesa's software rasteriser fills on LP_NUM_THREADS threads, or one a processor when unset.
int SoftwareRasteriserThreads() {
    if (const char* n = std::getenv("LP_NUM_THREADS")) return std::atoi(n);
    return static_cast<int>(std::thread::hardware_concurrency());
}

std::string FormatSeconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// A framebuffer of colour and depth-stencil renderbuffers (multisampled when samples > 0); false
// when the driver cannot complete it. Leaves the default framebuffer bound.
bool MakeFramebuffer(int width, int height, int samples, gl::Object& fbo, gl::Object& color, gl::Object& depth) {
    using Kind = gl::Object::Kind;
    for (auto [rb, format] : {std::pair{&color, GLenum(GL_RGBA8)}, std::pair{&depth, GLenum(GL_DEPTH24_STENCIL8)}}) {
        *rb = gl::Object::Generate(Kind::Renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, rb->name());
        if (samples > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        else glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    }
    fbo = gl::Object::Generate(Kind::Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.name());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.name());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth.name());
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

}  // namespace

struct Window::Impl {
    explicit Impl(engine::Engine& e) : engine(e) {}
    ~Impl();

    void UpdateDrawableSize();
    void EnsureFramebuffers();
    // The scene (resolved from the multisampled buffer when there is one) and then the GUI's last
    // draw data into the framebuffer `target` (0: the window's).
    // With `showLastFrame`, the finished frame is presented on the way, once the renderer has
    // worked out what to draw and before it draws (Renderer::DrawScene).
    void DrawScene(GLuint target, bool showLastFrame = false);
    void ShowLastFrame();
    void DrawGui(GLuint target);
    // Opens the ImGui frame, lets every GUI layer and OnGUI hook draw into it, and renders its
    // draw data (drawn by DrawGui at the end of the frame).
    void BuildGui();
    void LoadFonts(float scale);
    void UploadFontAtlas();
    int FingerSlot(SDL_TouchID touch, SDL_FingerID finger, bool create);
    void HandleEvent(const SDL_Event& ev);
    engine::Vec2 MouseToPixels(int x, int y) const;

    engine::Engine& engine;
    bool sdlVideo = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool imguiContext = false, imguiSdl = false, imguiGl = false;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<GuiDraw> guiDraw;
    std::unique_ptr<Gamepads> pads;  // after the video subsystem, which SDL's pads need

    // The scene is drawn straight into the window's framebuffer, or with multisampling into
    // `msaaFbo` and resolved into the window's; the GUI goes on top. A copy of every frame in a
    // framebuffer of our own would cost a full-screen pass a frame, which a software rasteriser
    // feels: a screenshot draws the last frame again instead (CaptureFrame).
    gl::Object msaaFbo, msaaColor, msaaDepth;
    gl::Object fontAtlas;
    GLint fontAtlasFilter = GL_LINEAR;
    int fbWidth = 0, fbHeight = 0, fbSamples = -1;
    int samples = 4, maxSamples = 0;
    bool software = false;  // the GL renderer is a software rasteriser

    int drawableWidth = 0, drawableHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    bool minimized = false;
    bool mouseInside = true;
    int pumpedFrame = -1;
    bool sceneDrawn = false;
    bool guiRendered = false;
    bool framePresented = false;
    bool swapPending = false;  // a finished frame waits to be shown
    // The pointer's shape as ImGui last asked for it; set only when that changes, since every
    // SDL_SetCursor is an X request and a flush.
    ImGuiMouseCursor shownCursor = ImGuiMouseCursor_Arrow;
    SDL_Cursor* cursors[ImGuiMouseCursor_COUNT] = {};
    void UpdateCursor();
    Fonts fonts;

    struct Finger {
        SDL_TouchID touch;
        SDL_FingerID finger;
        bool used;
    };
    std::vector<Finger> fingers;  // index = the game's finger id
};

Window::Impl::~Impl() {
    if (context && window) SDL_GL_MakeCurrent(window, context);
    if (imguiGl) gui::SetTextureBackend({});
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (imguiContext) ImGui::DestroyContext();
    for (SDL_Cursor* c : cursors)
        if (c) SDL_FreeCursor(c);
    if (context) {
        // GL objects go while their context is still current.
        renderer.reset();
        guiDraw.reset();
        for (gl::Object* o : {&msaaFbo, &msaaColor, &msaaDepth, &fontAtlas}) o->Reset();
        SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    pads.reset();
    if (sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::Impl::UpdateDrawableSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    if (w != drawableWidth || h != drawableHeight) {
        drawableWidth = w;
        drawableHeight = h;
        if (w > 0 && h > 0) engine.SetScreenSize(w, h);
    }
}

engine::Vec2 Window::Impl::MouseToPixels(int x, int y) const {
    const float sx = windowWidth > 0 ? static_cast<float>(drawableWidth) / static_cast<float>(windowWidth) : 1.0f;
    const float sy = windowHeight > 0 ? static_cast<float>(drawableHeight) / static_cast<float>(windowHeight) : 1.0f;
    return {static_cast<float>(x) * sx, static_cast<float>(y) * sy};
}

void Window::Impl::EnsureFramebuffers() {
    const int wanted = std::clamp(samples, 0, std::max(maxSamples, 0));
    if (fbWidth == drawableWidth && fbHeight == drawableHeight && fbSamples == wanted) return;
    msaaFbo.Reset();
    msaaColor.Reset();
    msaaDepth.Reset();
    if (wanted > 0 && !MakeFramebuffer(drawableWidth, drawableHeight, wanted, msaaFbo, msaaColor, msaaDepth)) {
        Log::Warning("Window: " + std::to_string(wanted) + "x multisampling is not available; drawing without it");
        msaaFbo.Reset();
        msaaColor.Reset();
        msaaDepth.Reset();
    }
    fbWidth = drawableWidth;
    fbHeight = drawableHeight;
    fbSamples = wanted;
    RAVIK_GL_CHECK("creating the frame buffers");
}

void Window::Impl::LoadFonts(float scale) {
    namespace fs = std::filesystem;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const fs::path regularPath = fs::path(kFontDir) / "DejaVuSans.ttf";
    const fs::path boldPath = fs::path(kFontDir) / "DejaVuSans-Bold.ttf";
    std::error_code ec;
    bool ok = fs::is_regular_file(regularPath, ec) && fs::is_regular_file(boldPath, ec);
    if (ok) {
        ImFontConfig widgets;
        widgets.OversampleH = 2;
        std::snprintf(widgets.Name, sizeof widgets.Name, "DejaVu Sans widgets");
        fonts.widgets = atlas.AddFontFromFileTTF(regularPath.c_str(), std::round(kWidgetFontSize * scale), &widgets,
                                                 kWidgetRanges);
        // Large glyphs need no oversampling; it would only quadruple the atlas.
        ImFontConfig large;
        large.OversampleH = 1;
        large.OversampleV = 1;
        std::snprintf(large.Name, sizeof large.Name, "DejaVu Sans");
        fonts.regular = atlas.AddFontFromFileTTF(regularPath.c_str(), kLargeFontSize, &large, kLargeRanges);
        std::snprintf(large.Name, sizeof large.Name, "DejaVu Sans Bold");
        fonts.bold = atlas.AddFontFromFileTTF(boldPath.c_str(), kLargeFontSize, &large, kLargeRanges);
        ok = fonts.widgets && fonts.regular && fonts.bold;
        std::snprintf(large.Name, sizeof large.Name, "DejaVu Sans Bold title");
        if (ok) fonts.title = atlas.AddFontFromFileTTF(boldPath.c_str(), kTitleFontSize, &large, kTitleRanges);
    }
    if (ok) {
        fonts.atlasPixelSize = kLargeFontSize;
        fonts.fromDejaVu = true;
        return;
    }
    Log::Warning(std::string("Window: DejaVu Sans not found under ") + kFontDir +
                 " (package fonts-dejavu-core); using ImGui's built-in font");
    atlas.Clear();
    ImFontConfig builtin;
    builtin.SizePixels = std::round(13 * scale);
    ImFont* f = atlas.AddFontDefault(&builtin);
    fonts = {f, f, f, nullptr, builtin.SizePixels, false};
}

void Window::Impl::UploadFontAtlas() {
    // As RGBA, three bytes a pixel of the atlas would always be white; the coverage alone goes up
    // here, and the sampler reads it as white with that alpha.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    fontAtlas = gl::Object::Generate(gl::Object::Kind::Texture);
    glBindTexture(GL_TEXTURE_2D, fontAtlas.name());
    fontAtlasFilter = GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    RAVIK_GL_CHECK("uploading the font atlas");
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(fontAtlas.name())));
    // The glyphs are made and on the GPU: neither the pixels nor the font files are needed again
    // (the atlas is never built twice). The configurations stay: they name the fonts.
    atlas.ClearTexData();
    for (ImFontConfig& config : atlas.ConfigData)
        if (config.FontDataOwnedByAtlas && config.FontData) {
            IM_FREE(config.FontData);
            config.FontData = nullptr;
            config.FontDataSize = 0;
        }
}

int Window::Impl::FingerSlot(SDL_TouchID touch, SDL_FingerID finger, bool create) {
    for (std::size_t i = 0; i < fingers.size(); ++i)
        if (fingers[i].used && fingers[i].touch == touch && fingers[i].finger == finger) return static_cast<int>(i);
    if (!create) return -1;
    for (std::size_t i = 0; i < fingers.size(); ++i)
        if (!fingers[i].used) {
            fingers[i] = {touch, finger, true};
            return static_cast<int>(i);
        }
    fingers.push_back({touch, finger, true});
    return static_cast<int>(fingers.size() - 1);
}

void Window::Impl::HandleEvent(const SDL_Event& ev) {
    input::Input& in = engine.input();
    if (pads && pads->HandleEvent(ev, in)) return;
    const Uint32 ourId = SDL_GetWindowID(window);
    switch (ev.type) {
        case SDL_QUIT: engine.Quit(); break;
        case SDL_WINDOWEVENT:
            if (ev.window.windowID != ourId) break;
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE: engine.Quit(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: engine.SetApplicationFocus(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: engine.SetApplicationFocus(false); break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!minimized) {
                        minimized = true;
                        engine.SetApplicationPaused(true);
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    if (minimized) {
                        minimized = false;
                        engine.SetApplicationPaused(false);
                    }
                    break;
                case SDL_WINDOWEVENT_ENTER: mouseInside = true; break;
                case SDL_WINDOWEVENT_LEAVE: mouseInside = false; break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: UpdateDrawableSize(); break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (ev.key.repeat) break;
            // A key typed into a text field of the GUI is the field's, not the game's; its
            // release still goes through so that nothing stays held.
            if (ev.type == SDL_KEYDOWN && imguiContext && ImGui::GetIO().WantTextInput) break;
            in.SetKey(KeyFromSdl(ev.key.keysym.sym), ev.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT: in.AddText(ev.text.text); break;
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            mouseInside = true;
            in.SetMousePosition(MouseToPixels(ev.motion.x, ev.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID) break;
            in.SetMousePosition(MouseToPixels(ev.button.x, ev.button.y));
            in.SetMouseButton(MouseButtonFromSdl(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL:
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
            in.AddScroll(ev.wheel.preciseY * (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const bool down = ev.type != SDL_FINGERUP;
            const int id = FingerSlot(ev.tfinger.touchId, ev.tfinger.fingerId, down);
            if (id < 0) break;
            const engine::Vec2 p{ev.tfinger.x * static_cast<float>(drawableWidth),
                                 ev.tfinger.y * static_cast<float>(drawableHeight)};
            in.SetTouch(id, p, down);
            if (!down) fingers[static_cast<std::size_t>(id)].used = false;
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------

bool SavePng(const Image& image, const std::filesystem::path& path) {
    if (image.empty()) {
        Log::Error("Could not write the screenshot '" + path.string() + "': there is no picture yet");
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = image.rgba[i * 4 + c];
    if (!stbi_write_png(path.c_str(), image.width, image.height, 3, rgb.data(), image.width * 3)) {
        Log::Error("Could not write the screenshot '" + path.string() + "'");
        return false;
    }
    return true;
}

Window::Window(engine::Engine& engine) : m(std::make_unique<Impl>(engine)) {
    // Touches stay touches: no mouse-made touches; touch-made mouse events only reach ImGui.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw WindowError("Could not start SDL video: " + SdlError());
    m->sdlVideo = true;
    m->pads = std::make_unique<Gamepads>();

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "unknown";
    m->window = SDL_CreateWindow("Ravik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m->window) throw WindowError("Could not open the game window (" + driver + " video): " + SdlError());
    m->context = SDL_GL_CreateContext(m->window);
    if (!m->context)
        throw WindowError("Could not create an OpenGL 3.3 core context (" + driver + " video): " + SdlError());
    if (SDL_GL_MakeCurrent(m->window, m->context) != 0)
        throw WindowError("Could not use the OpenGL context: " + SdlError());
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33)
        throw WindowError("The graphics driver offers OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                          std::to_string(epoxy_gl_version() % 10) + "; the game needs OpenGL 3.3");
    SDL_GL_SetSwapInterval(1);  // vsync where the driver has it; no error otherwise
    // Shown at once; the renderer, the fonts and the first scene take a while to make.
    glClearColor(0.08f, 0.09f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(m->window);
    Log::Info("Window shown " + FormatSeconds(SecondsSinceProcessStart()) + " s after the start of the program");
    glGetIntegerv(GL_MAX_SAMPLES, &m->maxSamples);
    // A software rasteriser spends most of a frame filling pixels, and multisampling multiplies
    // that: it starts without. A real GPU starts with four samples.
    const GLubyte* rendererName = glGetString(GL_RENDERER);
    const std::string rendererText = rendererName ? reinterpret_cast<const char*>(rendererName) : "";
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "lavapipe"})
        if (rendererText.find(soft) != std::string::npos) m->software = true;
    m->samples = m->software ? 0 : 4;
    engine.Service<RenderSettings>().plain = m->software;
    try {
        m->renderer = std::make_unique<Renderer>();
        m->guiDraw = std::make_unique<GuiDraw>();
    } catch (const std::exception& e) {
        throw WindowError(std::string("Could not set up the renderer: ") + e.what());
    }
    m->renderer->SetSplitScene(m->software && SoftwareRasteriserThreads() > 1);
    m->UpdateDrawableSize();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    m->imguiContext = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini in the player's working folder
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // see UpdateCursor
    ImGui::StyleColorsDark();
    const float scale =
        m->windowWidth > 0 ? std::max(1.0f, static_cast<float>(m->drawableWidth) / static_cast<float>(m->windowWidth))
                           : 1.0f;
    ImGui::GetStyle().ScaleAllSizes(scale);
    if (!ImGui_ImplSDL2_InitForOpenGL(m->window, m->context))
        throw WindowError("Could not set up Dear ImGui's SDL back end");
    m->imguiSdl = true;
    // The GUI is drawn by GuiDraw, which takes ImGui's draw commands with vertex offsets.
    io.BackendRendererName = "ravik";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    m->imguiGl = true;
    io.Fonts->Clear();
    m->LoadFonts(scale);
    m->UploadFontAtlas();
    gui::SetTextureBackend({[](const gui::Texture& t) -> void* {
                                GLuint name = 0;
                                glGenTextures(1, &name);
                                glBindTexture(GL_TEXTURE_2D, name);
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA,
                                             GL_UNSIGNED_BYTE, t.rgba().data());
                                glBindTexture(GL_TEXTURE_2D, 0);
                                return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name));
                            },
                            [](void* id) {
                                const GLuint name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
                                glDeleteTextures(1, &name);
                            }});

    engine.SetHeadless(false);
    Log::Info("Window: " + glDescription() + " (" + driver + " video, " + std::to_string(m->drawableWidth) + " x " +
              std::to_string(m->drawableHeight) + " pixels)");
}

Window::~Window() = default;

void Window::PumpEvents() {
    engine::Engine& e = m->engine;
    // Called before Tick, the events belong to the frame about to start.
    m->pumpedFrame = e.inFrame() ? e.time().frameCount() : e.time().frameCount() + 1;
    Pump();
}

void Window::Pump() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (m->imguiSdl) ImGui_ImplSDL2_ProcessEvent(&ev);
        m->HandleEvent(ev);
    }
    if (m->pads) m->pads->PlayRumble(m->engine.input());
    m->UpdateDrawableSize();
}

void Window::OnFrameStart() {
    if (m->pumpedFrame == m->engine.time().frameCount()) return;
    m->pumpedFrame = m->engine.time().frameCount();
    Pump();
}

void Window::Impl::DrawScene(GLuint target, bool showLastFrame) {
    const int w = fbWidth, h = fbHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo ? msaaFbo.name() : target);
    try {
        renderer->DrawScene(engine, w, h, [&] {
            if (showLastFrame) ShowLastFrame();
        });
    } catch (const std::exception& e) {
        Log::Error(std::string("Window: drawing the scene failed: ") + e.what());
    }
    if (showLastFrame) ShowLastFrame();  // if the renderer failed before drawing
    if (msaaFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo.name());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Window::Impl::UpdateCursor() {
    const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
    if (wanted == shownCursor) return;
    shownCursor = wanted;
    if (wanted < 0 || wanted >= ImGuiMouseCursor_COUNT) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    static constexpr SDL_SystemCursor kShapes[ImGuiMouseCursor_COUNT] = {
        SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_NO};
    if (!cursors[wanted]) cursors[wanted] = SDL_CreateSystemCursor(kShapes[wanted]);
    if (cursors[wanted]) SDL_SetCursor(cursors[wanted]);
    SDL_ShowCursor(SDL_ENABLE);
}

void Window::Impl::DrawGui(GLuint target) {
    if (!guiRendered) return;
    // The plain picture reads the atlas without filtering, which a software rasteriser fills
    // faster. Only the edges of glyph strokes change, by a little.
    const GLint filter = engine.Service<RenderSettings>().plain ? GL_NEAREST : GL_LINEAR;
    if (filter != fontAtlasFilter && fontAtlas.name() != 0) {
        glBindTexture(GL_TEXTURE_2D, fontAtlas.name());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        fontAtlasFilter = filter;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, fbWidth, fbHeight);
    if (const ImDrawData* data = ImGui::GetDrawData()) guiDraw->Render(*data, fbWidth, fbHeight, fontAtlas.name());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Window::Impl::ShowLastFrame() {
    if (!swapPending) return;
    SDL_GL_SwapWindow(window);
    swapPending = false;
}

void Window::OnRender() {
    // The GUI is laid out, and the scene's draws worked out, before the last frame is shown: the
    // swap waits for the rasteriser to finish that frame, and this is work the main thread can do
    // meanwhile, not after it while the rasteriser waits for the next frame.
    m->BuildGui();
    m->sceneDrawn = false;
    if (m->minimized || m->drawableWidth <= 0 || m->drawableHeight <= 0) {
        m->ShowLastFrame();
        return;
    }
    m->EnsureFramebuffers();
    m->DrawScene(0, true);
    // The scene goes to the rasteriser now, not at the swap: a software rasteriser (whose threads
    // start on a frame only when it is flushed) fills it while the GUI is laid out and drawn.
    glFlush();
    m->sceneDrawn = true;
}

void Window::Impl::BuildGui() {
    guiRendered = false;
    if (!imguiGl) return;
    UpdateCursor();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // ImGui works in drawable pixels like the rest of the game.
    io.DisplaySize = ImVec2(static_cast<float>(std::max(drawableWidth, 0)), static_cast<float>(std::max(drawableHeight, 0)));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    const input::Input& in = engine.input();
    bool mouseHeld = false;
    for (int b = 0; b < 3; ++b) mouseHeld = mouseHeld || in.GetMouseButton(b) || in.GetMouseButtonDown(b);
    if (!mouseHeld && !in.touches().empty()) {
        const input::Touch& t = in.touches().front();
        io.MousePos = ImVec2(t.position.x, t.position.y);
        const bool ended = t.phase == input::TouchPhase::Ended || t.phase == input::TouchPhase::Canceled;
        io.MouseDown[0] = !ended;
        io.MouseDown[1] = io.MouseDown[2] = false;
    } else {
        io.MousePos = mouseInside ? ImVec2(in.mousePosition().x, in.mousePosition().y) : ImVec2(-FLT_MAX, -FLT_MAX);
        for (int b = 0; b < 3; ++b) io.MouseDown[b] = in.GetMouseButton(b) || in.GetMouseButtonDown(b);
    }
    ImGui::NewFrame();

    if (auto* ui = engine.FindService<ui::UiSystem>()) ui->SetWorldProjection(MainCameraProjection(engine));
    std::vector<gui::GuiLayer*> layers = engine.ServicesOf<gui::GuiLayer>();
    std::stable_sort(layers.begin(), layers.end(),
                     [](const gui::GuiLayer* a, const gui::GuiLayer* b) { return a->GuiOrder() < b->GuiOrder(); });
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    try {
        for (gui::GuiLayer* layer : layers) layer->DrawGui(background);
        engine.CallOnGUI();
    } catch (const std::exception& e) {
        // Close whatever the failing code left open so that the next frame can begin.
        Log::Error(std::string("Window: a GUI pass failed: ") + e.what());
        ImGui::ErrorCheckEndFrameRecover(nullptr, nullptr);
    }
    ImGui::Render();
    guiRendered = true;
}

void Window::OnFrameEnd() {
    if (!m->sceneDrawn) return;
    m->DrawGui(0);
    gl::CheckErrors("presenting a frame");
    glFlush();
    m->swapPending = true;
    m->framePresented = true;
}

Image Window::CaptureFrame() {
    Image img;
    if (!m->framePresented || m->fbWidth <= 0 || m->fbHeight <= 0) return img;
    // After the swap the window's buffer holds nothing defined: the frame is drawn again, from the
    // scene as it stands and the GUI's last draw data, into a buffer of its own.
    gl::Object fbo, color, depth;
    if (!MakeFramebuffer(m->fbWidth, m->fbHeight, 0, fbo, color, depth)) {
        Log::Error("Window: no frame buffer for a screenshot of " + std::to_string(m->fbWidth) + " x " +
                   std::to_string(m->fbHeight) + " pixels");
        return img;
    }
    m->DrawScene(fbo.name());
    m->DrawGui(fbo.name());
    img.width = m->fbWidth;
    img.height = m->fbHeight;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(img.width) * img.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    RAVIK_GL_CHECK("reading the frame back");
    // GL's rows run bottom-up; pictures top-down. The GUI's blending leaves alpha below one.
    img.rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(img.width) * 4;
    for (int y = 0; y < img.height; ++y)
        std::copy_n(&raw[static_cast<std::size_t>(img.height - 1 - y) * row], row, &img.rgba[static_cast<std::size_t>(y) * row]);
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

bool Window::SaveScreenshot(const std::filesystem::path& path) { return SavePng(CaptureFrame(), path); }

void Window::SetTitle(std::string_view title) { SDL_SetWindowTitle(m->window, std::string(title).c_str()); }

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(m->window, std::max(width, 1), std::max(height, 1));
    m->UpdateDrawableSize();
}

void Window::SetFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(m->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        Log::Warning("Window: could not switch full screen: " + SdlError());
    m->UpdateDrawableSize();
}

int Window::windowWidth() const { return m->windowWidth; }
int Window::windowHeight() const { return m->windowHeight; }
bool Window::fullscreen() const { return (SDL_GetWindowFlags(m->window) & SDL_WINDOW_FULLSCREEN) != 0; }

void Window::SetVSync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }

void Window::SetMultisampling(int samples) { m->samples = std::clamp(samples, 0, 8); }
int Window::multisampling() const { return m->samples; }
bool Window::softwareRenderer() const { return m->software; }
std::size_t Window::drawnMeshCount() const { return m->renderer ? m->renderer->lastDrawCount() : 0; }
std::size_t Window::drawCallCount() const { return m->renderer ? m->renderer->lastDrawCallCount() : 0; }

int Window::drawableWidth() const { return m->drawableWidth; }
int Window::drawableHeight() const { return m->drawableHeight; }
bool Window::minimized() const { return m->minimized; }
const Window::Fonts& Window::fonts() const { return m->fonts; }

std::string Window::videoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

std::string Window::glDescription() const {
    auto str = [](GLenum what) {
        const GLubyte* s = glGetString(what);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return "OpenGL " + str(GL_VERSION) + " on " + str(GL_RENDERER);
}

}  // namespace render
