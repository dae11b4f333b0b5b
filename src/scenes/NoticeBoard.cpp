#include "scenes/NoticeBoard.h"

#include <utility>

#include "flow/Notices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Singleton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scenes/UiKit.h"

namespace scenes {

using engine::GameObject;
using namespace uikit;

void NoticeBoard::Awake() { engine::KeepSingleInstance(*this, instance); }

void NoticeBoard::Build(GameObject& root) {
    // The shade covers and catches everything beneath: nothing under a notice can be pressed.
    GameObject& panel = Fill(root, "Notice");
    Panel(panel, Color{0, 0, 0, 0.7f}, 0);
    // Positions are of the top (or bottom) edge of each part: title, a text of up to five lines,
    // the button along the bottom.
    GameObject& card = Node(panel, "Card", {0.5f, 0.5f}, {0, 0}, {720, 390});
    Panel(card, palette::kCard, 24, 2, palette::kGold);
    m_title = &Label(Node(card, "Title", {0.5f, 0}, {0, 28}, {660, 48}), "", 30, ui::TextAnchor::MiddleCenter,
                     palette::kGold, true);
    m_text = &Label(Node(card, "Text", {0.5f, 0}, {0, 92}, {660, 180}), "", 21, ui::TextAnchor::MiddleCenter,
                    palette::kText);
    const engine::Handle<NoticeBoard> self(this);
    MakeButton(Node(card, "OkButton", {0.5f, 1}, {0, -28}, {220, 64}), "OK", ButtonLook{palette::kGo, palette::kText, 26},
               [self] {
                   if (self) self->Dismiss();
               });
    m_panel = &panel;
    panel.SetActive(false);
}

bool NoticeBoard::showing() const { return m_panel && m_panel->activeSelf(); }

void NoticeBoard::Dismiss() { m_dismissing = showing(); }

void NoticeBoard::Hold() {
    engine::Time& clock = engine().time();
    if (!m_holding) {
        m_holding = true;
        m_timeScaleBefore = clock.timeScale();
    } else if (clock.timeScale() != 0) {
        m_timeScaleBefore = clock.timeScale();  // set meanwhile: that is what to give back
    }
    clock.SetTimeScale(0);
}

void NoticeBoard::Release() {
    if (!std::exchange(m_holding, false)) return;
    engine().time().SetTimeScale(m_timeScaleBefore);
}

void NoticeBoard::LateUpdate() {
    if (m_dismissing) {
        m_dismissing = false;
        flow::Notices::DismissFront();
        if (m_panel) m_panel->SetActive(false);  // the next one, if any, shows from the next frame
        flow::Notices::SetOnShow(false);
    }
    // Held from the first notice to the last, with no frame of play between two.
    if (flow::Notices::Front())
        Hold();
    else
        Release();
}

void NoticeBoard::OnDestroy() {
    if (instance.get() != this) return;
    flow::Notices::SetOnShow(false);
    Release();
}

void NoticeBoard::Update() {
    const flow::Notices::Notice* notice = flow::Notices::Front();
    if (!notice) {
        if (showing()) m_panel->SetActive(false);
        flow::Notices::SetOnShow(false);
        return;
    }
    if (!showing()) {
        if (m_title) m_title->text = notice->title;
        if (m_text) m_text->text = notice->text;
        if (m_panel) m_panel->SetActive(true);
        flow::Notices::SetOnShow(true);
        return;  // the press that may have brought it up is not its answer
    }
    const input::Input& in = engine().input();
    const input::Bindings& controls = engine().bindings();
    if (controls.Pressed(in, input::Action::Confirm) || controls.Pressed(in, input::Action::Back)) Dismiss();
}

}  // namespace scenes
