/*
 * Keeps chosen objects alive across scenes and animates screen elements. The keepers decide in
 * Awake whether an object stays; the animated ones fetch their UI component in Start and do
 * nothing without it. A panel's hide has two halves: Hide starts the animation, and LateUpdate
 * switches the object off later.
 */
#include "flow/Shell.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Singleton.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Text.h"

namespace flow {

void MusicDontDestroyOnLoad::Awake() { engine::KeepSingleInstance(*this, instance); }

void Persistent::Awake() {
    if (m_created) {
        // Destroy does not remove the object at once, so the copy is switched off first.
        gameObject().SetActive(false);
        engine().Destroy(&gameObject());
        return;
    }
    m_created = true;
    engine().DontDestroyOnLoad(gameObject());
}

void TextFader::Start() {
    _Text = GetComponent<ui::Text>();
    if (_Text) StartCoroutine(Blink());
}

engine::Task TextFader::Blink() {
    // Each wait lasts as long as its fade, so one ends before the next begins: a _Duration of 1
    // gives a two-second cycle.
    for (;;) {
        if (_Text) _Text->CrossFadeAlpha(0, _Duration, false);
        co_await engine::WaitForSeconds{_Duration};
        if (_Text) _Text->CrossFadeAlpha(1, _Duration, false);
        co_await engine::WaitForSeconds{_Duration};
    }
}

void RotateRect::Start() { _RectTransform = GetComponent<ui::Rect>(); }

void RotateRect::Update() {
    if (!_RectTransform) return;
    engine::Transform& t = _RectTransform->transform();
    // A frame of 0.02 s adds 0.6 degrees to the current rotation.
    t.SetLocalRotation(t.localRotation() * engine::Quat::Euler({0, 0, kDegreesPerSecond * time().deltaTime()}));
}

void AnimatorHelper::Start() { m_animator = GetComponent<ui::Animator>(); }

ui::Animator* AnimatorHelper::animator() {
    // Looked up here too, so Show or Hide also works before Start has run.
    if (!m_animator) m_animator = GetComponent<ui::Animator>();
    return m_animator.get();
}

void AnimatorHelper::LateUpdate() {
    // An animation cannot switch off its own object (that would stop it): the helper does, once
    // the hide has played.
    if (ui::Animator* a = animator(); a && a->IsInState("Hide") && !a->isPlaying()) gameObject().SetActive(false);
}

void AnimatorHelper::Show() {
    if (ui::Animator* a = animator()) a->Play("Show");
}

void AnimatorHelper::Hide() {
    if (ui::Animator* a = animator()) a->Play("Hide");
}

void AnimatorHelper::HideIfShown() {
    if (ui::Animator* a = animator(); a && a->IsInState("Show")) a->Play("Hide");
}

}  // namespace flow
