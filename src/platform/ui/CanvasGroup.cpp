/*
 * Fades a group's alpha with at most one running coroutine, whose handle is kept so that StopFade
 * can end it.
 */
#include "platform/ui/CanvasGroup.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/Tween.h"

namespace ui {

void CanvasGroup::FadeAlpha(float target, float duration, bool ignoreTimeScale) {
    StopFade();
    if (duration <= 0 || !gameObject().activeInHierarchy()) {
        alpha = target;
        return;
    }
    // Starts from the present alpha, so a fade that replaces another continues without a jump.
    const float from = alpha;
    m_fading = true;
    m_fade = StartCoroutine(RunTween(time(), duration, ignoreTimeScale, [this, from, target](float t) {
        alpha = engine::Lerp(from, target, t);
        if (t >= 1) m_fading = false;
    }));
}

void CanvasGroup::StopFade() {
    if (m_fade) StopCoroutine(m_fade);
    m_fade = {};
    m_fading = false;
}

}  // namespace ui
