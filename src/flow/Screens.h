#pragma once
// Small helpers for the game scene's screen references: every reference is optional, and a
// missing one is skipped.

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Text.h"

namespace flow::screens {

inline void Show(const engine::Handle<engine::GameObject>& object) {
    if (object) object->SetActive(true);
}
inline void Hide(const engine::Handle<engine::GameObject>& object) {
    if (object) object->SetActive(false);
}
inline void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
// Shown: the object exists and is switched on (its own flag, as the screens set it).
inline bool IsShown(const engine::Handle<engine::GameObject>& object) { return object && object->activeSelf(); }

inline void SetText(const engine::Handle<ui::Text>& label, std::string text) {
    if (label) label->text = std::move(text);
}

// Destroys every object tagged "Player" whose parent is not itself tagged "Player", so each vehicle
// goes as one tree however its parts are tagged.
inline void DestroyPlayers(engine::Engine& engine) {
    for (engine::GameObject* o : engine.FindGameObjectsWithTag("Player")) {
        engine::Transform* parent = o->transform().parent();
        if (parent && parent->gameObject().CompareTag("Player")) continue;
        engine.Destroy(o);
    }
}

// The first object named `name` in the tree under `root` (depth first, root included).
inline engine::GameObject* FindInTree(engine::GameObject& root, const std::string& name) {
    if (root.name() == name) return &root;
    for (engine::Transform* child : root.transform().children())
        if (engine::GameObject* found = FindInTree(child->gameObject(), name)) return found;
    return nullptr;
}

}  // namespace flow::screens
