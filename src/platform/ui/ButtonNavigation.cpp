/*
 * Moves a single focus among the buttons below the object: Update turns menu actions into moves or
 * a click, and SetFocus alone changes the focused flag and the scale, which keeps the two in step.
 */
#include "platform/ui/ButtonNavigation.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace ui {

void ButtonNavigation::Update() {
    const input::Input& in = engine().input();
    const input::Bindings& controls = engine().bindings();
    if (controls.Pressed(in, input::Action::MenuDown)) Move(1);
    else if (controls.Pressed(in, input::Action::MenuUp)) Move(-1);
    else if (m_focus && controls.Pressed(in, input::Action::Confirm)) m_focus->Click();
}

void ButtonNavigation::OnDisable() { SetFocus(nullptr); }

void ButtonNavigation::Move(int step) {
    std::vector<Button*> buttons;
    for (Button* b : gameObject().GetComponentsInChildren<Button>(false))
        if (b->IsInteractable()) buttons.push_back(b);
    if (buttons.empty()) {
        SetFocus(nullptr);
        return;
    }
    const auto at = std::find(buttons.begin(), buttons.end(), m_focus.get());
    const int n = static_cast<int>(buttons.size());
    // With no focus, or when the focused button has left the list, a forward step starts at the
    // first button and a backward step at the last.
    int index = at == buttons.end() ? (step > 0 ? 0 : n - 1) : static_cast<int>(at - buttons.begin()) + step;
    // The remainder can be negative, hence the added n: with 4 buttons, -1 becomes 3 and 4 becomes
    // 0.
    index = ((index % n) + n) % n;
    SetFocus(buttons[static_cast<std::size_t>(index)]);
}

void ButtonNavigation::SetFocus(Button* button) {
    if (Button* old = m_focus.get(); old && old != button) {
        old->focused = false;
        // Divides the enlargement back out, so scale changes made during focus survive.
        old->transform().SetLocalScale(old->transform().localScale() * (1 / kFocusScale));
    }
    if (button && button != m_focus.get()) {
        button->focused = true;
        button->transform().SetLocalScale(button->transform().localScale() * kFocusScale);
    }
    m_focus = engine::Handle<Button>(button);
}

}  // namespace ui
