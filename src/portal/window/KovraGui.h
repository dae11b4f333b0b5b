#pragma once
// The Kovra client's window: a component with a state machine of screens drawn over the game
// with the immediate-mode GUI, the status line, the password field, the error display that the
// request pipeline reports to, and the keyboard shortcuts.
//
// Every screen is a GuiState. The base draws the chrome all screens share (the box with the
// screen's title, the status line, the loading image while a request runs, the close button and
// the company logo) and lays out two window sizes around the screen centre; the screens
// (Screens.h) draw their own controls in CustomGui.
//
// Layout: positions are GUI units around ScreenCenter. The window draws at a scale that grows
// with the game window (1 up to 1280 x 720, then with the smaller of the two ratios), so the
// layout stays usable from 800 x 600 to 1920 x 1080 and beyond.
//
// Hooks: Update runs the active state's update actions (the layout follows a resized window);
// OnGUI first checks the keyboard shortcuts and then draws the active screen while the window
// shows.

#include <exception>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/gui/Gui.h"
#include "portal/core/Kovra.h"
#include "portal/window/ClassFiniteStateMachine.h"
#include "portal/window/State.h"

namespace portal {

class KovraGui : public engine::Component {
public:
    // A screen of the window.
    class GuiState : public State {
    public:
        explicit GuiState(KovraGui& gui) : Gui(gui) {}

        static constexpr float GUI_WIDTH = 400;
        static constexpr float GUI_HEIGHT = 400;
        static constexpr float GUI_WIDTH_SmallRect = 350;
        static constexpr float GUI_HEIGHT_SmallRect = 270;
        static constexpr float CLOSE_BUTTON_WIDTH_HEIGHT = 25;
        static constexpr float STATUS_TEXT_END_OFFSET = 65;

        // Shared by all screens: the centre the layout hangs on, the window box and the area
        // below the status line.
        static inline engine::Vec2 ScreenCenter;
        static inline gui::Rect BoxRect;
        static inline gui::Rect ContentRect;

        // The window box's caption.
        virtual std::string Title() const = 0;
        // Draws the screen's own controls inside the chrome, once per GUI pass.
        virtual void CustomGui() = 0;
        // The large (400 x 400) and the small (350 x 270) window.
        virtual void UpdateRects();
        virtual void UpdateSmallRects();
        // Every frame: when the screen centre moved, both layouts are recomputed.
        void Update() override;

        // Recomputes ScreenCenter for the current screen size; true when it moved.
        static bool RefreshScreenCenter(const KovraGui& gui);
        // Draws the chrome and the screen's controls.
        void ShowGui();
        // The e-mail, nickname and password rows shared by the account screens; returns the
        // rectangle of the last field.
        gui::Rect EmailNicknamePasswordFields(float yOffset, bool includeNicknameField, bool readOnly);

        KovraGui& Gui;

    protected:
        float cx() const { return ScreenCenter.x; }
        float cy() const { return ScreenCenter.y; }
        Kovra* client() const { return Gui.client(); }
    };

    static constexpr engine::Color KovraBlue{0.09375f, 0.328125f, 0.64453125f, 1.0f};
    // The status colours the client uses besides KovraBlue.
    static constexpr engine::Color StatusRed{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr engine::Color StatusGrey{0.5f, 0.5f, 0.5f, 1.0f};
    static constexpr engine::Color StatusWhite{1.0f, 1.0f, 1.0f, 1.0f};

    ClassFiniteStateMachine<GuiState> Cfsm;
    // False while a request runs: controls are drawn disabled and the loading image shows.
    bool Interactable = true;
    // The status line under the title.
    std::string StatusText;
    // The password typed into the login and registration screens; cleared when the user is reset
    // and when the window closes.
    std::string PasswordField;

    // The window's look; the component template sets it (KovraGuiLook.cpp).
    gui::TexturePtr BluePixel, GreenPixel, GreyPixel;
    gui::TexturePtr CloseButtonTexture, CompanyLogo, LoadingImage, LeftArrow, RightArrow;
    gui::GuiSkin Skin;
    gui::GuiStyle loginButStyle, registerButStyle, linkStyle, responseStyle, leaderboardeStyle, leaderboardelinkStyle,
        modeButtonStyle;

    // The normal text colour of the status line (responseStyle's).
    engine::Color StatusTextColor() const { return responseStyle.textColor; }
    void SetStatusTextColor(engine::Color colour) { responseStyle.textColor = colour; }

    // Error display. ServerException: interactable again, the connection message in red.
    // ApiException: interactable again and, unless the message mentions "key" or "Key" (an
    // unknown data key is no news to the player), the message in KovraBlue. A reply that is not
    // the JSON it claims to be always shows (as "The server's reply could not be read...").
    void ServerException(const std::exception_ptr& serverException);
    void ApiException(const std::exception_ptr& exception);

    // The callback the login and registration screens give their requests. While the client
    // waits for the window's login or registration, a request refused before it was sent (an
    // empty or unusable field) shows its reason on the status line and the window stays open;
    // otherwise the window closes. (Replies reach the caller through the closing callback and
    // the status line.)
    void LoginRegisterGuiCallback(Kovra::UserPtr user, std::exception_ptr exception);

    // The window is drawn (any state but ClosedState).
    bool drawing() const { return m_drawing; }
    void SetDrawing(bool drawing) { m_drawing = drawing; }

    // Pixels per GUI unit for the current screen size.
    float GuiScale() const;

    // The client this window belongs to (the Kovra component on the same object), or null.
    Kovra* client() const;

    // Registers the states and enters ClosedState.
    void Awake() override;
    // Runs the active state's update actions.
    void Update() override;
    // The shortcuts, then the active screen.
    void OnGUI() override;

    // The keyboard shortcuts of this frame's key presses: Control (or Command) + Alt + Shift +
    // the diagnostics letter opens the diagnostics screen, Shift+P the profile, Shift+L logs out,
    // Shift+U opens the players' levels.
    // Skipped while a text field has the keyboard. A refused opening is logged.
    void CheckShortcuts();

private:
    bool m_drawing = false;
};

// The window is closed: nothing is drawn. Entering it turns drawing off, forgets what was typed
// into the password field and lets the client hand out its pending close callbacks; leaving it
// turns drawing on.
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

// The window's look as the component template sets it: generated chrome images, the skin and
// the styles.
void ApplyKovraGuiLook(KovraGui& gui);

}  // namespace portal
