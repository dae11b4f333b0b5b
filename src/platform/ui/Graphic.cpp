/*
 * Fades a graphic's colour through coroutines and multiplies the parts into the colour to draw.
 * Renderer alpha, renderer colour and tint each have their own coroutine handle. Starting a fade
 * stops the previous one on that handle and continues from the value reached, so there is no jump.
 * The handle is cleared when the tween reports t >= 1, and fading() relies on that for the two
 * renderer fades.
 */
#include "platform/ui/Graphic.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/Tween.h"

namespace ui {

void Graphic::SetAlpha(float alpha) {
    if (m_alphaFade) StopCoroutine(m_alphaFade);
    m_alphaFade = {};
    m_rendererColor.a = alpha;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    SetAlpha(m_rendererColor.a);  // stops a running alpha fade where it is
    if (duration <= 0 || !gameObject().activeInHierarchy()) {
        m_rendererColor.a = alpha;
        return;
    }
    // Read after the stop: a fade to 0 interrupted at 0.4 continues from 0.4.
    const float from = m_rendererColor.a;
    m_alphaFade = StartCoroutine(RunTween(time(), duration, ignoreTimeScale, [this, from, alpha](float t) {
        m_rendererColor.a = engine::Lerp(from, alpha, t);
        if (t >= 1) m_alphaFade = {};
    }));
}

void Graphic::CrossFadeColor(engine::Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (m_colorFade) StopCoroutine(m_colorFade);
    m_colorFade = {};
    // Both fades write m_rendererColor.a, so a running alpha fade must end before this one takes
    // alpha over.
    if (useAlpha) SetAlpha(m_rendererColor.a);
    const engine::Color from = m_rendererColor;
    // Captures by value because the coroutine runs it after this function has returned.
    auto apply = [this, from, target, useAlpha](float t) {
        m_rendererColor.r = engine::Lerp(from.r, target.r, t);
        m_rendererColor.g = engine::Lerp(from.g, target.g, t);
        m_rendererColor.b = engine::Lerp(from.b, target.b, t);
        if (useAlpha) m_rendererColor.a = engine::Lerp(from.a, target.a, t);
    };
    if (duration <= 0 || !gameObject().activeInHierarchy()) {
        apply(1);
        return;
    }
    m_colorFade = StartCoroutine(RunTween(time(), duration, ignoreTimeScale, [this, apply](float t) {
        apply(t);
        if (t >= 1) m_colorFade = {};
    }));
}

void Graphic::TintTo(engine::Color target, float duration) {
    if (m_tintFade) StopCoroutine(m_tintFade);
    m_tintFade = {};
    if (duration <= 0 || !gameObject().activeInHierarchy()) {
        m_tint = target;
        return;
    }
    const engine::Color from = m_tint;
    // The true argument ignores the time scale, so tints keep moving while game time stands still.
    m_tintFade = StartCoroutine(RunTween(time(), duration, true, [this, from, target](float t) {
        m_tint = {engine::Lerp(from.r, target.r, t), engine::Lerp(from.g, target.g, t), engine::Lerp(from.b, target.b, t),
                  engine::Lerp(from.a, target.a, t)};
        if (t >= 1) m_tintFade = {};
    }));
}

// White is neutral here. Alphas of 0.8, 0.5 and 1 give 0.4.
engine::Color Graphic::DrawColor() const {
    return {color.r * m_rendererColor.r * m_tint.r, color.g * m_rendererColor.g * m_tint.g,
            color.b * m_rendererColor.b * m_tint.b, color.a * m_rendererColor.a * m_tint.a};
}

void Graphic::OnDisable() {
    // A disabled graphic keeps the colour it had reached.
    if (m_alphaFade) StopCoroutine(m_alphaFade);
    if (m_colorFade) StopCoroutine(m_colorFade);
    if (m_tintFade) StopCoroutine(m_tintFade);
    // Cleared handles make fading() false and keep a later fade from stopping an old coroutine.
    m_alphaFade = {};
    m_colorFade = {};
    m_tintFade = {};
}

}  // namespace ui
