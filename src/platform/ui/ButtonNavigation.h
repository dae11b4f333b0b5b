#pragma once
// Keyboard and pad focus over the buttons of one screen (the buttons below this component's
// object): the menu_up / menu_down actions move the focus through the active, interactable
// buttons in the order they were built, confirm clicks the focused one. Nothing is focused until
// the player first moves the focus, so a screen used with the mouse looks as it always did; the
// focused button is shown highlighted and a little larger. Leaving the screen clears the focus.

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Button.h"

namespace ui {

class ButtonNavigation : public engine::Component {
public:
    // How much larger the focused button is drawn.
    static constexpr float kFocusScale = 1.06f;

    void Update() override;
    void OnDisable() override;

    Button* focused() const { return m_focus.get(); }
    // Moves the focus `step` buttons on (1 the next, -1 the previous), wrapping round.
    void Move(int step);

private:
    void SetFocus(Button* button);

    engine::Handle<Button> m_focus;
};

}  // namespace ui
