#pragma once
// The two scenes of the game, built in code: the menu scene (index 0, the garage, MenuScene.cpp)
// and the game scene (index 1) with the game manager and every screen it drives.
//
//   scenes::RegisterScenes(engine);   // content loaders, scene 0 and scene 1
//   engine.LoadScene(scenes::kMenuScene);
//
// Both scenes also make the objects that live across scene loads (advert manager, fuel panel,
// reminders) unless they already exist, their music object (a copy goes at once, the first one
// plays on), and the message-sign renderer.

#include <optional>

#include "flow/GameName.h"
#include "platform/engine/Engine.h"

namespace flow {
class MenuManager;
}

namespace scenes {

inline constexpr int kMenuScene = 0;
inline constexpr int kGameScene = 1;

// The edition the scenes are built for (the build's default unless chosen, e.g. by a command line).
void SetEdition(flow::GameName edition);
flow::GameName Edition();

// InstallContent, then scene 0 and scene 1 on `engine`.
void RegisterScenes(engine::Engine& engine);

engine::SceneDefinition MenuSceneDefinition();
engine::SceneDefinition GameSceneDefinition();

// The vehicle templates of the garage, in garage order, for an edition's family (motorbikes for
// even editions, quad bikes for odd ones).
const char* const* GarageVehicleNames(flow::GameName edition, int& count);

// A vehicle built for display only (its looks and its BikeStats, nothing that rides or collides);
// nothing and `error` when its file is missing or broken.
std::optional<engine::Template> LoadDisplayVehicle(const std::string& name, std::string& error);

// The level-list button template (LevelButtonScript, number, best-time caption, unlock button).
engine::Template LevelButtonTemplate();

// Pieces both scenes use.
void EnsurePersistentObjects(engine::Engine& engine);
engine::GameObject& BuildMainCamera(engine::Engine& engine);

}  // namespace scenes
