// The garage's stage in the menu scene: a lit turntable on which the bike on show turns slowly,
// and the camera that frames it beside the garage screen. The bikes are built for display only
// from their vehicle files: the same shapes and colours the ride uses, without bodies, colliders,
// joints or behaviour, so nothing here moves by physics or acts as the ride's vehicle.

#include "platform/engine/Files.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "content/Content.h"
#include "scenes/SceneDetail.h"

namespace scenes {

using engine::GameObject;
using engine::Json;
using engine::Vec3;

namespace {

// Keeps what a vehicle looks like: shapes (as renderers only), colours, materials and the bike's
// garage figures. Everything that would make it ride or collide is left out.
void KeepLooks(Json& obj) {
    if (!obj.is_object()) return;
    for (const char* member : {"body", "trigger", "animations"}) obj.erase(member);
    obj["tag"] = "Untagged";
    obj.erase("layer");
    if (auto shape = obj.find("shape"); shape != obj.end() && shape->is_object()) (*shape)["collider"] = false;
    if (auto components = obj.find("components"); components != obj.end() && components->is_array()) {
        Json kept = Json::array();
        for (Json& c : *components)
            if (c.is_object() && c.value("type", "") == "BikeStats") kept.push_back(std::move(c));
        *components = std::move(kept);
    }
    if (auto children = obj.find("children"); children != obj.end() && children->is_array())
        for (Json& child : *children) KeepLooks(child);
}

}  // namespace

std::optional<engine::Template> LoadDisplayVehicle(const std::string& name, std::string& error) {
    const std::filesystem::path file = content::VehicleFile(name);
    std::string readError;
    std::optional<std::string> text = engine::ReadTextFile(file, readError);
    if (!text) {
        error = "vehicles/" + name + ".json: cannot be read (no vehicle '" + name + "')";
        return std::nullopt;
    }
    Json tree = Json::parse(*text, nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) {
        error = "vehicles/" + name + ".json: not a JSON object";
        return std::nullopt;
    }
    KeepLooks(tree);
    return engine::ParseObjectTree(name + " (garage)", "vehicles/" + name + ".json", tree.dump(), content::Registry(), error);
}

namespace detail {

GameObject& BuildGarageStage(engine::Engine& e) {
    GameObject& cam = e.CreateGameObject("Main Camera");
    cam.SetTag("MainCamera");
    // Aimed to the right of the stand, so the bike stands in the free space left of the screen's
    // side panel.
    cam.transform().SetPosition({1.0f, 1.55f, -5.6f});
    cam.transform().LookAt({1.0f, 0.72f, 0});
    auto& camera = cam.AddComponent<render::Camera>();
    camera.fieldOfView = 42;
    camera.nearClipPlane = 0.1f;
    camera.farClipPlane = 80;
    camera.clearFlags = render::Camera::ClearFlags::SolidColor;
    camera.backgroundColor = {0.08f, 0.10f, 0.15f, 1};

    // Lights: a warm key light from the front left, a cool rim light from behind, a lamp above.
    auto light = [&](const char* name, Vec3 euler, engine::Color color, float intensity) {
        GameObject& l = e.CreateGameObject(name);
        l.transform().SetEulerAngles(euler);
        auto& c = l.AddComponent<render::Light>();
        c.color = color;
        c.intensity = intensity;
    };
    light("KeyLight", {38, 35, 0}, {1.0f, 0.94f, 0.84f, 1}, 1.15f);
    light("RimLight", {25, 200, 0}, {0.55f, 0.70f, 1.0f, 1}, 0.7f);
    GameObject& lamp = e.CreateGameObject("StandLamp");
    lamp.transform().SetPosition({0, 3.2f, -0.6f});
    auto& point = lamp.AddComponent<render::Light>();
    point.type = render::Light::Type::Point;
    point.color = {1.0f, 0.85f, 0.6f, 1};
    point.intensity = 1.4f;
    point.range = 7;

    auto solid = [&](const char* name, std::shared_ptr<const render::Mesh> mesh, Vec3 at, Vec3 size,
                     engine::Color color, float specular) -> GameObject& {
        GameObject& o = e.CreateGameObject(name);
        o.transform().SetPosition(at);
        auto& r = o.AddComponent<render::MeshRenderer>(std::move(mesh), color);
        r.size = size;
        r.material.specular = specular;
        return o;
    };
    solid("Floor", render::Mesh::Box(), {0, -0.32f, 4}, {40, 0.2f, 30}, {0.13f, 0.14f, 0.17f, 1}, 0.05f);
    solid("BackWall", render::Mesh::Box(), {0, 5, 9}, {40, 12, 0.2f}, {0.10f, 0.12f, 0.17f, 1}, 0.02f);
    solid("StandBase", render::Mesh::Cylinder(), {0, -0.16f, 0}, {3.4f, 0.14f, 3.4f}, {0.22f, 0.23f, 0.26f, 1}, 0.6f);
    GameObject& ring = solid("StandRing", render::Mesh::Cylinder(), {0, -0.08f, 0}, {3.0f, 0.05f, 3.0f},
                             {1.0f, 0.55f, 0.12f, 1}, 0.3f);
    ring.GetComponent<render::MeshRenderer>()->material.emission = {0.45f, 0.22f, 0.04f, 1};

    GameObject& turntable = solid("Turntable", render::Mesh::Cylinder(), {0, -0.03f, 0}, {2.8f, 0.06f, 2.8f},
                                  {0.32f, 0.33f, 0.37f, 1}, 0.8f);
    turntable.AddComponent<Turntable>();
    return turntable;
}

}  // namespace detail
}  // namespace scenes
