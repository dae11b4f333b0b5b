#pragma once
// Small components that hold the application together between scenes and animate its screens:
//   MusicDontDestroyOnLoad  the music object: the first one plays on through every scene, later
//                           copies destroy themselves before they make a sound
//   Persistent              an object kept across scene loads once; later copies destroy themselves
//   TextFader               a text that blinks: fades out and in, each over _Duration game seconds
//   RotateRect              a picture that turns at 30 degrees a second of game time
//   AnimatorHelper          plays a panel's "Show" and "Hide" animation states; a panel whose
//                           "Hide" has played to its end is switched off

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace ui {
class Text;
class Rect;
class Animator;
}  // namespace ui

namespace flow {

class MusicDontDestroyOnLoad : public engine::Component {
public:
    static inline engine::Handle<MusicDontDestroyOnLoad> instance;
    // Add before the object's audio source, so that a copy goes before its music starts.
    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "MusicDontDestroyOnLoad"; }
};

class Persistent : public engine::Component {
public:
    // Never cleared: once the first object is gone no later copy survives either.
    static inline bool m_created = false;
    void Awake() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "Persistent"; }
};

class TextFader : public engine::Component {
public:
    float _Duration = 1;
    void Start() override;
    std::string TypeName() const override { return "TextFader"; }

private:
    engine::Task Blink();
    engine::Handle<ui::Text> _Text;
};

class RotateRect : public engine::Component {
public:
    static constexpr float kDegreesPerSecond = 30;
    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "RotateRect"; }

private:
    engine::Handle<ui::Rect> _RectTransform;
};

class AnimatorHelper : public engine::Component {
public:
    void Show();
    void Hide();
    // Plays "Hide" only when the panel is in its "Show" state (a hiding panel is left alone).
    void HideIfShown();
    void Start() override;
    void LateUpdate() override;
    std::string TypeName() const override { return "AnimatorHelper"; }

private:
    ui::Animator* animator();
    engine::Handle<ui::Animator> m_animator;
};

}  // namespace flow
