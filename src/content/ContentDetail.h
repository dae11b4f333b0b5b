#pragma once
// Internal pieces of the content registry (Content.cpp): the object members and the platform
// components, each registered by its own file, and the small JSON checks they share.

#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/engine/ObjectData.h"

namespace physics {
class Rigidbody;
}

namespace content::detail {

// "shape", "body", "trigger", "color", "material", "animations", "note".
void RegisterMembers(engine::ComponentRegistry& registry);
// Rigidbody, colliders, joints, MeshRenderer, Light, AudioSource, ParticleEmitter, SplinePath,
// MessageSign, SkySettings.
void RegisterPlatformComponents(engine::ComponentRegistry& registry);
// ConfigurableJoint, CharacterJoint, ParticleEmitter.
void RegisterJointsAndEffects(engine::ComponentRegistry& registry);
// The track objects (track/Hazards.h, track/Effects.h) and the position tween.
void RegisterTrackComponents(engine::ComponentRegistry& registry);
// The rules a level keeps for its track objects; an error naming the object and the member, or empty.
std::string CheckTrackObjects(const engine::Json& root);
// data/effects/<name>.json: the effect templates track objects spawn.
std::filesystem::path EffectTemplateFile(const std::string& name);
// "children[3] (\"Fan\")": an object of a tree by its member path and name, for errors.
std::string Where(const std::string& path, const engine::Json& obj);

// Rigidbody fields, shared by the "body" member and the Rigidbody component: the reader and the
// load-time check of the same members.
void ReadRigidbody(physics::Rigidbody& body, const engine::Fields& f);
std::string CheckRigidbodyJson(const engine::Json& b);

// Load-time checks: each returns an error text naming the member below the checked value
// ("size: expected [x, y, z]"), or empty.
std::string ExpectNumber(const engine::Json& j, const std::string& key, bool required = false);
std::string ExpectPositive(const engine::Json& j, const std::string& key, bool required = false);
std::string ExpectBool(const engine::Json& j, const std::string& key);
std::string ExpectText(const engine::Json& j, const std::string& key, bool required = false);
std::string ExpectVec(const engine::Json& j, const std::string& key, int n, bool required = false);
std::string ExpectColor(const engine::Json& j, const std::string& key);
std::string ExpectOneOf(const engine::Json& j, const std::string& key, std::initializer_list<const char*> allowed,
                        bool required = false);

// Reads [x, y, z] (or [x, y]) into floats; false when it is not one.
bool ReadFloats(const engine::Json& j, int n, float* out);
// "x" / "y" / "z" (or 0 / 1 / 2) to an axis index; `fallback` when absent.
int AxisIndex(const engine::Json& j, const std::string& key, int fallback);

}  // namespace content::detail
