// Opens the real window (SDL's offscreen driver through EGL when there is no display, or X11
// under xvfb-run), draws small scenes and checks what reaches the screen.

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/gui/GuiLayer.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshBatches.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/SdlKeys.h"
#include "platform/render/Texture.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Rect.h"
#include "platform/ui/UiSystem.h"
#include "support/GraphicsDriver.h"

using engine::Color;
using engine::Vec3;
using render::Camera;
using render::Light;
using render::Mesh;
using render::MeshRenderer;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Weighs the stored 0 to 255 bytes directly, without undoing any gamma. The weights add up to 1,
// so white gives 255. Reads three bytes from `p`.
float Luminance(const std::uint8_t* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

// Owns an engine and borrows its window service. Tests build a scene with the Add helpers, step it
// with Frames, capture the picture and look up pixels by world position with PixelAt.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            // Asking for the service is what opens the window, and failure to get a context
            // arrives as an exception. A skip in SetUp also keeps the test body from running, so
            // no test sees `window` as null.
            window = &e.Service<render::Window>();
        } catch (const render::WindowError& err) {
            GTEST_SKIP() << "No OpenGL 3.3 context can be created on this machine: " << err.what();
        }
        testsupport::PinGraphicsDriver();
        // The tests compare captures and touch positions with these exact sizes.
        window->SetSize(kWidth, kHeight);
        window->SetVSync(false);
    }

    // Input must begin its frame before events are pumped, and the tick must come last so that the
    // game sees what this frame's events brought. The fixed step keeps the pictures independent of
    // the machine's speed.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            e.input().BeginFrame();
            window->PumpEvents();
            e.Tick(1.0f / 60.0f);
        }
    }

    Camera& AddCamera(Vec3 position, Vec3 lookAt) {
        auto& obj = e.CreateGameObject("Main Camera");
        obj.SetTag("MainCamera");
        obj.transform().SetPosition(position);
        // After SetPosition, since the direction to look in depends on where the camera stands.
        obj.transform().LookAt(lookAt);
        return obj.AddComponent<Camera>();
    }

    // `direction` is the way the light travels, not where it comes from: {0, 0, 1} lights faces
    // that look towards -z.
    Light& AddSun(Vec3 direction, float intensity = 1) {
        auto& obj = e.CreateGameObject("Sun");
        obj.SetTag("Sun");
        obj.transform().SetRotation(engine::Quat::LookRotation(direction));
        Light& light = obj.AddComponent<Light>();
        light.intensity = intensity;
        return light;
    }

    engine::GameObject& AddShape(const char* name, std::shared_ptr<const Mesh> mesh, Color color, Vec3 position,
                                 Vec3 euler = {}, Vec3 scale = Vec3::One()) {
        auto& obj = e.CreateGameObject(name);
        obj.transform().SetPosition(position);
        obj.transform().SetEulerAngles(euler);
        obj.transform().SetLocalScale(scale);
        obj.AddComponent<MeshRenderer>(std::move(mesh), color);
        return obj;
    }

    // Projects through the main camera as it is now, not as it was at capture, so a test must not
    // move the camera in between. Points off the picture are clamped to its edge and read a border
    // pixel instead of failing. The image has to outlive the returned pointer.
    const std::uint8_t* PixelAt(const render::Image& img, Vec3 world) {
        Vec3 s = Camera::main()->WorldToScreenPoint(world);
        int x = std::clamp(static_cast<int>(s.x), 0, img.width - 1);
        int y = std::clamp(static_cast<int>(s.y), 0, img.height - 1);
        return img.Pixel(x, y);
    }

    engine::Engine e;
    // Borrowed from `e`, which keeps the service.
    render::Window* window = nullptr;
};

// Two GUI layers created in the opposite order of their GuiOrder; each paints the same rectangle.
template <int Order>
struct PaintLayer : engine::Subsystem, gui::GuiLayer {
    // The template parameter makes each order a type of its own, which lets one engine hold two
    // such layers as separate services.
    explicit PaintLayer(engine::Engine&) {}
    void DrawGui(ImDrawList& background) override {
        background.AddRectFilled(ImVec2(10, 10), ImVec2(60, 60), color);
        journal->push_back("layer" + std::to_string(Order));
    }
    int GuiOrder() const override { return Order; }
    ImU32 color = IM_COL32(255, 255, 255, 255);
    // Must be set before the first frame is drawn, since DrawGui uses it without a check.
    std::vector<std::string>* journal = nullptr;
};

struct GuiProbe : engine::Component {
    // Like the layers' journal, to be set before the first frame.
    std::vector<std::string>* journal = nullptr;
    void OnGUI() override {
        // Runs inside the open ImGui frame: widgets may be used here.
        ImGui::SetNextWindowPos(ImVec2(200, 100));
        ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("OnGUI");
        ImGui::End();
        journal->push_back("OnGUI");
    }
};

// Records the application callbacks in the order they arrive, so that a test can compare the whole
// sequence.
struct AppEvents : engine::Component {
    std::vector<std::string> seen;
    void OnApplicationFocus(bool focused) override { seen.push_back(focused ? "focus" : "blur"); }
    void OnApplicationPause(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
    void OnApplicationQuit() override { seen.push_back("quit"); }
};

}  // namespace

TEST_F(WindowTest, RendersALitSceneWithSky) {
    EXPECT_FALSE(e.headless());
    EXPECT_EQ(e.screenWidth(), window->drawableWidth());
    EXPECT_EQ(e.screenHeight(), window->drawableHeight());
    EXPECT_TRUE(window->fonts().fromDejaVu);
    EXPECT_NE(window->fonts().bold, nullptr);

    AddCamera({0, 1.5f, -6}, {0, 0, 0});
    // The sun comes from the upper left front: it lights the cube's left face and grazes its right.
    AddSun(Vec3{1, -1, 1});
    AddShape("cube", Mesh::Box(), {0.8f, 0.8f, 0.8f}, {0, 0, 0}, {0, 45, 0}, {1.5f, 1.5f, 1.5f});
    AddShape("ball", Mesh::Sphere(), {0.9f, 0.3f, 0.2f}, {-2.5f, 0, 0});
    AddShape("pipe", Mesh::Cylinder(render::Axis::X), {0.2f, 0.7f, 0.3f}, {2.6f, 0, 0});
    AddShape("ground", Mesh::Plane(), {0.45f, 0.4f, 0.35f}, {0, -1.2f, 0}, {}, {30, 1, 30});
    Frames(3);

    render::Image img = window->CaptureFrame();
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    // Keeps the top five bits of each channel, so shades less than 8 levels apart mostly count as
    // one and slight noise cannot pass for a varied picture.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < img.rgba.size(); i += 4)
        colours.insert((img.rgba[i] >> 3) << 10 | (img.rgba[i + 1] >> 3) << 5 | (img.rgba[i + 2] >> 3));
    EXPECT_GT(colours.size(), 40u) << "the picture is nearly flat";

    // Face centres of the turned cube, slightly out from the surface.
    const float h = 0.75f * 0.7071f;
    const float left = Luminance(PixelAt(img, {-h - 0.01f, 0.2f, -h - 0.01f}));
    const float right = Luminance(PixelAt(img, {h + 0.01f, 0.2f, -h - 0.01f}));
    // The light meets the left face at a cosine of about 0.82 and runs parallel to the right one,
    // which is left with little more than ambient light.
    EXPECT_GT(left, right * 1.4f) << "lit face " << left << ", shadowed face " << right;
    // Just inside the ball's front, whose nearest point is at z = -0.5, so the projection lands
    // well within its disc.
    const std::uint8_t* ball = PixelAt(img, {-2.5f, 0, -0.45f});
    EXPECT_GT(ball[0], ball[1] + 40) << "the red ball is not red";
    const std::uint8_t* pipe = PixelAt(img, {2.6f, 0.3f, -0.3f});
    EXPECT_GT(pipe[1], pipe[0] + 30) << "the green pipe is not green";

    // The top row is sky and matches the gradient that fog also uses.
    const Camera& cam = *Camera::main();
    // The view ray through the middle of the top row: a point at depth 1 under that pixel, less
    // the camera's position. Screen y counts downwards from the top, hence 0.5.
    const Vec3 topDir = (cam.ScreenToWorldPoint({kWidth / 2.0f, 0.5f, 1}) - cam.transform().position()).Normalized();
    const Color expected = e.Service<render::RenderSettings>().sky.Evaluate(topDir);
    const std::uint8_t* sky = img.Pixel(kWidth / 2, 0);
    // The sky is evaluated on the CPU here and drawn by the renderer there; 12 levels of 255 leave
    // room for the difference between the two.
    EXPECT_NEAR(sky[0], expected.r * 255, 12);
    EXPECT_NEAR(sky[1], expected.g * 255, 12);
    EXPECT_NEAR(sky[2], expected.b * 255, 12);
    EXPECT_GT(sky[2], sky[0]) << "the sky is not blue";

    // A lighting mood: darker sky, dimmer sun.
    auto& settings = e.Service<render::RenderSettings>();
    ASSERT_TRUE(settings.sky.SetFloat("_Exposure", 0.5f));
    e.FindWithTag("Sun")->GetComponent<Light>()->intensity = 0.2f;
    Frames(1);
    render::Image dim = window->CaptureFrame();
    // `sky` still points into the first capture, which is kept alive beside `dim` for this
    // comparison.
    EXPECT_LT(Luminance(dim.Pixel(kWidth / 2, 0)), Luminance(sky) * 0.8f);
    EXPECT_LT(Luminance(PixelAt(dim, {-h - 0.01f, 0.2f, -h - 0.01f})), left * 0.8f);

    // The screenshot file holds the same picture.
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("ravik-window-" + std::to_string(getpid()) + ".png");
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    ASSERT_TRUE(window->SaveScreenshot(png));
    int w = 0, hgt = 0, n = 0;
    // Asks for three channels whatever the file holds, so data[0] is the red of the top left
    // pixel; `n` receives the file's own channel count.
    unsigned char* data = stbi_load(png.c_str(), &w, &hgt, &n, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(hgt, kHeight);
    // Compared with `dim` and not with `img`, because no frame has been drawn since `dim` was
    // captured.
    EXPECT_NEAR(data[0], dim.rgba[0], 1);
    stbi_image_free(data);
    std::filesystem::remove(png);
}

// The plain picture (lighting per vertex, the sky from a gradient table) looks like the full
// one, and meshes out of the camera's view are left out of both.
TEST_F(WindowTest, PlainPictureMatchesTheFullOneAndSkipsWhatIsOutOfView) {
    AddCamera({0, 1.5f, -6}, {0, 0, 0});
    AddSun(Vec3{1, -1, 1});
    AddShape("cube", Mesh::Box(), {0.8f, 0.8f, 0.8f}, {0, 0, 0}, {0, 45, 0}, {1.5f, 1.5f, 1.5f});
    AddShape("ball", Mesh::Sphere(), {0.9f, 0.3f, 0.2f}, {-2.5f, 0, 0});
    AddShape("ground", Mesh::Plane(), {0.45f, 0.4f, 0.35f}, {0, -1.2f, 0}, {}, {30, 1, 30});
    // The camera stands at z = -6 and looks towards +z, so this box lies behind it.
    AddShape("behind", Mesh::Box(), {1, 1, 1}, {0, 0, -20});
    AddShape("far left", Mesh::Sphere(), {1, 1, 1}, {-60, 0, 0});
    auto& settings = e.Service<render::RenderSettings>();
    render::Image pictures[2];
    for (int plain = 0; plain < 2; ++plain) {
        settings.plain = plain == 1;
        Frames(2);
        // The cube, the ball and the ground. The box behind and the ball far to the left must not
        // be counted in either mode.
        EXPECT_EQ(window->drawnMeshCount(), 3u) << (plain ? "plain" : "full");
        pictures[plain] = window->CaptureFrame();
    }
    // The mean runs over all four bytes of a pixel, alpha included.
    double difference = 0;
    for (std::size_t i = 0; i < pictures[0].rgba.size(); ++i)
        difference += std::abs(int(pictures[0].rgba[i]) - int(pictures[1].rgba[i]));
    EXPECT_LT(difference / static_cast<double>(pictures[0].rgba.size()), 4.0) << "mean difference per channel";
}

// Static meshes are merged (after they have kept still a while) and repeated moving ones drawn
// instanced, in fewer draw calls and with the same picture, each in its own colour; a merged mesh
// that moves leaves its chunk and is drawn where it now is.
TEST_F(WindowTest, MergedAndInstancedDrawsGiveTheSamePicture) {
    AddCamera({0, 2, -9}, {0, 0, 0});
    AddSun(Vec3{1, -1, 1});
    // Its texture differs from the blocks', so the ground cannot share a draw with them.
    auto& ground = AddShape("ground", Mesh::Plane(), {0.45f, 0.5f, 0.35f}, {0, -1.2f, 0}, {}, {40, 1, 40});
    ground.GetComponent<MeshRenderer>()->material.texture = render::Texture::Named("grass");
    std::vector<engine::GameObject*> blocks;
    // Reddish and bluish ones: colours alone do not part draws.
    const Color colors[2] = {{0.9f, 0.3f, 0.2f}, {0.2f, 0.3f, 0.9f}};
    // The blocks stand at x = -4.5, -1.5, 1.5 and 4.5, turned by 0, 20, 40 and 60 degrees; the
    // third has a negative x scale, which reverses its winding.
    for (int i = 0; i < 4; ++i) {
        // One of them mirrored; all share a textured material.
        auto& b = AddShape("block", Mesh::Box(), colors[i % 2], {-4.5f + 3.0f * static_cast<float>(i), -0.5f, 1},
                           {0, 20.0f * static_cast<float>(i), 0}, {i == 2 ? -1.2f : 1.2f, 1.2f, 1.2f});
        b.GetComponent<MeshRenderer>()->material.texture = render::Texture::Named("wood");
        blocks.push_back(&b);
    }
    // Positions are enough for the balls, as they never move. The blocks are kept as objects
    // because one is moved later and its position must be read afresh.
    std::vector<Vec3> balls;
    for (int i = 0; i < 5; ++i)
        balls.push_back(AddShape("ball", Mesh::Sphere(), colors[i % 2], {-4 + 2.0f * static_cast<float>(i), 1.5f, 0})
                            .transform()
                            .position());
    // Each block and ball shows its own colour: red above blue in the reddish ones.
    const auto expectOwnColors = [&](const render::Image& img, const char* when) {
        // Runs through the balls first and then the blocks. Each group starts again with the
        // reddish colour, so the parity is taken from the index within the group.
        for (std::size_t i = 0; i < balls.size() + blocks.size(); ++i) {
            const Vec3 at = i < balls.size() ? balls[i] : blocks[i - balls.size()]->transform().position();
            const std::uint8_t* px = PixelAt(img, at);
            const bool reddish = (i < balls.size() ? i : i - balls.size()) % 2 == 0;
            EXPECT_EQ(px[0] > px[2], reddish) << when << ": shape " << i << " is " << int(px[0]) << "," << int(px[2]);
        }
    };
    // Too early for merging, so this first picture shows the instanced path.
    Frames(2);
    const render::Image single = window->CaptureFrame();
    const std::size_t meshes = window->drawnMeshCount(), calls = window->drawCallCount();
    // One ground, four blocks and five balls. The count is of meshes seen, so it must stay the
    // same when they are merged.
    EXPECT_EQ(meshes, 10u);
    EXPECT_EQ(calls, 4u) << "the ground, the mirrored block, and one instanced draw for the other blocks and one for the balls";
    expectOwnColors(single, "instanced");

    // Long enough for the meshes that kept still to be merged, with two frames to spare.
    Frames(render::StaticMeshMerger::kSettleFrames + 2);
    const render::Image merged = window->CaptureFrame();
    EXPECT_EQ(window->drawnMeshCount(), meshes);
    EXPECT_EQ(window->drawCallCount(), 2u + 1) << "ground and blocks in a chunk each, the balls instanced";
    double difference = 0;
    for (std::size_t i = 0; i < single.rgba.size(); ++i) difference += std::abs(int(single.rgba[i]) - int(merged.rgba[i]));
    // Far tighter than the limit between the plain and the full picture, since merging changes
    // only how the same triangles are submitted.
    EXPECT_LT(difference / static_cast<double>(single.rgba.size()), 0.05) << "mean difference per channel";
    expectOwnColors(merged, "merged");

    // Four units up is clear of both blocks and balls, so the pixel there shows sky before the
    // move.
    const Vec3 from = blocks[0]->transform().position(), to = from + Vec3{0, 4, 0};
    const std::uint8_t* sky = PixelAt(merged, to);
    const int skyBlue = sky[2];
    blocks[0]->transform().SetPosition(to);
    // A single frame has to do: the block must leave its chunk at once, without waiting to settle
    // again.
    Frames(1);
    const render::Image moved = window->CaptureFrame();
    EXPECT_NE(PixelAt(moved, to)[2], skyBlue) << "the moved block is not drawn where it went";
    // Compares all three colour bytes as a vector, since what now shows behind the block may match
    // it in one channel.
    EXPECT_NE(std::vector<std::uint8_t>(PixelAt(moved, from), PixelAt(moved, from) + 3),
              std::vector<std::uint8_t>(PixelAt(single, from), PixelAt(single, from) + 3))
        << "the moved block is still drawn where it was";
}

// Faces turned away from the camera are culled, including under a mirroring scale; a solid
// background colour replaces the sky.
TEST_F(WindowTest, CullsBackFacesAndHonoursMirroredScale) {
    Camera& cam = AddCamera({0, 0, -8}, {0, 0, 0});
    // A black background without fog lets a missing face show up as near zero in every channel.
    cam.clearFlags = Camera::ClearFlags::SolidColor;
    cam.backgroundColor = {0, 0, 0, 1};
    e.Service<render::RenderSettings>().fog = false;
    // Shines straight along the view, so a quad turned to the camera is fully lit.
    AddSun(Vec3{0, 0, 1});
    AddShape("facing", Mesh::Quad(), {1, 0, 0}, {-3, 0, 0}, {}, {2, 2, 2});
    // The quad's front looks towards -z; half a turn about y points it away from the camera.
    AddShape("away", Mesh::Quad(), {0, 1, 0}, {0, 0, 0}, {0, 180, 0}, {2, 2, 2});
    // A negative x scale reverses the winding on screen while the face still looks at the camera,
    // so the culling has to take the scale's sign into account.
    AddShape("mirrored", Mesh::Quad(), {0, 0, 1}, {3, 0, 0}, {}, {-2, 2, 2});
    Frames(2);
    render::Image img = window->CaptureFrame();
    const std::uint8_t* facing = PixelAt(img, {-3, 0, 0});
    const std::uint8_t* away = PixelAt(img, {0, 0, 0});
    const std::uint8_t* mirrored = PixelAt(img, {3, 0, 0});
    EXPECT_GT(facing[0], 200);
    EXPECT_LT(away[1], 10) << "a face turned away from the camera was drawn";
    EXPECT_LT(away[0] + away[2], 10);
    EXPECT_GT(mirrored[2], 200) << "a mirrored face towards the camera was culled";
    // +x is to the right on screen.
    EXPECT_LT(Camera::main()->WorldToScreenPoint({-3, 0, 0}).x, Camera::main()->WorldToScreenPoint({3, 0, 0}).x);
}

// A world-space emitter (an explosion's smoke, a jet, a splash) is drawn where the main camera sees
// it and at the size its depth gives: a 1 m puff 8 m away covers what a 1 m quad there covers.
TEST_F(WindowTest, DrawsWorldParticlesThroughTheMainCamera) {
    Camera& cam = AddCamera({0, 0, -8}, {0, 0, 0});
    cam.clearFlags = Camera::ClearFlags::SolidColor;
    cam.backgroundColor = {0, 0, 0, 1};
    e.Service<render::RenderSettings>().fog = false;
    // The returned reference is not needed; the call makes sure that the service exists before the
    // emitter is added.
    e.Service<ui::UiSystem>();
    auto& puff = e.CreateGameObject("Puff");
    puff.transform().SetPosition({2, 0, 0});
    auto& smoke = puff.AddComponent<ui::ParticleEmitter>();
    // Leaves Emit below as the only source of particles.
    smoke.playOnAwake = false;
    smoke.startSpeed = {0, 0};
    smoke.startSize = {1, 1};
    // Two frames last about 0.03 seconds, so with no speed and a life of ten seconds the puffs are
    // still there and have not moved.
    smoke.startLifetime = {10, 10};
    smoke.Emit(4);
    Frames(2);
    render::Image img = window->CaptureFrame();
    EXPECT_GT(Luminance(PixelAt(img, {2, 0, 0})), 100) << "the puff is not drawn where it is";
    // The puff reaches 0.5 either side of x = 2, so 2.8 lies outside it. Drawn at twice its size
    // it would cover this point.
    EXPECT_LT(Luminance(PixelAt(img, {2.8f, 0, 0})), 10) << "the puff is drawn larger than its size";
    EXPECT_LT(Luminance(PixelAt(img, {-2, 0, 0})), 10) << "the puff is drawn elsewhere too";
}

// A textured face shows the texture's pattern in the material's colour; scrolling the offset by a
// whole tile gives the same picture, by half a tile a different one.
TEST_F(WindowTest, TexturesPatternAFaceAndScrollWithTheOffset) {
    Camera& cam = AddCamera({0, 0, -4}, {0, 0, 0});
    cam.clearFlags = Camera::ClearFlags::SolidColor;
    e.Service<render::RenderSettings>().fog = false;
    AddSun(Vec3{0, 0, 1});
    auto& plain = AddShape("plain", Mesh::Quad(), {0.6f, 0.6f, 0.6f}, {-1.1f, 0, 0}, {}, {2, 2, 2});
    auto& belt = AddShape("belt", Mesh::Quad(), {1, 1, 1}, {1.1f, 0, 0}, {}, {2, 2, 2});
    // A reference into the live component, so the changes to the offset below take effect in the
    // next frame.
    render::Material& m = belt.GetComponent<MeshRenderer>()->material;
    m.texture = render::Texture::Named("wood");
    ASSERT_NE(m.texture, nullptr);
    EXPECT_EQ(render::Texture::Named("wood"), m.texture) << "built-in textures are shared";
    // An unknown name gives null, not a substitute texture.
    EXPECT_EQ(render::Texture::Named("marble"), nullptr);

    // Samples 40 points up the face from -0.8 to 0.76 around `from`, which stays within a quad
    // reaching from -1 to 1 and so avoids its edges.
    auto row = [&](const render::Image& img, Vec3 from) {
        std::vector<float> out;
        for (int i = 0; i < 40; ++i) out.push_back(Luminance(PixelAt(img, from + Vec3{0, i * 0.04f - 0.8f, 0})));
        return out;
    };
    auto spread = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()); };
    Frames(2);
    const render::Image first = window->CaptureFrame();
    EXPECT_LT(spread(row(first, {-1.1f, 0, 0})), 8.0f);
    // Together with the untextured quad's limit of 8 this shows that the variation comes from the
    // texture and not from the lighting.
    EXPECT_GT(spread(row(first, {1.1f, 0, 0})), 25.0f) << "the textured face is flat";
    (void)plain;

    m.textureOffset = {0, 1};
    Frames(1);
    const std::vector<float> whole = row(window->CaptureFrame(), {1.1f, 0, 0});
    // Not a whole number of tiles, so the pattern must land on other pixels than before.
    m.textureOffset = {0, 0.37f};
    Frames(1);
    const std::vector<float> half = row(window->CaptureFrame(), {1.1f, 0, 0});
    const std::vector<float> base = row(first, {1.1f, 0, 0});
    float sameDiff = 0, halfDiff = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
        sameDiff += std::abs(whole[i] - base[i]);
        halfDiff += std::abs(half[i] - base[i]);
    }
    // The limits scale with the 40 samples, so they mean an average change below 1 level for a
    // whole tile and above 8 for a part of one.
    EXPECT_LT(sameDiff, 1.0f * static_cast<float>(base.size()));
    EXPECT_GT(halfDiff, 8.0f * static_cast<float>(base.size())) << "the offset does not move the texture";
}

// The plain picture takes the texture coordinates of a flat-faced mesh at its corners and those
// of any other per pixel: the same texture either way.
TEST_F(WindowTest, PlainTexturesAreTheSameTakenAtCornersOrPerPixel) {
    AddCamera({0, 1.5f, -4}, {0, 0, 0});
    AddSun(Vec3{1, -1, 1});
    e.Service<render::RenderSettings>().plain = true;
    const std::shared_ptr<const Mesh> flat = Mesh::Box();
    // The same box with its corners' normals turned a little, so that no face is flat.
    std::vector<Mesh::Vertex> vertices = flat->vertices();
    // Tilts of 0, 0.001 or 0.002 are too small to show in the lighting, yet enough to make
    // flatFaces() false, as the asserts below confirm.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i].normal = (vertices[i].normal + Vec3{0, 0, 1e-3f * static_cast<float>(i % 3)}).Normalized();
    const auto bent = std::make_shared<const Mesh>("bent box", vertices, flat->indices());
    // If both meshes gave the same answer, the two pictures would take the same path and the
    // comparison would prove nothing.
    ASSERT_TRUE(flat->flatFaces());
    ASSERT_FALSE(bent->flatFaces());
    auto* box = AddShape("box", flat, {1, 1, 1}, {0, 0, 0}, {}, {2, 2, 2}).GetComponent<MeshRenderer>();
    box->material.texture = render::Texture::Named("wood");
    render::Image pictures[2];
    for (int i = 0; i < 2; ++i) {
        // Swaps the mesh on the same renderer, so that material, place and light are equal in both
        // pictures.
        box->mesh = i ? bent : flat;
        Frames(2);
        pictures[i] = window->CaptureFrame();
    }
    double difference = 0;
    for (std::size_t i = 0; i < pictures[0].rgba.size(); ++i)
        difference += std::abs(int(pictures[0].rgba[i]) - int(pictures[1].rgba[i]));
    EXPECT_LT(difference / static_cast<double>(pictures[0].rgba.size()), 0.2) << "mean difference per channel";
    // Two pictures that both lost the texture would also match, so this looks for the pattern
    // itself. The box is scaled to 2, which puts its front face at z = -1.
    float lo = 255, hi = 0;  // down the front face: the texture shows
    for (int i = 0; i < 40; ++i) {
        const float l = Luminance(PixelAt(pictures[0], {0, i * 0.04f - 0.8f, -1}));
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    EXPECT_GT(hi - lo, 25.0f);
}

// Whole shapes in flat colour reach the screen as one quad each, their edges from the exact
// distance: the picture is that of the same shapes drawn as ImGui polygons up to the rims of
// anti-aliasing, with the same ink, for each kind of shape, outlines, turns and a mirror.
TEST_F(WindowTest, ShapeQuadsPaintWhatTheirPolygonsPaint) {
    Camera& cam = AddCamera({0, 0, -4}, {0, 0, 0});
    cam.clearFlags = Camera::ClearFlags::SolidColor;
    cam.backgroundColor = {0.2f, 0.5f, 0.3f, 1};
    e.Service<render::RenderSettings>().fog = false;
    auto& ui = e.Service<ui::UiSystem>();
    auto& root = e.CreateGameObject("Canvas");
    auto& canvas = root.AddComponent<ui::Canvas>();
    canvas.scaleMode = ui::Canvas::ScaleMode::ConstantPixelSize;
    // Canvas units are multiplied by this on the way to pixels: the centre (40, 25) falls at
    // (54.8, 34.25).
    canvas.scaleFactor = 1.37f;  // edges between pixels
    using ui::Shape;
    struct Case {
        engine::Vec2 centre, size;
        Shape shape;
        float radius, outline, degrees, mirror;
        Color fill;
    };
    const Case cases[] = {
        {{40, 25}, {60, 30}, Shape::RoundedRectangle, 10, 2, 0, 1, {0.1f, 0.1f, 0.2f, 0.8f}},  // a pill with a rim
        {{105, 25}, {36, 36}, Shape::Ellipse, 0, 3, 0, 1, {0, 0, 0, 0}},                       // a ring
        {{170, 25}, {50, 24}, Shape::Ellipse, 0, 0, 0, 1, {1, 0.6f, 0.1f, 1}},                  // an ellipse
        {{55, 85}, {70, 12}, Shape::RoundedRectangle, 6, 0, 35, 1, {1, 1, 1, 0.9f}},           // a turned bar
        {{150, 85}, {40, 30}, Shape::Rectangle, 0, 1.5f, -20, -1, {0.9f, 0.2f, 0.2f, 0.6f}},  // turned and mirrored
    };
    for (const Case& c : cases) {
        auto& obj = e.CreateGameObject("Shape", &root.transform());
        auto& r = obj.AddComponent<ui::Rect>();
        // Both anchors sit in the same corner, so the position is measured from there and
        // sizeDelta is the whole size, independent of the canvas.
        r.anchorMin = r.anchorMax = {0, 0};
        r.anchoredPosition = c.centre;
        r.sizeDelta = c.size;
        obj.transform().SetLocalEulerAngles({0, 0, c.degrees});
        // A mirror of -1 flips the shape in x, which also reverses the winding of whatever is
        // drawn for it.
        obj.transform().SetLocalScale({c.mirror, 1, 1});
        auto& image = obj.AddComponent<ui::Image>();
        image.shape = c.shape;
        image.cornerRadius = c.radius;
        image.color = c.fill;
        image.outlineWidth = c.outline;
        image.outlineColor = {1, 1, 1, 0.5f};
    }
    Frames(2);
    const render::Image quads = window->CaptureFrame();
    // Quads were on for the first capture; from here the same objects are drawn as polygons, with
    // nothing else in the scene changed.
    ui.quadShapes = false;
    Frames(1);
    const render::Image polygons = window->CaptureFrame();
    ASSERT_EQ(quads.rgba.size(), polygons.rgba.size());
    // Taken from the bottom left corner, which no shape reaches: the lowest, the turned bar, ends
    // near canvas y = 110, or about pixel row 151 of 180.
    const int background[3] = {quads.Pixel(0, kHeight - 1)[0], quads.Pixel(0, kHeight - 1)[1], quads.Pixel(0, kHeight - 1)[2]};
    double inkQuads = 0, inkPolygons = 0, difference = 0;
    int largest = 0;
    for (std::size_t i = 0; i < quads.rgba.size(); ++i) {
        // Every fourth byte is alpha and says nothing about the ink; i % 4 also picks the matching
        // background channel below.
        if (i % 4 == 3) continue;
        const int q = quads.rgba[i], p = polygons.rgba[i], b = background[i % 4];
        // Ink is the distance from the background, summed over the picture, so a shape that came
        // out too thin or too bold shows up even where single pixels differ little.
        inkQuads += std::abs(q - b);
        inkPolygons += std::abs(p - b);
        difference += std::abs(q - p);
        largest = std::max(largest, std::abs(q - p));
    }
    // Three per cent of the largest possible sum, about 1.3 million levels. Without it two empty
    // pictures would pass the comparisons below.
    EXPECT_GT(inkPolygons, 0.03 * 255 * 3 * kWidth * kHeight) << "the shapes were not drawn";
    EXPECT_NEAR(inkQuads, inkPolygons, 0.01 * inkPolygons);
    EXPECT_LT(difference / (3.0 * kWidth * kHeight), 0.5) << "the pictures differ beyond the shapes' rims";
    // Single pixels on a rim may differ strongly, as the two methods weigh partial coverage
    // differently; the mean above keeps such pixels few.
    EXPECT_LE(largest, 96);
    for (const Case& c : cases) {
        // Scaled from canvas units to pixels and cut to whole ones: (150, 85) becomes (205, 116).
        // At the ring's centre, where the fill is transparent, both pictures show the background.
        const std::uint8_t* q = quads.Pixel(static_cast<int>(c.centre.x * 1.37f), static_cast<int>(c.centre.y * 1.37f));
        const std::uint8_t* p = polygons.Pixel(static_cast<int>(c.centre.x * 1.37f), static_cast<int>(c.centre.y * 1.37f));
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(q[ch], p[ch], 1) << "inside the shape at " << c.centre.x << ", " << c.centre.y;
    }
}

TEST_F(WindowTest, GuiLayersDrawInOrderBeforeComponentsOnGui) {
    std::vector<std::string> journal;
    // Created before the lower one, so drawing in order of creation would give the wrong result.
    auto& high = e.Service<PaintLayer<10>>();
    auto& low = e.Service<PaintLayer<-5>>();
    // Has to happen before the first frame, in which both layers write to the journal.
    high.journal = low.journal = &journal;
    high.color = IM_COL32(0, 0, 255, 255);
    low.color = IM_COL32(255, 0, 0, 255);
    auto& obj = e.CreateGameObject("probe");
    obj.AddComponent<GuiProbe>().journal = &journal;
    Frames(2);
    ASSERT_GE(journal.size(), 3u);
    // Looks at the last three entries only, since more than one frame has been drawn and each adds
    // its own.
    EXPECT_EQ(std::vector<std::string>(journal.end() - 3, journal.end()),
              (std::vector<std::string>{"layer-5", "layer10", "OnGUI"}));
    render::Image img = window->CaptureFrame();
    // Inside the rectangle that both layers fill, from 10 to 60, and away from the probe's window
    // at (200, 100).
    const std::uint8_t* p = img.Pixel(30, 30);
    EXPECT_EQ(p[2], 255) << "the higher GuiOrder must be drawn on top";
    EXPECT_EQ(p[0], 0);
    // The ImGui frame is in drawable pixels.
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, static_cast<float>(kWidth));
}

TEST_F(WindowTest, FeedsSdlEventsIntoTheEngine) {
    AppEvents& app = e.CreateGameObject("app").AddComponent<AppEvents>();
    e.input().SetMultiTouchEnabled(true);
    Frames(1);  // Start runs; drop whatever the window system sent at creation
    app.seen.clear();
    // Events carry the id of the window they belong to. The window's GL context is current on this
    // thread, so SDL can name the window.
    const Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // SDL copies the event into its queue, which is why the structs below can be altered and
    // pushed again. The ASSERT leaves only the lambda, not the test.
    auto push = [](SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); };

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    key.key.keysym.sym = SDLK_w;
    push(key);
    key.key.keysym.sym = SDLK_UP;
    push(key);
    key.key.keysym.sym = SDLK_UP;
    key.key.repeat = 1;  // repeats are not new presses
    push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    // The é takes two bytes in UTF-8, so the text is three bytes long and has to come through
    // whole.
    SDL_strlcpy(text.text.text, "hé", sizeof text.text.text);
    push(text);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = 100;
    motion.motion.y = 50;
    push(motion);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = id;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 100;
    button.button.y = 50;
    push(button);
    SDL_Event synthetic = motion;  // made by SDL from a touch: ignored by the game
    synthetic.motion.which = SDL_TOUCH_MOUSEID;
    // If this event were handled, the mouse would end at x = 5 and the check for 100 below would
    // fail.
    synthetic.motion.x = 5;
    push(synthetic);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.touchId = 7;
    // SDL's finger ids can be any number; the game is expected to see small ones counted from 0,
    // so 1001 and 1002 become 0 and 1.
    finger.tfinger.fingerId = 1001;
    // Finger positions are fractions of the window: 0.25 and 0.5 become pixel (80, 90) in a
    // picture of 320 by 180.
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.5f;
    push(finger);
    finger.tfinger.fingerId = 1002;
    finger.tfinger.x = 0.75f;
    push(finger);

    // Written out instead of calling Frames, so that the input can be examined after the events
    // are in and before the tick runs.
    e.input().BeginFrame();
    window->PumpEvents();
    const input::Input& in = e.input();
    EXPECT_TRUE(in.GetKeyDown(input::Key::W));
    // The key still reads as held after its repeat event.
    EXPECT_TRUE(in.GetKey(input::Key::UpArrow));
    EXPECT_EQ(in.text(), "hé");
    EXPECT_EQ(in.mousePosition(), (engine::Vec2{100, 50}));
    EXPECT_TRUE(in.GetMouseButtonDown(1));
    ASSERT_EQ(in.touchCount(), 2) << "the mouse must not make touches";
    EXPECT_EQ(in.touches()[0].fingerId, 0);
    EXPECT_EQ(in.touches()[1].fingerId, 1);
    EXPECT_EQ(in.touches()[0].position, (engine::Vec2{0.25f * kWidth, 0.5f * kHeight}));
    EXPECT_EQ(in.touches()[1].position, (engine::Vec2{0.75f * kWidth, 0.5f * kHeight}));
    e.Tick(1.0f / 60);

    // Lifting the first finger frees id 0 for the next one.
    finger.type = SDL_FINGERUP;
    finger.tfinger.fingerId = 1001;
    push(finger);
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 1003;
    push(finger);
    SDL_Event win{};
    win.type = SDL_WINDOWEVENT;
    win.window.windowID = id;
    win.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(win);
    win.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(win);
    win.window.event = SDL_WINDOWEVENT_RESTORED;
    push(win);
    e.input().BeginFrame();
    window->PumpEvents();
    // No key-up was ever sent for this key, so the release can come only from the loss of focus.
    EXPECT_FALSE(in.GetKey(input::Key::UpArrow)) << "keys are released when focus goes";
    // Focus, minimise and restore are reported in the order they were pushed, and already during
    // the pump, before the tick.
    EXPECT_EQ(app.seen, (std::vector<std::string>{"blur", "pause", "resume"}));
    e.Tick(1.0f / 60);
    // Losing focus or being minimised must not count as a wish to quit.
    EXPECT_FALSE(e.quitRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    Frames(1);
    EXPECT_TRUE(e.quitRequested());
    // The component hears of the quit within the same frame that received the event.
    EXPECT_EQ(app.seen.back(), "quit");
}

TEST(SdlKeys, MapLayoutKeysAndButtonsToGameNames) {
    // Return and the keypad's Enter share one game key, while keys without a game name, such as
    // Caps Lock and F13, must give Unknown and not a neighbour.
    const std::pair<SDL_Keycode, input::Key> keys[] = {
        {SDLK_a, input::Key::A},          {SDLK_z, input::Key::Z},           {SDLK_0, input::Key::Alpha0},
        {SDLK_9, input::Key::Alpha9},     {SDLK_F1, input::Key::F1},         {SDLK_F12, input::Key::F12},
        {SDLK_LEFT, input::Key::LeftArrow}, {SDLK_RETURN, input::Key::Return}, {SDLK_KP_ENTER, input::Key::Return},
        {SDLK_ESCAPE, input::Key::Escape}, {SDLK_SPACE, input::Key::Space},  {SDLK_RCTRL, input::Key::RightControl},
        {SDLK_LALT, input::Key::LeftAlt}, {SDLK_CAPSLOCK, input::Key::Unknown}, {SDLK_F13, input::Key::Unknown},
    };
    for (auto [sdl, key] : keys) {
        SCOPED_TRACE(SDL_GetKeyName(sdl));
        EXPECT_EQ(render::KeyFromSdl(sdl), key);
    }
    EXPECT_EQ(render::MouseButtonFromSdl(SDL_BUTTON_LEFT), 0);
    // SDL numbers the buttons left, middle, right from 1, but the game puts right before middle,
    // so subtracting 1 would swap the two.
    EXPECT_EQ(render::MouseButtonFromSdl(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(render::MouseButtonFromSdl(SDL_BUTTON_MIDDLE), 2);
    // Buttons beyond the first three have no game number, and -1 says so.
    EXPECT_EQ(render::MouseButtonFromSdl(SDL_BUTTON_X1), -1);
}
