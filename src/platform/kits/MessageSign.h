#pragma once
// A message sign placed in a level: a board that shows a short text (several lines) to the rider.
// The checkpoints use it to show their state.
//
// The sign shows "Check \n Point" from its start until CheckPointActive() switches it to its active
// text. Its text label can also be set directly. Drawing is done by the content layer's sign
// renderer, which reads text() and the sign's transform every frame.

#include <string>

#include "platform/engine/Component.h"

namespace kits {

class MessageSign : public engine::Component {
public:
    static constexpr const char* kIdleText = "Check \n Point";
    static constexpr const char* kActiveText = "Check \n Point \n Active";

    // The text label on the sign.
    const std::string& text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    // Switches the sign to its checkpoint-active text.
    void CheckPointActive() {
        m_text = kActiveText;
        m_active = true;
    }
    bool active() const { return m_active; }

    void Start() override {
        if (!m_active && m_text.empty()) m_text = kIdleText;
    }

private:
    std::string m_text;
    bool m_active = false;
};

}  // namespace kits
