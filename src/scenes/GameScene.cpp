// The game scene (index 1): the game manager with the edition's tables and vehicles, the main
// camera, the persistent objects and every screen (GameScreens.cpp); and the registration of both
// scenes (the menu scene is MenuScene.cpp).

#include "content/Content.h"
#include "flow/Editions.h"
#include "flow/LevelButtonScript.h"
#include "flow/MenuManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/Canvas.h"
#include "ride/CameraShake.h"
#include "scenes/SceneDetail.h"
#include "scenes/Scenes.h"
#include "scenes/UiKit.h"

namespace scenes {

using engine::GameObject;
using engine::Handle;
using flow::MenuManager;
using namespace uikit;
using ui::TextAnchor;

namespace {

// BuildManager reads this when the scene's steps run, so SetEdition has to come before them: a
// later call changes what Edition() returns but not the name, the bikes or the prefabs the manager
// already holds.
flow::GameName g_edition = flow::kDefaultGameName;

// The order is the garage's: a bike's position is the number stored for it in biketoUSE, and entry
// 0 also serves as the family's default vehicle. GarageVehicleNames reports four names for either
// table, so both have to keep that length.
constexpr const char* kMotorbikes[] = {"Moto_Scout", "Moto_Racer", "Moto_Trial", "Moto_Beast"};
constexpr const char* kQuadBikes[] = {"Quad_Rover", "Quad_Dune", "Quad_Crawler", "Quad_Titan"};

engine::Template VehicleTemplate(engine::Engine& e, const char* name) {
    // A missing or broken file is logged by the resources; the empty template then places nothing.
    if (const engine::Template* t = e.resources().Load(name)) return *t;
    return {};
}

GameObject& BuildLevelButton(engine::Engine& e) {
    GameObject& root = e.CreateGameObject("LevelButton");
    root.SetTag("LevelNum");
    auto& rect = root.AddComponent<ui::Rect>();
    rect.sizeDelta = {210, 312};
    Panel(root, palette::kCard, 24, 2, Color{1, 1, 1, 0.10f});
    auto& script = root.AddComponent<flow::LevelButtonScript>();
    // The press and unlock actions hold a handle and test it at each press, so one that comes
    // after the script is gone does nothing instead of calling through a dangling reference.
    const Handle<flow::LevelButtonScript> s(&script);
    ui::Button& press = root.AddComponent<ui::Button>();
    // Panel above has put the image on the root; asked for any earlier, it would not be there to
    // find.
    press.targetGraphic = root.GetComponent<ui::Image>();
    press.onClick.AddListener([s] {
        if (s) s->LoadLevel();
    });

    Label(Node(root, "Header", {0.5f, 0}, {0, 18}, {190, 30}), "LEVEL", 20, TextAnchor::MiddleCenter, palette::kTextDim,
          true);
    script._Text = &Label(Node(root, "Number", {0.5f, 0}, {0, 50}, {190, 120}), "", 96, TextAnchor::MiddleCenter,
                          palette::kMuted, true);
    ui::Text& score = Label(Node(root, "Score", {0.5f, 0}, {0, 182}, {196, 40}), "Best", 20, TextAnchor::MiddleCenter,
                            palette::kText, true);
    score.wrap = false;
    script.scoreText = &score;
    GameObject& unlock = Node(root, "Unlock", {0.5f, 1}, {0, -18}, {180, 56});
    VideoButton(unlock, "UNLOCK", ButtonLook{palette::kVideo, palette::kText, 21, 14}, [s] {
        if (s) s->UnlockLevel();
    });
    unlock.SetActive(false);
    script.rewardButton = &unlock;
    return root;
}

// Fills one manager from the top down. The camera is built first because its shake component is
// taken from it below, and the screens come last, writing their own objects into the same
// manager's fields.
void BuildManager(engine::Engine& e) {
    GameObject& cameraObject = BuildMainCamera(e);

    GameObject& obj = e.CreateGameObject("GameManager");
    auto& m = obj.AddComponent<MenuManager>();
    obj.AddComponent<flow::PlayButton>();
    m._GameName = g_edition;

    std::string error;
    // A failed load does not stop the scene: the reason is logged and the rest of the manager is
    // still filled in.
    if (auto tables = flow::LoadEditions(flow::DefaultEditionsFile(), error))
        tables->ApplyTo(m);
    else
        engine::Log::Error(error + "; the manager reads the edition tables itself at start-up");

    // Vehicles: the family's default and the garage's bikes in garage order.
    m._MotoPrefab = VehicleTemplate(e, kMotorbikes[0]);
    m._RavikPrefab = VehicleTemplate(e, kQuadBikes[0]);
    m._MotoGhostPrefab = m._MotoPrefab;
    m._RavikGhostPrefab = m._RavikPrefab;
    int count = 0;
    const char* const* garage = GarageVehicleNames(g_edition, count);
    for (int i = 0; i < count; ++i) {
        // bikes and biketoUSE grow together, so entry i of both belongs to the same vehicle; with
        // four names biketoUSE ends as 0, 1, 2, 3. A name that fails to load still adds an empty
        // template, which keeps the later numbers in step.
        m.bikes.push_back(VehicleTemplate(e, garage[i]));
        m.biketoUSE.push_back(i);
    }
    m._MotorCyclePrefab = flow::IsQuadBikeEdition(g_edition) ? m._RavikPrefab : m._MotoPrefab;
    m._LevelButtonPrefab = LevelButtonTemplate();

    m._CameraShake = cameraObject.GetComponent<ride::CameraShake>();
    auto& sfx = obj.AddComponent<audio::AudioSource>();
    sfx.playOnAwake = false;
    m._SFXSource = &sfx;
    m._CrashedClip = audio::AudioClip::LoadNamed("crash");
    m._WinClip = audio::AudioClip::LoadNamed("win");
    m._ButtonClip = audio::AudioClip::LoadNamed("button");
    m._BoostClip = audio::AudioClip::LoadNamed("boost");
    m._CountDownClip = audio::AudioClip::LoadNamed("countdown");
    if (GameObject* music = e.Find("Music")) m._MusicAudioSource = music->GetComponent<audio::AudioSource>();

    detail::BuildGameScreens(e, m);
}

}  // namespace

void SetEdition(flow::GameName edition) { g_edition = edition; }
flow::GameName Edition() { return g_edition; }

// The table is static, so the pointer stays valid and is not the caller's to free; valid indices
// run from 0 to count - 1.
const char* const* GarageVehicleNames(flow::GameName edition, int& count) {
    count = 4;
    return flow::IsQuadBikeEdition(edition) ? kQuadBikes : kMotorbikes;
}

engine::Template LevelButtonTemplate() { return engine::Template("LevelButton", BuildLevelButton); }

engine::SceneDefinition GameSceneDefinition() {
    engine::SceneDefinition def;
    def.name = "game";
    def.steps.push_back([](engine::Engine& e) { EnsurePersistentObjects(e); });
    def.steps.push_back([](engine::Engine& e) { BuildManager(e); });
    return def;
}

void RegisterScenes(engine::Engine& e) {
    content::InstallContent(e);
    e.RegisterScene(kMenuScene, MenuSceneDefinition());
    e.RegisterScene(kGameScene, GameSceneDefinition());
}

}  // namespace scenes
