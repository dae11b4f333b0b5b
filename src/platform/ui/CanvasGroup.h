#pragma once
// An opacity group: its alpha multiplies the opacity of everything below it (groups nest by
// multiplying), and it can make its sub-tree non-interactable or transparent to pointers.
//
// interactable = false disables the buttons below (they still block pointers); blocksRaycasts =
// false lets pointers pass through every graphic below, whatever their alpha. ignoreParentGroups
// starts a fresh group: the groups above it no longer count. A disabled CanvasGroup counts for
// nothing.

#include "platform/engine/Component.h"

namespace ui {

class CanvasGroup : public engine::Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Fades alpha to `target` over `duration` seconds of game time (real time with
    // ignoreTimeScale). A duration of 0 or less, or an inactive object, sets it at once. A new fade
    // replaces a running one; deactivating the object stops it where it is.
    void FadeAlpha(float target, float duration, bool ignoreTimeScale = false);
    void StopFade();
    bool fading() const { return m_fading; }

    bool WantsFrameCallbacks() const override { return false; }
    void OnDisable() override { StopFade(); }

private:
    engine::Coroutine m_fade;
    bool m_fading = false;
};

}  // namespace ui
