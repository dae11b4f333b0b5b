#pragma once
// The notice board: shows the problems posted to flow::Notices (a damaged or read-only save, a
// refused write, a level that failed to load, a broken settings file) one at a time, on a card
// over every screen that takes all input while it shows, until the player dismisses it with OK,
// Enter, Escape or a pad's face button. It lives across scene loads, once.
//
// While notices show, the game holds still as under the pause screen: the time scale is 0 (a ride,
// its timer, a crash's slow motion, the garage's turntable all wait). When the last one is
// dismissed the time scale is given back as it was, or as whatever set it meanwhile (a level that
// finished loading, a video that ended) left it.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace ui {
class Text;
}

namespace scenes {

class NoticeBoard : public engine::Component {
public:
    static inline engine::Handle<NoticeBoard> instance;

    // Builds the card under `root`, a canvas above every other.
    void Build(engine::GameObject& root);
    // The card on show, for tests.
    bool showing() const;
    // Dismisses the notice on show, at the end of this frame's updates: every other component sees
    // the notice up until then, so the key that dismissed it does nothing else.
    void Dismiss();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "NoticeBoard"; }

private:
    engine::Handle<engine::GameObject> m_panel;
    engine::Handle<ui::Text> m_title, m_text;
    bool m_dismissing = false;
    bool m_holding = false;       // the time scale is held at 0
    float m_timeScaleBefore = 1;  // given back when the last notice goes

    void Hold();
    void Release();
};

}  // namespace scenes
