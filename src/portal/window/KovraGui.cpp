/*
 * Runs the client's window over the game as a state machine of ten screens, from ClosedState
 * through login, profile and leaderboard. Update lets the active screen follow a resized game
 * window; OnGUI reads the shortcuts, then draws the active screen at the current scale. The
 * screens share one centre and two rectangles, all in GUI units, and ShowGui paints the common
 * frame around whatever a screen adds in CustomGui. Requests report back through the two exception
 * methods and LoginRegisterGuiCallback, which write the status line or close the window. Closing
 * meets in the client's CloseGui and ClosedState, and each of them leads to the other.
 */
#include "portal/window/KovraGui.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/window/ListScreens.h"
#include "portal/window/ProfileState.h"
#include "portal/window/ScreenControls.h"
#include "portal/window/Screens.h"
#include "portal/window/SecretState.h"

namespace portal {

namespace {

// Every 0.1 seconds a dot, three in all, then the window closes. Stops with the window, and when
// another screen was opened meanwhile (a login that goes on to show a leaderboard).
engine::Task CR_ClosingDots(engine::Handle<KovraGui> gui) {
    for (int dot = 0; dot < 3; ++dot) {
        co_await engine::WaitForSeconds{0.1f};
        if (!gui || !gui->Cfsm.IsActive<ClosingState>()) co_return;
        gui->StatusText += ".";
    }
    // No wait lies between the loop's last check and this line, so the handle tested there still
    // holds. The status line now ends in ". Closing...".
    gui->Cfsm.SetState<ClosedState>();
}

// The layout is made for a 1280 x 720 screen; larger screens draw it larger.
constexpr float kLayoutWidth = 1280, kLayoutHeight = 720;

}  // namespace

// ---- GuiState ---------------------------------------------------------------------------------

bool KovraGui::GuiState::RefreshScreenCenter(const KovraGui& gui) {
    const engine::Engine& e = gui.engine();
    const float scale = gui.GuiScale();
    // Dividing by the scale turns pixels into GUI units. A 1280 x 720 screen has scale 1 and gives
    // (545, 357); 1920 x 1080 has scale 1.5 and gives the same point, so the layout numbers hold
    // for both.
    const engine::Vec2 centre{static_cast<float>(e.screenWidth()) / scale * 0.5f - 95,
                              static_cast<float>(e.screenHeight()) / scale * 0.5f - 3};
    const engine::Vec2 d = centre - ScreenCenter;
    ScreenCenter = centre;
    // Compares squared lengths, which avoids a square root: a shift under 0.00001 units counts as
    // rounding, not as a move.
    return d.x * d.x + d.y * d.y >= 1e-10f;
}

void KovraGui::GuiState::UpdateRects() {
    const bool leaderboard = Gui.Cfsm.IsActive<LeaderboardState>();
    Gui.Skin.box.padding = {5, 5, leaderboard ? 20.0f : 10.0f, 5};
    // With the centre at (545, 357) the box starts at (444, 163) and the content area is 380 x 300
    // at (454, 238).
    BoxRect = {cx() - 101, cy() - 194, GUI_WIDTH, GUI_HEIGHT};
    ContentRect = {BoxRect.x + 10, BoxRect.y + STATUS_TEXT_END_OFFSET + 10, BoxRect.width - 20,
                   BoxRect.height - STATUS_TEXT_END_OFFSET - 35};
}

// Writes the same shared rectangles and skin padding as UpdateRects, so the method called last
// decides the window size. From the centre (545, 357) the box starts at (465, 226) and the content
// area is 330 x 170.
void KovraGui::GuiState::UpdateSmallRects() {
    Gui.Skin.box.padding = {5, 5, 10, 5};
    BoxRect = {cx() - 80, cy() - 131, GUI_WIDTH_SmallRect, GUI_HEIGHT_SmallRect};
    ContentRect = {BoxRect.x + 10, BoxRect.y + STATUS_TEXT_END_OFFSET + 10, BoxRect.width - 20,
                   BoxRect.height - STATUS_TEXT_END_OFFSET - 35};
}

void KovraGui::GuiState::Update() {
    if (RefreshScreenCenter(Gui)) {
        UpdateRects();
        UpdateSmallRects();
    }
}

void KovraGui::GuiState::ShowGui() {
    // Read once before CustomGui, because a click handled there may switch screens; the close
    // button and the logo then keep the insets of the screen this pass began with.
    const bool leaderboard = Gui.Cfsm.IsActive<LeaderboardState>();
    gui::SetSkin(Gui.Skin);
    gui::SetColor(engine::Color::White());
    // The whole window is one input area: clicks outside the box go on to the game.
    gui::Area area(BoxRect, "kovra");
    gui::Box(BoxRect, Title(), gui::Skin().box);

    gui::SetEnabled(Gui.Interactable);
    CustomGui();
    // CustomGui may leave another colour or the disabled state behind, so both are reset before
    // the shared parts are drawn.
    gui::SetColor(engine::Color::White());
    gui::SetEnabled(true);

    if (!Gui.Interactable) {
        // The ring turns once a second, so a waiting window does not look frozen.
        const double turns = Gui.engine().time().unscaledTime();
        // The whole turns are dropped in double precision before the cast to float, so the angle
        // stays exact as the clock grows: 12.25 seconds leaves 0.25 turns, about 1.571 radians.
        gui::DrawTexture({cx() + 70, cy(), 60, 60}, Gui.LoadingImage.get(),
                         static_cast<float>((turns - std::floor(turns)) * 6.283185307179586));
    }
    gui::TextArea({BoxRect.x, BoxRect.y + 41 + 6, BoxRect.width, 59}, Gui.StatusText, Gui.responseStyle);

    // Drawn after the controls are enabled again, so it works while a request runs.
    const float e = leaderboard ? 14.0f : 3.0f;
    const gui::Rect close{BoxRect.xMax() - CLOSE_BUTTON_WIDTH_HEIGHT - e, BoxRect.y + e + 9.259259f,
                          CLOSE_BUTTON_WIDTH_HEIGHT, CLOSE_BUTTON_WIDTH_HEIGHT};
    if (gui::Button(close, Gui.CloseButtonTexture.get())) {
        if (Kovra* kovra = client()) {
            // Runs the pending close callbacks and enters ClosedState before the two leaderboard
            // flags are cleared.
            kovra->CloseGui();
            kovra->TimerLeaderboard = false;
            kovra->ReverseLeaderboard = false;
        }
    }

    if (const gui::Texture* logo = Gui.CompanyLogo.get()) {
        const float n = leaderboard ? 21.0f : 6.0f;
        const float w = static_cast<float>(logo->width()), h = static_cast<float>(logo->height());
        const gui::Rect at{BoxRect.xMax() - w - n, BoxRect.yMax() - h - n, w, h};
        // The press opens the page; the button below only shows the picture, and its result is
        // ignored.
        if (gui::MouseDownIn(at)) services::OpenUrl(services::Settings::Current().portalHome);
        gui::Button(at, logo, &Gui.linkStyle);
    }
}

// Rows lie 40 units apart, the first at cy - yOffset. With nickname and password shown, the third
// row is at 80 and the returned rectangle starts 3 units above it. The password row is left out
// when readOnly is set.
gui::Rect KovraGui::GuiState::EmailNicknamePasswordFields(float yOffset, bool includeNicknameField, bool readOnly) {
    gui::SetEnabled(Gui.Interactable);
    // This skin is shared with the other controls of the pass, so the label's alignment and size
    // are saved here and put back before returning.
    gui::GuiSkin& skin = gui::MutableSkin();
    const gui::TextAnchor oldAlignment = skin.label.alignment;
    const float oldSize = skin.label.fontSize;
    skin.label.alignment = gui::TextAnchor::MiddleLeft;
    skin.label.fontSize = 15;
    const gui::Texture* separator = Gui.GreyPixel.get();
    gui::DrawTexture({cx() - 51, cy() - yOffset - 36, 291.66666f, 1.4f}, separator);

    Kovra::User* user = Kovra::CurrentUser().get();
    // The text box edits a copy that is written back only when editing is allowed. A read-only
    // field therefore starts again from the user's value at each pass, and without a user the
    // field starts empty.
    auto field = [&](const gui::Rect& rect, std::string* value) {
        std::string shown = value ? *value : std::string();
        gui::TextField(rect, shown, skin.textField, screens::kMaxFieldLength);
        if (!readOnly && value) *value = shown;
    };
    float row = cy() - yOffset;
    gui::Label({cx() - 44, row, 95, 22}, "Email");
    gui::Rect last{cx() + 43, row - 3, 190, 28};
    field(last, user ? &user->Email : nullptr);
    if (includeNicknameField) {
        row += 40;
        gui::Label({cx() - 44, row, 95, 22}, "Nickname");
        last = {cx() + 43, row - 3, 190, 28};
        field(last, user ? &user->Nickname : nullptr);
        gui::DrawTexture({cx() - 51, cy() - yOffset + 80 + 74, 291.66666f, 1.4f}, separator);
    }
    if (!readOnly) {
        row += 40;
        gui::Label({cx() - 44, row, 95, 22}, "Password");
        last = {cx() + 43, row - 3, 190, 28};
        gui::PasswordField(last, Gui.PasswordField, skin.textField, screens::kMaxFieldLength);
        if (!includeNicknameField) gui::DrawTexture({cx() - 51, cy() - yOffset + 40 + 110, 291.66666f, 1.4f}, separator);
    }
    skin.label.alignment = oldAlignment;
    skin.label.fontSize = oldSize;
    return last;
}

// ---- KovraGui ---------------------------------------------------------------------------------

Kovra* KovraGui::client() const { return GetComponent<Kovra>(); }

float KovraGui::GuiScale() const {
    const engine::Engine& e = engine();
    // The smaller ratio makes the layout fit both ways: 1600 x 720 gives 1.25 and 1, so 1. The
    // floor of 1 keeps 800 x 600 at full size and keeps the division in RefreshScreenCenter away
    // from zero.
    return std::max(1.0f, std::min(static_cast<float>(e.screenWidth()) / kLayoutWidth,
                                   static_cast<float>(e.screenHeight()) / kLayoutHeight));
}

void KovraGui::Awake() {
    Cfsm.AddState(std::make_unique<ClosedState>(*this));
    Cfsm.AddState(std::make_unique<ClosingState>(*this));
    Cfsm.AddState(std::make_unique<AutoLoginState>(*this));
    Cfsm.AddState(std::make_unique<LoginState>(*this));
    Cfsm.AddState(std::make_unique<RegisterState>(*this));
    Cfsm.AddState(std::make_unique<ProfileState>(*this));
    Cfsm.AddState(std::make_unique<SecretState>(*this));
    Cfsm.AddState(std::make_unique<LeaderboardState>(*this));
    Cfsm.AddState(std::make_unique<ListAchievementsState>(*this));
    Cfsm.AddState(std::make_unique<ListUserLevelsState>(*this));
    // Sets the centre but not the rectangles. Update recomputes those only after a move, so a
    // screen must call its own layout method, as LeaderboardState does in CustomGui.
    GuiState::RefreshScreenCenter(*this);
    Cfsm.SetState<ClosedState>();
}

void KovraGui::Update() { Cfsm.UpdateActiveState(); }

void KovraGui::OnGUI() {
    CheckShortcuts();
    // Fetched after the shortcuts, since one of them may just have switched screens. They are also
    // checked while the window is closed, which is how Shift+P can open it.
    GuiState* state = Cfsm.ActiveState();
    if (!m_drawing || !state) return;
    gui::Pass pass(GuiScale());
    state->ShowGui();
}

void KovraGui::CheckShortcuts() {
    if (gui::TypingInTextField()) return;
    const input::Input& in = engine().input();
    using input::Key;
    const bool shift = in.GetKey(Key::LeftShift) || in.GetKey(Key::RightShift);
    const bool control = in.GetKey(Key::LeftControl) || in.GetKey(Key::RightControl);
    const bool alt = in.GetKey(Key::LeftAlt) || in.GetKey(Key::RightAlt);
    Kovra* kovra = client();
    if (!kovra || !shift) return;
    // The openings below pass no callback, so a refusal, such as a profile with nobody logged in,
    // is thrown. It is caught here so that it does not leave OnGUI.
    auto run = [](const char* what, auto&& open) {
        try {
            open();
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("KOVRA(Kovra)") + what + ": " + e.what());
        }
    };
    // A setting outside 'A' to 'Z' turns this shortcut off. Letters map by offset, 'D' being
    // Key::A + 3, which needs the letter keys to be numbered consecutively.
    const char letter = services::Settings::Current().diagnosticsKey;
    if (control && alt && letter >= 'A' && letter <= 'Z' &&
        in.GetKeyDown(static_cast<Key>(static_cast<int>(Key::A) + (letter - 'A'))))
        run("Diagnostics", [&] { kovra->SecretWindow(nullptr); });
    if (in.GetKeyDown(Key::P)) run("Profile", [&] { kovra->Profile(nullptr); });
    if (in.GetKeyDown(Key::L)) run("Logout", [&] { kovra->Logout(nullptr); });
    // The game has no menu entry for the players' levels; this shortcut is their way in.
    if (in.GetKeyDown(Key::U)) run("User levels", [&] { kovra->ListLevels(nullptr); });
}

void KovraGui::ServerException(const std::exception_ptr&) {
    Interactable = true;
    SetStatusTextColor(StatusRed);
    StatusText = "Please check your connection. The server may be down for maintenance.";
}

void KovraGui::ApiException(const std::exception_ptr& exception) {
    Interactable = true;
    if (ErrorIs<MalformedReplyException>(exception)) {
        // The reader's own words may well mention a "key"; a reply that does not read is shown
        // whatever they say, in the player's words (the details go to the log).
        engine::Log::Warning("KOVRA(Kovra)" + ErrorMessage(exception));
        SetStatusTextColor(KovraBlue);
        StatusText = "The server's reply could not be read. Please try again later.";
        return;
    }
    const std::string message = ErrorMessage(exception);
    // Interactable is already true here, so the controls respond again while the status line keeps
    // its old text and colour.
    if (message.find("key") != std::string::npos || message.find("Key") != std::string::npos) return;
    SetStatusTextColor(KovraBlue);
    StatusText = message;
}

void KovraGui::LoginRegisterGuiCallback(Kovra::UserPtr, std::exception_ptr exception) {
    Kovra* kovra = client();
    if (!kovra || !kovra->ClosedLoginRegister) return;
    if (exception) {
        // Refused before it was sent (an empty or unusable field): the player corrects it.
        ApiException(exception);
        return;
    }
    // The exception is null at this point, so an error from an earlier attempt is cleared before
    // CloseGui passes LoginRegisterException to the callback.
    kovra->LoginRegisterException = exception;
    kovra->CloseGui();
}

void ClosedState::Enter() {
    Gui.SetDrawing(false);
    // What was typed into the password field does not outlive the window.
    std::fill(Gui.PasswordField.begin(), Gui.PasswordField.end(), '\0');
    Gui.PasswordField.clear();
    gui::ForgetTextFieldMemory();
    // CloseGui enters ClosedState only if it is not active yet. Each callback is emptied before it
    // runs, so a second pass through CloseGui does not repeat it.
    if (Kovra* client = Gui.client()) client->CloseGui();
}

void ClosedState::Exit() { Gui.SetDrawing(true); }

void ClosingState::Enter() {
    // Appends to the last message so it stays readable: "Done" becomes "Done. Closing".
    Gui.StatusText += ". Closing";
    Gui.Interactable = true;
    Gui.StartCoroutine(CR_ClosingDots(&Gui));
}

}  // namespace portal
