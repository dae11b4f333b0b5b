#pragma once
// A pressable control. It needs a raycast target on its object or below it (usually an Image) so
// pointers can hit it.
//
// Events, per pointer (two fingers on two buttons are independent; mouse and every finger count
// as separate pointers):
//   onPointerDown   a pointer went down on it while it is interactable
//   onPointerUp     that pointer went up, wherever it is by then, or was cancelled (focus lost),
//                   or the button was disabled or deactivated while held: every down is matched
//                   by exactly one up, so "start on press, stop on release" controls never stick
//   onClick         the pointer that pressed it went up over the button (or a child of it) while
//                   it is interactable, and no drag of a scroll view took the press over
//   onPointerEnter / onPointerExit   a pointer started or stopped hovering it (touches hover
//                   only while down); sent whether or not it is interactable
// The colour tint follows the state: disabled, pressed (held and hovered), highlighted
// (hovered), normal; it becomes the target graphic's tint over fadeDuration real seconds.

#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class UiSystem;

class Button : public engine::Component,
               public IPointerEnterHandler,
               public IPointerExitHandler,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
    enum class Transition { None, ColorTint };
    enum class State { Normal, Highlighted, Pressed, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    // The graphic tinted; the Graphic on the button's own object when left empty at Awake.
    engine::Handle<Graphic> targetGraphic;
    engine::Color normalColor{1, 1, 1, 1};
    engine::Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    engine::Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    engine::Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    // Keyboard or pad focus (set by ButtonNavigation): shown as highlighted while no pointer is on it.
    bool focused = false;
    float fadeDuration = 0.1f;

    Event<> onClick;
    Event<const PointerEventData&> onPointerDown;
    Event<const PointerEventData&> onPointerUp;
    Event<const PointerEventData&> onPointerEnter;
    Event<const PointerEventData&> onPointerExit;

    // interactable, enabled, active, and every enclosing CanvasGroup interactable.
    bool IsInteractable() const;
    // Held by at least one pointer.
    bool isPressed() const { return !m_held.empty(); }
    bool isHovered() const { return !m_hovering.empty(); }
    State currentState() const;
    // Clicks it as a pointer would, for the keyboard and pads; nothing when it is not interactable.
    // True when it clicked.
    bool Click();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;

private:
    void ApplyTint(bool instant);
    bool Holds(int pointerId) const;

    std::vector<PointerEventData> m_held;  // the down event of each pointer holding it
    std::vector<int> m_hovering;
    // The pointer whose press last ended in an up here: the dispatcher sends its click right after.
    std::optional<int> m_released;
    UiSystem* m_ui = nullptr;  // services outlive every component
    State m_shownState = State::Normal;
    bool m_tintShown = false;
};

}  // namespace ui
