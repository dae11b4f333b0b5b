#pragma once
// The game manager of the game scene: owns its screens (level list, loading screen, ride screens,
// pause, crash and win screens, credits), the current level, the level timer and the heads-up
// display, and the sequence that loads a level and places the vehicle. It is the hub the vehicle,
// the rider, the checkpoints, the level list and the advert manager call.
//
// Index of the operations (and the file that implements them):
//   MenuManager.cpp            creation, start-up, per-frame work, keyboard, control handlers,
//                              sounds, credits, store pages, portal hooks, edition, garage and wheel
//   MenuManagerLoading.cpp     LoadLevel and the level loading sequence, time format, distance
//   MenuManagerOutcomes.cpp    checkpoints and restarts, crash, finish, next level, pause
//   MenuManagerLevelSelect.cpp the level list: builder, scroll jump, screen switch
//
// Screen references are handles set by the scene builder; every one is optional (a missing one is
// skipped). Templates are engine::Template values; a template that is empty places nothing.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "flow/GameName.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace ui {
class Text;
class Image;
class ScrollRect;
}  // namespace ui
namespace audio {
class AudioSource;
class AudioClip;
}  // namespace audio
namespace ride {
class CameraShake;
}

namespace flow {

// A marker on the manager's own object, fetched at start-up; it has no behaviour.
class PlayButton : public engine::Component {
public:
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "PlayButton"; }
};

class MenuManager : public engine::Component {
public:
    using ObjectRef = engine::Handle<engine::GameObject>;
    using TextRef = engine::Handle<ui::Text>;
    using ClipRef = std::shared_ptr<const audio::AudioClip>;

    static constexpr int kLevelCount = 14;

    // The live manager.
    static inline engine::Handle<MenuManager> Instance;

    // ---- screens (set by the scene builder) -----------------------------------------------------
    engine::Template _LevelButtonPrefab;  // one level-list button; its object carries LevelButtonScript
    ObjectRef _LevelButtonsContainer;     // parent of the level-list buttons
    ObjectRef _BrenkTitle;                // shown in motorbike editions
    ObjectRef _RavikTitle;                // shown in quad-bike editions
    ObjectRef _MainMenu;
    ObjectRef _LevelSelect;
    ObjectRef _LoadScreen;
    ObjectRef _PausedScreen;
    ObjectRef _WinScreen;
    ObjectRef _CrashedScreen;
    ObjectRef _GameScreen1;  // carries a ui::CanvasGroup that the loader fades from 1 to about 0.3
    ObjectRef _GameScreen2;  // the heads-up display; the level timer runs only while it is shown
    ObjectRef _CrashedSubScreen;
    ObjectRef _SkipLevel;
    ObjectRef _TwoImage;      // edition badge, shown unless the edition's _GameVersions entry is 1
    ObjectRef _LoadingImage;
    ObjectRef _LoginPanel;    // not read
    ObjectRef _CreditsPanel;
    ObjectRef _LogOutButton;
    ObjectRef _LogInButton;
    ObjectRef _HighScoresButton;
    ObjectRef _FBButton;      // not read
    ObjectRef _FBButton2;     // not read
    ObjectRef _PleaseWaitText;

    // ---- ride state -----------------------------------------------------------------------------
    int _LevelNumber = 0;   // the current level, 1..14
    int _LevelMax = 0;      // copy of "levelMax" made by LocalSavesButton; not read
    engine::Template _MotorCyclePrefab;  // the vehicle template the loader places
    engine::Template _MotoPrefab;        // motorbike editions' default vehicle
    engine::Template _RavikPrefab;       // quad-bike editions' default vehicle
    engine::Template _MotoGhostPrefab;   // not read
    engine::Template _RavikGhostPrefab;  // not read
    bool _Crashed = false;     // a crash flow is under way; cleared when a level is placed
    bool _IsOnGround = true;   // mirror of the vehicle's wheel contact; not read
    float _LevelTimer = 0;     // ride time of this attempt, seconds

    // ---- labels ---------------------------------------------------------------------------------
    TextRef _SubTitleText;
    TextRef _TimeLabel;
    TextRef _DistanceLabel;
    TextRef _LevelLabel;
    TextRef _WinLabel;
    TextRef _SoundLabel;
    TextRef _CrashedLabel;
    TextRef _TapToStartLabel;  // not read
    TextRef _PauseInfoLabel;   // not read
    TextRef _UserText;         // not read
    TextRef _UserText2;        // the portal player's name while logged in
    engine::Handle<ui::Image> _Overlay;  // full-screen fade overlay
    TextRef _LoadingLabel;               // not read
    engine::Handle<ui::ScrollRect> _ScrollRect;  // not read (the list uses scrollRect)

    float _RestartTimer = -1;  // hold-to-restart timer; negative: not running
    engine::Handle<ride::CameraShake> _CameraShake;
    engine::Handle<audio::AudioSource> _SFXSource;        // plays the one-shot sounds
    engine::Handle<audio::AudioSource> _MusicAudioSource; // not read
    ClipRef _CountDownClip;  // not read
    ClipRef _CrashedClip;
    ClipRef _WinClip;
    ClipRef _ButtonClip;
    ClipRef _BoostClip;
    bool _ShowVideoAd = true;        // not read
    int _moreGamesBadgeCount = -1;   // not read
    std::string _WorldBestTime;      // not read

    // ---- editions (per-edition tables, indexed by _GameName; see Editions.h) ----------------------
    std::vector<std::string> _BannerAdUnitIds;        // not read
    std::vector<std::string> _InterstitialAdUnitIds;  // not read
    std::vector<std::string> _RewardedAdUnitIds;      // not read
    std::vector<std::string> _SecondNetworkAdUnitIds; // not read
    GameName _GameName = kDefaultGameName;
    std::vector<std::string> _GCNames;  // not read
    std::vector<std::string> _SubTitles;
    std::vector<std::string> _KovraIds;  // not read
    std::vector<std::string> _MoreGamesBundleID;
    std::vector<int> _GameVersions;

    engine::Handle<PlayButton> _PlayButton;
    int _DeathCount = 0;
    int _DeathCountMax = 1;  // not read
    ObjectRef _FinishTransform;  // the finish volume, found after placing a level
    ObjectRef _PlayerTransform;  // the placed vehicle's chassis
    ObjectRef _MarloButton;      // not read
    ObjectRef _KovraButton;      // not read
    static inline bool _HasAutoLoggedIn = false;
    bool _SoundOn = true;

    // ---- garage, store, wheel ---------------------------------------------------------------------
    std::vector<engine::Template> bikes;  // the garage's bikes, by "SelectedBike"
    ObjectRef loadingPanel;
    ObjectRef restartCheckPointButton;  // crash screen's restart-from-checkpoint button
    ObjectRef wheelObject;              // wheel-of-fortune panel
    ObjectRef lackingCoinsPanel;        // opened by the wheel when coins are short, over it
    ObjectRef shopObject;               // not read
    std::vector<int> biketoUSE;         // not read
    int bikeSelected = 0;
    ObjectRef selectBike;               // not read
    ObjectRef pauseCheckPoint;          // pause screen's restart-from-checkpoint button
    // True: the next level load keeps the stored checkpoint (the name says the opposite).
    bool deleteCheckPoints = false;
    ObjectRef loadingBG;
    ObjectRef StoreObject;
    ObjectRef fuelScreen;               // not read
    ObjectRef cashcoin;                 // hidden when the level list opens
    ObjectRef horizontalScrollbar;      // not read
    engine::Handle<ui::ScrollRect> scrollRect;  // the level list's scroll view
    // Not read: the advert manager keeps the reward flags that are used.
    bool fuelRewardVideo = false;
    bool cashRewardVideo = false;
    bool checkPointRewardVideo = false;
    bool UnlockReward = false;
    int levelNumRew = 0;

    // ---- level loading ----------------------------------------------------------------------------
    // Starts loading level `levelNumber` (opens the out-of-fuel panel instead without fuel).
    void LoadLevel(int levelNumber);
    void LoadMainMenu();
    void SoundButton();
    void PlayButtonSound();
    void PlayBoostSound();
    void CreditsButton();
    void BackFromCredits();
    void LocalSavesButton();
    void MoreGamesButton1();
    void GooglePlayButton();
    void FBButton();
    void OnGround();
    void OffGround();
    // Portal hooks (MenuManagerPortal.cpp). The portal client is initialised on first use.
    void AutoLoginGUIWindowCode();
    void OnlineSavesButton();
    void LoggedIn();
    // Logs the player out of the portal; the button shows only while a player is logged in.
    void LogOutButton();
    // Opens the portal window on the leaderboard of the current level's times (the last level
    // loaded, else the highest unlocked).
    void HighscoresButton();
    // Opens the portal window's login (with its link to registration); shown while logged out.
    void LogInButton();
    // Shows LOG OUT or LOG IN and the player's name for the portal's login state.
    void UpdatePortalButtons();
    // A finished ride's time, posted (in milliseconds) to the level's leaderboard while a player
    // is logged in; the board keeps each player's best.
    void PostRideTime(int levelNumber, float seconds);
    // The leaderboard table of a level's times: "Level " + n.
    static std::string LevelTimesTable(int levelNumber);

    // ---- controls (each acts only on a live vehicle) --------------------------------------------
    void AccelerateStart();
    void AccelerateStop();
    void BrakeStart();
    void BrakeStop();
    void LeftStart();
    void LeftStop();
    void RightStart();
    void RightStop();

    // ---- checkpoints and restarts ---------------------------------------------------------------
    void DeleteCheckpoint();
    void DontDeleteCheckPoints();
    void RestartCourse();
    void RestartCourseNow();
    void RestartButtonStart();
    void RestartButtonEnd();
    void WatchRewardCheckPoint();

    // ---- outcomes -------------------------------------------------------------------------------
    void Crashed();
    void Finished();
    void LoadNextLevel(bool finished);
    void LoadNextLevelButtonPress();
    void SkipLevel();
    void PausePressed();
    void Restart();
    void PlayAgain();
    void ActivateWheel();
    void ScorePostedCallback(long score, std::exception_ptr error);

    // ---- level list -------------------------------------------------------------------------------
    void LoadLevelSelect();

    // ---- garage, store, wheel ---------------------------------------------------------------------
    void UpdateBike(int bikeNumber);
    void Garage();
    void ActivateStoreNow();
    void DeactivateStoreNow();
    void WheelOfFortuneActivate();
    void WheelOfFortuneDeactivate();

    // ---- helpers other screens use ----------------------------------------------------------------
    // Seconds as minutes:seconds:hundredths, "{0:D2}:{1:D2}:{2:D2}" (hours dropped).
    static std::string FormatTime(float seconds);
    // Distance from the finish to the chassis in the x-z plane, rounded.
    static int DistanceToFinish(engine::Vec3 finish, engine::Vec3 chassis);
    // The scroll position the level list jumps to for the highest playable level.
    static float ScrollPositionFor(int highest);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override {}
    std::string TypeName() const override { return "MenuManager"; }

private:
    ObjectRef m_levelOnScreen;  // the level placed by the last load, for a quick restart
    // The ride began at the level's start, not at a stored checkpoint (the clean-ride achievement).
    bool m_rideFromStart = true;
    // The fuel gauge was shown when the store opened: closing the store leaves it shown.
    bool m_fuelBarBeforeStore = false;
    engine::Task LevelLoadingSequence(int levelNumber);
    engine::Task CrashSequence();
    engine::Task ListBuilder();
    engine::Task ScrollJump(float position);
    engine::Task ScreenSwitch();
    void ReadKeyboard();
    void ReadScreenKeys();
    void PlaceLevel(const engine::Template& level);
    void ShowOverlayOpaque();
    void ApplyEdition();
    void PlayOneShot(const ClipRef& clip);
};

}  // namespace flow
