#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include "app/PortalCommands.h"
#include "app/Replay.h"
#include "app/RideControls.h"
#include "app/Runners.h"
#include "app/Script.h"
#include "content/UserLevel.h"
#include "flow/MenuManager.h"
#include "flow/Notices.h"
#include "platform/audio/AudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/services/Settings.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "ride/Motorcycle_Controller.h"
#include "platform/engine/Log.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Window.h"
#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsLog.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/OpenUrl.h"
#include "platform/services/PlayerSettings.h"
#include "platform/services/WebPoll.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "scenes/Scenes.h"

extern char** environ;

namespace app {

namespace {

// Reminders are due while the game is closed: leave a small process behind that shows them when
// their time comes. The next start of the game clears the schedule, which ends that process.
void LeaveReminderWaiter() {
    auto& reminders = services::LocalNotifications::Shared();
    if (reminders.Pending().empty() || reminders.file().empty()) return;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::string self = "/proc/self/exe", a1 = "reminders", a2 = "wait";
    char* argv[] = {self.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self.c_str(), &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        engine::Log::Warning("Reminders will not be shown while the game is closed: " + std::string(std::strerror(rc)));
    else
        engine::Log::Info("Left a reminder waiter (process " + std::to_string(pid) + ")");
}



}  // namespace

void ApplyQuality(engine::Engine& e, render::Window& window, const std::string& quality) {
    if (quality != "low" && quality != "high") return;  // not chosen: the driver's defaults
    const bool low = quality == "low";
    window.SetMultisampling(low || window.softwareRenderer() ? 0 : 4);
    e.Service<render::RenderSettings>().plain = low;
}

int RunWindow(const PlayOptions& o, std::ostream& err) {
    std::optional<ScriptPlayer> script;
    if (o.scriptFile) {
        std::string error;
        auto steps = LoadScript(*o.scriptFile, error);
        if (!steps) {
            err << "ravik: " << error << "\n";
            return 2;
        }
        script.emplace(std::move(*steps), *o.scriptFile);
    }
    std::optional<Replay> replay;
    if (o.inputFile) {
        std::string error;
        replay = LoadReplay(*o.inputFile, error);
        if (!replay) {
            err << "ravik: " << error << "\n";
            return 2;
        }
    }
    std::unique_ptr<storage::KeyValueStore> store;
    std::filesystem::path prefsFile;
    try {
        prefsFile = o.prefsFile ? std::filesystem::path(*o.prefsFile) : storage::DefaultPrefsPath();
        store = std::make_unique<storage::KeyValueStore>(prefsFile);
    } catch (const storage::StoreError& e) {
        // A save that cannot be written: play on without saving (with the progress it holds, when it
        // can be read), and say so in the window rather than only here.
        err << "ravik: " << e.what() << "; playing without saving\n";
        engine::Log::Error(std::string(e.what()) + "; playing without saving");
        try {
            store = std::make_unique<storage::KeyValueStore>(storage::KeyValueStore::ReadOnlyCopy(prefsFile));
        } catch (const storage::StoreError&) {
            store = std::make_unique<storage::KeyValueStore>(storage::KeyValueStore::InMemory());
        }
        flow::Notices::Post("Your progress will not be saved",
                            std::string(e.what()) + ".\nThe game plays on without saving until this is mended.");
    }
    if (!store->OpenProblem().empty()) {
        engine::Log::Error(store->OpenProblem());
        flow::Notices::Post("Your save was damaged", store->OpenProblem() + ".");
    }
    store->SetErrorHandler([](std::string_view m) {
        engine::Log::Error(std::string(m));
        // Once a run: a failing disk refuses every write after the first, and the log has them all.
        static bool told = false;
        if (!std::exchange(told, true))
            flow::Notices::Post("Progress could not be saved", std::string(m) + ".\nFree some disk space; later failures are in the log.");
    });
    storage::PlayerPrefs::Use(store.get());
    services::Analytics::UseFile(services::AnalyticsLog::DefaultFile());
    struct ResetPrefs {
        ~ResetPrefs() {
            storage::PlayerPrefs::Use(nullptr);
            services::Analytics::UseFile({});
        }
    } resetPrefs;

    engine::Engine e;
    render::Window* window = nullptr;
    try {
        window = &e.Service<render::Window>();
    } catch (const render::WindowError& ex) {
        err << "ravik: cannot open the game window: " << ex.what() << "\n";
        return 1;
    }
    // The player's own settings: controls, volume, drawing quality, window.
    const std::filesystem::path settingsFile = services::PlayerSettingsFile();
    services::PlayerSettingsLoad settings = services::LoadPlayerSettings(settingsFile);
    if (!settings.problem.empty()) {
        engine::Log::Error(settings.problem);
        flow::Notices::Post("Your settings file has a problem",
                            settings.problem + (settings.problem.ends_with('.') ? "" : ".") +
                                "\nThe game uses its defaults for what it could not read.");
    }
    e.bindings() = settings.settings.controls;
    if (o.windowWidth > 0)
        window->SetSize(o.windowWidth, o.windowHeight);
    else
        window->SetSize(settings.settings.windowWidth, settings.settings.windowHeight);
    if (o.fullscreen || settings.settings.fullscreen) window->SetFullscreen(true);
    const std::string loadedQuality = settings.settings.quality;
    if (o.quality) settings.settings.quality = *o.quality;
    ApplyQuality(e, *window, settings.settings.quality);
    e.Service<audio::AudioDevice>().SetMasterVolume(settings.settings.volume);
    e.Service<services::WebPoll>();
    engine::Log::Info("Video: " + window->videoDriver() + ", " + window->glDescription());

    if (const std::optional<int> edition = o.edition ? o.edition : replay ? replay->edition : std::nullopt)
        scenes::SetEdition(static_cast<flow::GameName>(*edition));
    scenes::RegisterScenes(e);
    portal::RegisterKovraTemplate(e);
    if (o.userLevel) {
        // A user level is downloaded with the session the save keeps from the last login.
        std::string error;
        std::optional<engine::Template> level;
        if (StartPortal(e, ReadStoredSession(), error)) {
            if (portal::Kovra::User::LoggedIn())
                level = DownloadUserLevel(e, *o.userLevel, error);
            else
                error = "a user level is downloaded with a portal login; run ravik login first";
        }
        if (!level) {
            err << "ravik: " << error << "\n";
            return 1;
        }
        e.resources().Add(std::move(*level));
    } else {
        try {
            // The portal serves the game's achievements, user levels and branding links.
            portal::Kovra::Initialize(services::Settings::Current().kovraAppId);
        } catch (const std::exception& ex) {
            engine::Log::Error(std::string("The portal client did not start: ") + ex.what());
        }
    }
    if (o.bot) {
        // The same driver as `ravik sim --bot`, made before the scene so it acts before the vehicle.
        auto& driver = e.CreateGameObject("BotDriver");
        e.DontDestroyOnLoad(driver);
        driver.AddComponent<RideControlDriver>(BotSource());
    }
    if (replay) {
        // Every ride, a restart too, rides the replay's controls from its first step.
        auto& driver = e.CreateGameObject("ReplayDriver");
        e.DontDestroyOnLoad(driver);
        driver.AddComponent<RideControlDriver>(
            [&replay](std::size_t step, ride::Motorcycle_Controller&) { return replay->At(step); });
    }
    if (o.recordFile) {
        auto& recorder = e.CreateGameObject("Recorder");
        e.DontDestroyOnLoad(recorder);
        recorder.AddComponent<RideRecorder>(*o.recordFile);
    }
    // The game starts in the garage; a level asked for on the command line opens straight away.
    const std::optional<int> startLevel = o.userLevel ? std::optional<int>(content::kUserLevelNumber)
                                          : o.level    ? o.level
                                          : replay     ? std::optional<int>(replay->level)
                                                       : std::nullopt;
    e.LoadScene(startLevel ? scenes::kGameScene : scenes::kMenuScene);
    if (startLevel) {
        e.RunFrames(1);  // the manager starts and opens the level list
        if (auto* manager = flow::MenuManager::Instance.get()) {
            if (replay && !SelectBike(*manager, replay->bike.value_or(-1), "ravik", err)) return 2;
            manager->LoadLevel(*startLevel);
        }
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto started = Clock::now();
    while (!e.quitRequested()) {
        if (o.quitAfter && std::chrono::duration<double>(Clock::now() - started).count() >= *o.quitAfter) e.Quit();
        e.input().BeginFrame();
        window->PumpEvents();
        const auto now = Clock::now();
        if (script) script->Advance(e, *window, std::chrono::duration<double>(now - started).count());
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // A replay rides at 60 frames a second of game time whatever the clock says, as in `ravik
        // sim`: on a slow machine it runs slower than real time but takes the very same ride.
        e.Tick(replay ? 1.0f / 60.0f : dt);
        services::ReapUrlLaunchers();
        // Without vertical sync (or while minimised) keep to about 120 frames a second.
        const auto spent = Clock::now() - now;
        if (window->minimized() || spent < std::chrono::milliseconds(8))
            std::this_thread::sleep_until(now + std::chrono::milliseconds(window->minimized() ? 50 : 8));
    }
    if (o.screenshotFile && !window->SaveScreenshot(*o.screenshotFile)) return 1;
    store->Save();
    // The window is remembered as the player left it; a file the player broke is left alone.
    if (settings.problem.empty()) {
        services::PlayerSettings& kept = settings.settings;
        const services::PlayerSettings before = kept;
        kept.fullscreen = window->fullscreen();
        if (!kept.fullscreen && window->windowWidth() > 0) {
            kept.windowWidth = window->windowWidth();
            kept.windowHeight = window->windowHeight();
        }
        std::string error;
        if ((!settings.found || kept.ToJson() != before.ToJson() || kept.quality != loadedQuality) &&
            !services::SavePlayerSettings(settingsFile, kept, error))
            engine::Log::Warning(error);
    }
    LeaveReminderWaiter();
    if (script && script->failed()) {
        err << "ravik: " << script->failure() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace app
