#pragma once
// Something a canvas draws on its object's rectangle (Image, Text) and that pointers can hit.
//
// The drawn colour is color x rendererColor (a second colour that fades animate without touching
// `color`) x tint (the state colour of a button) x the alpha of the enclosing CanvasGroups. A graphic with
// raycastTarget set is a pointer target wherever it is drawn, even when fully transparent; the
// topmost target under a pointer takes the press.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

class Graphic : public engine::Component {
public:
    engine::Color color = engine::Color::White();
    bool raycastTarget = true;

    // The renderer colour (white at first) and its alpha.
    engine::Color rendererColor() const { return m_rendererColor; }
    float GetAlpha() const { return m_rendererColor.a; }
    // Sets the renderer alpha at once (stops a running alpha fade).
    void SetAlpha(float alpha);
    // Fades the renderer alpha to `alpha` over `duration` seconds of game time (real time with
    // ignoreTimeScale). A duration of 0 or less, or an inactive object, sets it at once.
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // Fades the renderer colour's rgb (and alpha with useAlpha) the same way.
    void CrossFadeColor(engine::Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    bool fading() const { return m_alphaFade || m_colorFade; }

    // The tint a control puts on its graphic for its state; moves there over `duration` real
    // seconds (at once for 0 or on an inactive object).
    engine::Color tint() const { return m_tint; }
    void TintTo(engine::Color target, float duration);

    // color x rendererColor x tint, before the groups' alpha.
    engine::Color DrawColor() const;

    bool WantsFrameCallbacks() const override { return false; }
    void OnDisable() override;

private:
    engine::Color m_rendererColor = engine::Color::White();
    engine::Coroutine m_alphaFade;
    engine::Coroutine m_colorFade;
    engine::Color m_tint = engine::Color::White();
    engine::Coroutine m_tintFade;
};

}  // namespace ui
