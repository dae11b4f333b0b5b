#pragma once
// The game's content: the component registry that level, vehicle and screen-template files are
// read with, and the resource loaders that find those files in the data folder.
//
// Level and vehicle files are object trees (platform/engine/ObjectData.h) with this vocabulary on
// top of name, tag, layer, position, rotation, scale, components and children:
//
//   "shape": {"type": "box", "size": [x, y, z]}                     a renderer and a collider of
//            {"type": "ramp", "size": [length, height, depth]}      the same form; a ramp is a wedge
//            {"type": "cylinder", "radius": r, "length": l, "axis": "z"}   rising towards +x
//            {"type": "sphere", "radius": r}
//            {"type": "capsule", "radius": r, "height": h, "axis": "y"}
//            {"type": "ground", "points": [[x, y], ...], "floor": y, "depth": d}
//                 a surface polyline (ordered along x) closed down to the floor and extruded along
//                 z over the depth, centred on z = 0; its collider is the riding surface (reaching
//                 3 m beyond the depth on both sides)
//            common members: "center": [x, y, z], "visible": false (no renderer),
//            "collider": false (no collider)
//   "body": "static" | "kinematic" | "dynamic", or {"kind": ..., Rigidbody fields}; static (the
//           default) adds no Rigidbody
//   "trigger": true                  the shape's collider reports triggers instead of colliding
//   "color": [r, g, b(, a)]          the shape's renderer colour
//   "material": {"color", "specular", "shininess", "emission", "unlit", "friction", "bounciness",
//                "texture": "dirt" | "grass" | "concrete" | "wood" | "belt" | "metal", "textureScale": m}
//   "animations": {"clip": "Move", "playAutomatically": true, "clips": [{"name": "Move",
//           "length": 4, "wrap": "once" | "clamp" | "loop" | "pingpong",
//           "interpolation": "linear" | "smooth",
//           "keys": [{"time": 0, "position": [x, y, z], "rotation": [ex, ey, ez]}, ...]}]}
//           named clips of keyframed local poses (track::Animation), for moving platforms
//   "note": "..."                    a remark for level designers (marked places for track objects)
//
// Components: the platform's (Rigidbody, the colliders, ConfigurableJoint, CharacterJoint,
// MeshRenderer, Light, AudioSource, ParticleEmitter, SplinePath, MessageSign) and the content's
// (SkySettings, Animation) with their public fields, plus the game's own from its subsystems.
// Layers by name: "Default" 0, "Motorcycle" 8, "Ragdoll" 9 (and the other named physics layers).
//
// Every level file must hold an object named "StartPosition", an object tagged "Finish" with a
// FinishTrigger, and an object named "CameraSpline" with a SplinePath; a vehicle file's root must
// carry a Motorcycle_Controller and the tag "Player". Files that break a rule are refused with an
// error naming the file and the member; the engine then logs it and places nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/ObjectData.h"

namespace content {

// The registry of the game (built on first use, lives for the whole process, since templates
// refer to it).
const engine::ComponentRegistry& Registry();

// Registers the resource loaders on `engine`: "Level" + n from data/levels/LevelN.json (and
// "LevelShowcase"), every vehicle of data/vehicles by its file name ("Moto_Scout" from
// data/vehicles/Moto_Scout.json) and every effect of data/effects the same way ("Explosion").
void InstallContent(engine::Engine& engine);

// The showcase level (every track object side by side) goes by this number: "LevelShowcase" from
// data/levels/LevelShowcase.json.
inline constexpr int kShowcaseLevel = -1;  // 0 is the user levels' slot
// "Level" + number, or "LevelShowcase".
std::string LevelName(int number);
std::filesystem::path LevelFile(int number);
std::filesystem::path VehicleFile(const std::string& name);
// The vehicle files present, by name, sorted.
std::vector<std::string> VehicleNames();
// The effect files present (data/effects), by name, sorted.
std::vector<std::string> EffectNames();
std::optional<engine::Template> LoadEffectTemplate(const std::string& name, std::string& error);

// Reads and checks a level or vehicle file; nothing and `error` (naming the file and the member)
// when it is missing or broken.
std::optional<engine::Template> LoadLevelTemplate(int number, std::string& error);
std::optional<engine::Template> LoadVehicleTemplate(const std::string& name, std::string& error);
// The same from text; `file` names it in errors.
std::optional<engine::Template> ParseLevel(const std::string& name, const std::string& file, const std::string& text,
                                           std::string& error);
std::optional<engine::Template> ParseVehicle(const std::string& name, const std::string& file,
                                             const std::string& text, std::string& error);

// Layer number of a layer name, or -1.
int LayerFromName(const std::string& name);

}  // namespace content
