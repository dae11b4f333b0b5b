/*
 * Turns pointer callbacks into held and hover lists, button events and a tint. A down adds the
 * pointer to the held list, the up removes it and remembers it as released, and a click counts
 * only for that released pointer, so the calls have to come in that order. Whether the button is
 * interactable is worked out on each query, and Update compares the resulting state with the one
 * last shown, so changes made elsewhere reach the tint too.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiSystem.h"

namespace ui {

bool Button::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // Looks the service up when asked before Awake has stored it.
    UiSystem* ui = m_ui ? m_ui : &engine().Service<UiSystem>();
    return ui->GroupsAllowInteraction(gameObject());
}

Button::State Button::currentState() const {
    if (!IsInteractable()) return State::Disabled;
    // The same pointer must hold and hover: if one finger is held but has slid off while another
    // hovers, the result is Highlighted.
    for (const PointerEventData& held : m_held)
        if (std::find(m_hovering.begin(), m_hovering.end(), held.pointerId) != m_hovering.end()) return State::Pressed;
    return m_hovering.empty() && !focused ? State::Normal : State::Highlighted;
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::Awake() {
    m_ui = &engine().Service<UiSystem>();
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Button::OnEnable() { ApplyTint(true); }

void Button::OnDisable() {
    // Whoever bound a start to the down hears the matching stop.
    std::vector<PointerEventData> held;
    // Emptied before the listeners run, so they see the button as released, and a later up for
    // these pointers is ignored instead of being sent twice.
    held.swap(m_held);
    m_hovering.clear();
    m_released.reset();
    for (const PointerEventData& e : held) onPointerUp.Invoke(e);
    m_tintShown = false;
}

void Button::Update() {
    if (transition == Transition::ColorTint && (!m_tintShown || currentState() != m_shownState)) ApplyTint(false);
}

bool Button::Holds(int pointerId) const {
    return std::any_of(m_held.begin(), m_held.end(), [&](const PointerEventData& e) { return e.pointerId == pointerId; });
}

void Button::OnPointerEnter(const PointerEventData& e) {
    if (std::find(m_hovering.begin(), m_hovering.end(), e.pointerId) == m_hovering.end()) m_hovering.push_back(e.pointerId);
    onPointerEnter.Invoke(e);
    ApplyTint(false);
}

void Button::OnPointerExit(const PointerEventData& e) {
    std::erase(m_hovering, e.pointerId);
    onPointerExit.Invoke(e);
    ApplyTint(false);
}

void Button::OnPointerDown(const PointerEventData& e) {
    // A new press forgets this pointer's earlier release even if the press is then refused, so a
    // click can't pair with an old one.
    if (m_released == e.pointerId) m_released.reset();
    if (!IsInteractable() || Holds(e.pointerId)) return;
    m_held.push_back(e);
    ApplyTint(false);
    onPointerDown.Invoke(e);
}

void Button::OnPointerUp(const PointerEventData& e) {
    if (!Holds(e.pointerId)) return;
    std::erase_if(m_held, [&](const PointerEventData& h) { return h.pointerId == e.pointerId; });
    m_released = e.pointerId;
    ApplyTint(false);
    onPointerUp.Invoke(e);
}

void Button::OnPointerClick(const PointerEventData& e) {
    // Only a pointer whose own press and release this button saw clicks it.
    if (m_released != e.pointerId) return;
    // Spent even when the button is no longer interactable: one release gives at most one click.
    m_released.reset();
    if (!IsInteractable()) return;
    onClick.Invoke();
}

void Button::ApplyTint(bool instant) {
    if (transition != Transition::ColorTint) return;
    Graphic* g = targetGraphic.get();
    if (!g) return;
    const State s = currentState();
    engine::Color c = s == State::Disabled      ? disabledColor
                      : s == State::Pressed     ? pressedColor
                      : s == State::Highlighted ? highlightedColor
                                                : normalColor;
    // Alpha is scaled as well: 0.5 with a multiplier of 2 becomes 1.
    c = {c.r * colorMultiplier, c.g * colorMultiplier, c.b * colorMultiplier, c.a * colorMultiplier};
    g->TintTo(c, instant ? 0.0f : fadeDuration);
    m_shownState = s;
    m_tintShown = true;
}

}  // namespace ui
