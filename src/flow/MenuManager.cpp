// MenuManager: creation, start-up, per-frame work and keyboard, control handlers, sounds, credits,
// store pages, portal hooks, editions, garage, store and wheel panels.

#include "flow/MenuManager.h"

#include <cctype>

#include "ads/MaxManager.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "flow/Editions.h"
#include "flow/Notices.h"
#include "flow/PanelKeys.h"
#include "flow/Screens.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonNavigation.h"
#include "platform/ui/Image.h"
#include "platform/storage/PlayerPrefs.h"
#include "ride/Motorcycle_Controller.h"

namespace flow {

using namespace screens;
using economy::keys::levelMax;
using engine::Log;
using input::Key;
using storage::PlayerPrefs;

namespace {

// A store identifier as it may appear in an address: unreserved characters stay, everything else is
// percent-encoded, so an odd identifier can never change what the address means.
std::string EncodeUrlComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char is undefined for isalnum and would index kHex out
    // of range below.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // The high four bits come first, then the low four: '/' is 0x2F, so it becomes "%2F".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Looks up an edition's entry in a table that may be shorter than the list of editions. Null means
// there is no entry, and each caller decides what that leaves on screen. The pointer refers into
// the table, so it must not be kept across a change to the vector.
template <class T>
const T* EditionEntry(const std::vector<T>& table, GameName edition) {
    const int i = ToIndex(edition);
    if (i < 0 || i >= static_cast<int>(table.size())) return nullptr;
    return &table[static_cast<std::size_t>(i)];
}

}  // namespace

// ---- creation and start-up -------------------------------------------------------------------------

void MenuManager::Awake() {
    Instance = this;
    deleteCheckPoints = false;
}

void MenuManager::Start() {
    // Written only when the key is absent, so progress already stored survives every later start.
    if (!PlayerPrefs::HasKey(levelMax)) {
        PlayerPrefs::SetInt(levelMax, 1);
        PlayerPrefs::Save();
    }
    _PlayButton = GetComponent<PlayButton>();
    // Must run before the stored bike is read: it sets the edition's default vehicle, which the
    // garage choice below then replaces. In the other order the default would overwrite the
    // player's choice.
    ApplyEdition();

    const int selected = PlayerPrefs::GetInt(economy::keys::SelectedBike, 0);
    // The stored index may not fit this scene's list, and the template at that index may be empty;
    // either way the edition's default stays. With 5 bikes, 0 to 4 are accepted if filled, while 5
    // or -1 only logs the warning. A scene with no bikes at all stays silent.
    if (selected >= 0 && selected < static_cast<int>(bikes.size()) && bikes[static_cast<std::size_t>(selected)]) {
        _MotorCyclePrefab = bikes[static_cast<std::size_t>(selected)];
    } else if (!bikes.empty()) {
        Log::Warning("Stored SelectedBike " + std::to_string(selected) + " is not one of the " +
                     std::to_string(bikes.size()) + " bikes of this scene; riding the edition's default vehicle");
    }
    // Keeps the stored number even when it matched no bike, so bikeSelected alone is not proof of
    // a valid index into bikes.
    bikeSelected = selected;

    LoadLevelSelect();
}

void MenuManager::ApplyEdition() {
    // The file is read only when all three tables are empty. One filled table is enough to keep
    // whatever the scene has set. A failed load is logged and the start goes on, since the lookups
    // below cope with missing entries.
    if (_SubTitles.empty() && _GameVersions.empty() && _MoreGamesBundleID.empty()) {
        std::string error;
        if (auto tables = LoadEditions(DefaultEditionsFile(), error))
            tables->ApplyTo(*this);
        else
            Log::Error(error + "; the edition's subtitle, badge and store link are left out");
    }

    // Both branches set both titles, so the result doesn't depend on which of them the scene had
    // shown before.
    if (IsQuadBikeEdition(_GameName)) {
        Hide(_BrenkTitle);
        Show(_RavikTitle);
        _MotorCyclePrefab = _RavikPrefab;
    } else {
        Show(_BrenkTitle);
        Hide(_RavikTitle);
        _MotorCyclePrefab = _MotoPrefab;
    }
    if (const std::string* subtitle = EditionEntry(_SubTitles, _GameName)) SetText(_SubTitleText, *subtitle);
    const int* version = EditionEntry(_GameVersions, _GameName);
    // The badge is hidden only by an entry that exists and equals 1; a missing entry shows it, as
    // does any other number.
    SetShown(_TwoImage, !(version && *version == 1));
}

// ---- every frame -----------------------------------------------------------------------------------

void MenuManager::Update() {
    // A video covers the game: the keyboard must not pause, restart or ride under it.
    if (ads::MaxManager* ads = ads::MaxManager::_instance.get(); ads && ads->showingVideo()) return;
    const input::Input& in = engine().input();
    const input::Bindings& controls = engine().bindings();
    using input::Action;
    // A notice over the screens takes the keys that answer it (confirm, back). One Escape press
    // toggles pause once: the press that resumes from the pause screen must not pause the ride again
    // a few lines below.
    const bool noticeUp = Notices::OnShow();
    // A panel over the screens (a fuel panel; the lacking-coins panel over the wheel) answers the
    // keys before them, and back closes it alone.
    std::vector<ClosablePanel> panels = FuelPanels();
    panels.push_back({lackingCoinsPanel, "Close"});
    // The test stops at noticeUp, so while a notice is up the panels are not asked at all and the
    // press stays with the notice. A true result also keeps the screen keys and the pause toggle
    // out of this frame.
    bool escapeUsed = noticeUp || AnswerBackOnTopPanel(engine(), panels);
    if (!escapeUsed) {
        if (IsShown(_PausedScreen) && (controls.Pressed(in, Action::Pause) || controls.Pressed(in, Action::Back))) {
            PausePressed();
            escapeUsed = true;
        } else {
            ReadScreenKeys();
        }
    }

    // The ride clock, labels and riding controls all depend on the heads-up display being shown
    // without the loading screen. The condition is evaluated after the pause handling above, so a
    // ride resumed in this frame can already pass it.
    if (!IsShown(_LoadScreen) && IsShown(_GameScreen2)) {
        _LevelTimer += time().deltaTime();
        SetText(_TimeLabel, FormatTime(_LevelTimer));
        if (_FinishTransform && _PlayerTransform)
            SetText(_DistanceLabel, std::to_string(DistanceToFinish(_FinishTransform->transform().position(),
                                                                   _PlayerTransform->transform().position())) +
                                        "M");
        ReadKeyboard();
        // Restart is held back only by a notice, whereas Pause below also yields to any press
        // already used in this frame.
        if (!noticeUp && controls.Pressed(in, Action::Restart)) Restart();
        if (!escapeUsed && controls.Pressed(in, Action::Pause)) PausePressed();
    }

    // Zero or more means the timer is running, and it counts outside the ride check above,
    // whichever screen is shown. From 0.99, a frame of 0.02 s gives 1.01 and triggers the restart.
    // The timer goes back to -1 before RestartCourse is called, so one hold restarts once.
    if (_RestartTimer >= 0) {
        _RestartTimer += time().deltaTime();
        if (_RestartTimer > 1) {
            _RestartTimer = -1;
            RestartCourse();
        }
    }
}

// The outcome and pause screens answer to the keyboard and pads as to the mouse: confirm takes the
// screen's main action, restart retries, back leaves for the level list (or closes a panel); each goes through the
// screen's own button, so it does exactly what a click does. A button focused with the arrows or
// the d-pad takes confirm instead (ButtonNavigation).
void MenuManager::ReadScreenKeys() {
    const input::Input& in = engine().input();
    const input::Bindings& controls = engine().bindings();
    using input::Action;
    auto click = [](const ObjectRef& screen, const char* name) {
        if (screen) ClickButtonNamed(*screen, name);
    };
    // A screen without a ButtonNavigation component counts as unfocused, so confirm still reaches
    // its main button.
    auto focusedOn = [](const ObjectRef& screen) {
        const auto* nav = screen ? screen->GetComponent<ui::ButtonNavigation>() : nullptr;
        return nav && nav->focused();
    };
    // The screen is held by reference on purpose: the loop recognises the crash row by comparing
    // addresses with _CrashedSubScreen, and a copied handle would never match. The table lives
    // only for this call, so the references can't outlive the members.
    struct ScreenKeys {
        const ObjectRef& screen;
        const char* confirm;
        const char* restart;
        const char* back;
    };
    // The order of rows is the priority, since the loop serves the first screen it finds shown. A
    // null name means that the key does nothing on that screen.
    const ScreenKeys screens[] = {
        {_PausedScreen, "ResumeButton", "RestartButton", nullptr},  // back resumes (above)
        {_CrashedSubScreen, "RetryButton", "RetryButton", "LevelsButton"},
        {_WinScreen, "NextButton", "PlayAgainButton", "LevelsButton"},
        // Panels over the level list: back closes them.
        {_CreditsPanel, nullptr, nullptr, "BackButton"},
        {StoreObject, nullptr, nullptr, "CloseButton"},
        {wheelObject, nullptr, nullptr, "CloseButton"},
    };
    for (const ScreenKeys& k : screens) {
        // The crash buttons sit on a sub-screen that can be marked shown while its parent is
        // hidden, so that row needs both to be shown.
        if (!IsShown(k.screen) || (&k.screen == &_CrashedSubScreen && !IsShown(_CrashedScreen))) continue;
        // For the crash row the focus is looked up on the parent screen, although the buttons are
        // clicked by name on the sub-screen.
        const ObjectRef& owner = &k.screen == &_CrashedSubScreen ? _CrashedScreen : k.screen;
        // One click at most per frame: confirm comes before restart, and restart before back. When
        // a button has the focus, confirm is skipped here and the other two keys are still tested.
        if (k.confirm && controls.Pressed(in, Action::Confirm) && !focusedOn(owner)) click(k.screen, k.confirm);
        else if (k.restart && controls.Pressed(in, Action::Restart)) click(k.screen, k.restart);
        else if (k.back && controls.Pressed(in, Action::Back)) click(k.screen, k.back);
        // Ends the search even when no key was pressed, so a screen further down the table never
        // reacts while one above it is shown.
        return;
    }
}

void MenuManager::ReadKeyboard() {
    // The player's bindings: keys, pad buttons and sticks alike.
    const input::Input& in = engine().input();
    const input::Bindings& controls = engine().bindings();
    using input::Action;
    // Pairs each action with the handlers that the controls use, so that keys and pads set the
    // same vehicle flags through the same methods.
    const struct {
        Action action;
        void (MenuManager::*start)();
        void (MenuManager::*stop)();
    } kControls[] = {
        {Action::Accelerate, &MenuManager::AccelerateStart, &MenuManager::AccelerateStop},
        {Action::Brake, &MenuManager::BrakeStart, &MenuManager::BrakeStop},
        {Action::LeanBack, &MenuManager::LeftStart, &MenuManager::LeftStop},
        {Action::LeanForward, &MenuManager::RightStart, &MenuManager::RightStop},
    };
    // Release is tested first, so the stop runs in the frame the key goes up. An action neither
    // held nor released calls nothing, which leaves flags set from elsewhere alone. Start is
    // repeated every frame while held; this also restores leftORright after the stop of the
    // opposite lean has cleared it.
    for (const auto& c : kControls) {
        if (controls.Released(in, c.action)) (this->*c.stop)();
        else if (controls.Held(in, c.action)) (this->*c.start)();
    }
}

// ---- controls --------------------------------------------------------------------------------------

namespace {
// Runs the given function on the current vehicle, or does nothing when there is none. The control
// handlers below can therefore be called at any time, also between rides; a press made without a
// vehicle is dropped, not remembered.
template <class F>
void OnLiveVehicle(F&& f) {
    if (ride::Motorcycle_Controller* vehicle = ride::Motorcycle_Controller::Instance.get()) f(*vehicle);
}
}  // namespace

void MenuManager::AccelerateStart() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) { v.accelerate = true; });
}
void MenuManager::AccelerateStop() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) { v.accelerate = false; });
}
void MenuManager::BrakeStart() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) { v.brake = true; });
}
void MenuManager::BrakeStop() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) { v.brake = false; });
}
void MenuManager::LeftStart() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) {
        // Two flags belong together: left gives the direction, and leftORright says that some lean
        // is active. The second is shared with RightStart and RightStop, so the last call decides
        // its value.
        v.left = true;
        v.leftORright = true;
    });
}
void MenuManager::LeftStop() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) {
        v.left = false;
        v.leftORright = false;
    });
}
void MenuManager::RightStart() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) {
        v.right = true;
        v.leftORright = true;
    });
}
void MenuManager::RightStop() {
    OnLiveVehicle([](ride::Motorcycle_Controller& v) {
        v.right = false;
        v.leftORright = false;
    });
}

// ---- screens and sounds ----------------------------------------------------------------------------

void MenuManager::ShowOverlayOpaque() {
    if (!_Overlay) return;
    _Overlay->gameObject().SetActive(true);
    _Overlay->SetAlpha(0.01f);
    // The duration of zero makes this a jump to full opacity, not a visible fade.
    _Overlay->CrossFadeAlpha(1, 0, false);
}

void MenuManager::LoadMainMenu() {
    Show(_MainMenu);
    UpdatePortalButtons();
    Hide(_PausedScreen);
    ShowOverlayOpaque();
    DestroyPlayers(engine());
    // Whatever time scale the ride left behind must not carry over into the menu.
    engine().time().SetTimeScale(1);
}

void MenuManager::SoundButton() {
    // The toggle goes by the listener's real volume, not by _SoundOn, which only follows. Anything
    // other than exactly 1 counts as off: from 0.5, the first press gives full volume and the
    // second gives silence.
    if (audio::AudioListener::volume() != 1.0f) {
        audio::AudioListener::SetVolume(1);
        SetText(_SoundLabel, "Sound: On");
        _SoundOn = true;
    } else {
        audio::AudioListener::SetVolume(0);
        SetText(_SoundLabel, "Sound: Off");
        _SoundOn = false;
    }
}

void MenuManager::PlayOneShot(const ClipRef& clip) {
    // Sounds are optional: a missing source or clip is skipped silently, so callers need no
    // checks.
    if (_SFXSource && clip) _SFXSource->PlayOneShot(clip);
}

void MenuManager::PlayButtonSound() { PlayOneShot(_ButtonClip); }
void MenuManager::PlayBoostSound() { PlayOneShot(_BoostClip); }

void MenuManager::CreditsButton() {
    Show(_CreditsPanel);
    Hide(_LevelSelect);
}

void MenuManager::BackFromCredits() {
    Hide(_CreditsPanel);
    Show(_LevelSelect);
}

void MenuManager::LocalSavesButton() {
    Hide(_LogOutButton);
    PlayerPrefs::SetString(economy::keys::CurrentMode, economy::keys::LocalSaveMode);
    PlayerPrefs::Save();
    // Start creates this key, so the other branch covers a key removed since then; it unlocks
    // level 1 again.
    if (PlayerPrefs::HasKey(levelMax)) {
        _LevelMax = PlayerPrefs::GetInt(levelMax, 0);
    } else {
        PlayerPrefs::SetInt(levelMax, 1);
        PlayerPrefs::Save();
        _LevelMax = 1;
    }
    // Rebuilds the list after the save mode and highest level have been stored, so that the new
    // buttons are made from the current state.
    LoadLevelSelect();
    Hide(_HighScoresButton);
}

void MenuManager::MoreGamesButton1() {
    const std::string* bundle = EditionEntry(_MoreGamesBundleID, _GameName);
    // A table too short for this edition and an entry left blank are treated alike; without this
    // check the bare prefix would be opened.
    if (!bundle || bundle->empty()) {
        Log::Warning("No store identifier for edition " + std::to_string(ToIndex(_GameName)) + "; nothing to open");
        return;
    }
    // Only the identifier is encoded, as the prefix is already an address: "a.b c" is appended as
    // "a.b%20c".
    services::OpenUrl(services::Settings::Current().storePagePrefix + EncodeUrlComponent(*bundle));
}

void MenuManager::GooglePlayButton() { services::OpenUrl(services::Settings::Current().storePage); }
void MenuManager::FBButton() { services::OpenUrl(services::Settings::Current().socialPage); }

void MenuManager::OnGround() { _IsOnGround = true; }
void MenuManager::OffGround() { _IsOnGround = false; }


// ---- garage, store and wheel -----------------------------------------------------------------------

void MenuManager::UpdateBike(int bikeNumber) {
    // The number is recorded before the range check, so an unknown bike changes bikeSelected but
    // not the vehicle template. Nothing is written to PlayerPrefs here, although Start takes its
    // choice from there.
    bikeSelected = bikeNumber;
    if (bikeNumber < 0 || bikeNumber >= static_cast<int>(bikes.size())) {
        Log::Warning("UpdateBike: " + std::to_string(bikeNumber) + " is not one of the " + std::to_string(bikes.size()) +
                     " bikes; the vehicle stays as it was");
        return;
    }
    _MotorCyclePrefab = bikes[static_cast<std::size_t>(bikeNumber)];
}

void MenuManager::Garage() {
    // Shown before the load is requested, so that the panel is already active when the scene
    // change begins.
    Show(loadingPanel);
    engine().LoadScene(0);
}

void MenuManager::ActivateStoreNow() {
    auto* fuel = economy::FuelScript::instance.get();
    // The gauge's state is noted only when the store is really opening. A second call with the
    // store already open would see the gauge that the first call switched on, and closing would
    // then leave it on screen.
    if (!IsShown(StoreObject)) m_fuelBarBeforeStore = fuel && IsShown(fuel->fuelBar);
    Show(StoreObject);
    if (fuel) fuel->ActivateFuelBar();
}

void MenuManager::DeactivateStoreNow() {
    Hide(StoreObject);
    // The store opens over the level list, whose gauge stays when the store closes.
    if (auto* fuel = economy::FuelScript::instance.get(); fuel && !m_fuelBarBeforeStore) fuel->DeactivateFuelBar();
}

void MenuManager::WheelOfFortuneActivate() { Show(wheelObject); }
void MenuManager::WheelOfFortuneDeactivate() { Hide(wheelObject); }

}  // namespace flow
