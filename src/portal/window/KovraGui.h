#pragma once
// The Kovra client's window: a component with a state machine of screens, the status line, the
// password field, and the error display that the request pipeline reports to.
//
// This file holds the part the client core relies on: Interactable, StatusText and its colour,
// PasswordField, the ServerException and ApiException handlers, the state machine with the two
// bookkeeping states (ClosedState, ClosingState) and the drawing flag behind
// Kovra::IsShowingGui. The screens (login, registration, profile, leaderboard, ...), the chrome
// they share and the keyboard shortcuts are added as further GuiState classes and OnGUI drawing
// of this component; they register after the two states here.

#include <exception>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "portal/window/ClassFiniteStateMachine.h"
#include "portal/window/State.h"

namespace portal {

class Kovra;

class KovraGui : public engine::Component {
public:
    // A screen of the window.
    class GuiState : public State {
    public:
        explicit GuiState(KovraGui& gui) : Gui(gui) {}
        // The window box's caption.
        virtual std::string Title() const = 0;
        // Draws the screen's own controls inside the window chrome, once per GUI pass.
        virtual void CustomGui() = 0;

        KovraGui& Gui;
    };

    static constexpr engine::Color KovraBlue{0.09375f, 0.328125f, 0.64453125f, 1.0f};
    // The status colours the client uses besides KovraBlue.
    static constexpr engine::Color StatusRed{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr engine::Color StatusGrey{0.5f, 0.5f, 0.5f, 1.0f};

    ClassFiniteStateMachine<GuiState> Cfsm;
    // False while a request runs: controls are drawn disabled and the loading image shows.
    bool Interactable = true;
    // The status line under the title.
    std::string StatusText;
    // The password typed into the login and registration screens; cleared when the user is reset.
    std::string PasswordField;

    // The normal text colour of the status line.
    engine::Color StatusTextColor() const { return m_statusTextColor; }
    void SetStatusTextColor(engine::Color colour) { m_statusTextColor = colour; }

    // Error display. ServerException: interactable again, the connection message in red.
    // ApiException: interactable again and, unless the message mentions "key" or "Key" (an
    // unknown data key is no news to the player), the message in KovraBlue.
    void ServerException(const std::exception_ptr& serverException);
    void ApiException(const std::exception_ptr& exception);

    // The window is drawn (any state but ClosedState).
    bool drawing() const { return m_drawing; }
    void SetDrawing(bool drawing) { m_drawing = drawing; }

    // The client this window belongs to (the Kovra component on the same object), or null.
    Kovra* client() const;

    // Registers the states and enters ClosedState.
    void Awake() override;
    // Runs the active state's update actions.
    void Update() override;

private:
    engine::Color m_statusTextColor = engine::Color::Black();
    bool m_drawing = false;
};

// The window is closed: nothing is drawn. Entering it turns drawing off and lets the client hand
// out its pending close callbacks; leaving it turns drawing on.
class ClosedState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    std::string Title() const override { return ""; }
    void CustomGui() override {}
    void Enter() override;
    void Exit() override;
};

// The window says goodbye: ". Closing" and then one dot every 0.1 seconds, three in all, before
// it enters ClosedState. The chrome stays visible meanwhile.
class ClosingState : public KovraGui::GuiState {
public:
    using GuiState::GuiState;
    std::string Title() const override { return "Kovra"; }
    void CustomGui() override {}
    void Enter() override;
};

}  // namespace portal
