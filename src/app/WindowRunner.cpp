#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

#include "app/RideControls.h"
#include "app/Runners.h"
#include "flow/MenuManager.h"
#include "platform/audio/AudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/services/Settings.h"
#include "portal/core/Kovra.h"
#include "platform/engine/Log.h"
#include "platform/render/Window.h"
#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsLog.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/OpenUrl.h"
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

int RunWindow(const PlayOptions& o, std::ostream& err) {
    std::unique_ptr<storage::KeyValueStore> store;
    try {
        store = std::make_unique<storage::KeyValueStore>(o.prefsFile ? std::filesystem::path(*o.prefsFile)
                                                                     : storage::DefaultPrefsPath());
    } catch (const storage::StoreError& e) {
        err << "ravik: " << e.what() << "\n";
        return 2;
    }
    if (!store->OpenProblem().empty()) engine::Log::Error(store->OpenProblem());
    store->SetErrorHandler([](std::string_view m) { engine::Log::Error(std::string(m)); });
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
    if (o.fullscreen) window->SetFullscreen(true);
    e.Service<audio::AudioDevice>();
    e.Service<services::WebPoll>();
    engine::Log::Info("Video: " + window->videoDriver() + ", " + window->glDescription());

    if (o.edition) scenes::SetEdition(static_cast<flow::GameName>(*o.edition));
    scenes::RegisterScenes(e);
    portal::RegisterKovraTemplate(e);
    try {
        // The portal serves the game's achievements, user levels and branding links.
        portal::Kovra::Initialize(services::Settings::Current().kovraAppId);
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("The portal client did not start: ") + ex.what());
    }
    if (o.recordFile) {
        auto& recorder = e.CreateGameObject("Recorder");
        e.DontDestroyOnLoad(recorder);
        recorder.AddComponent<RideRecorder>(*o.recordFile);
    }
    e.LoadScene(scenes::kGameScene);
    if (o.level) {
        e.RunFrames(1);  // the manager starts and opens the level list
        if (auto* manager = flow::MenuManager::Instance.get()) manager->LoadLevel(*o.level);
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto started = Clock::now();
    while (!e.quitRequested()) {
        if (o.quitAfter && std::chrono::duration<double>(Clock::now() - started).count() >= *o.quitAfter) e.Quit();
        e.input().BeginFrame();
        window->PumpEvents();
        const auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        e.Tick(dt);
        services::ReapUrlLaunchers();
        // Without vertical sync (or while minimised) keep to about 120 frames a second.
        const auto spent = Clock::now() - now;
        if (window->minimized() || spent < std::chrono::milliseconds(8))
            std::this_thread::sleep_until(now + std::chrono::milliseconds(window->minimized() ? 50 : 8));
    }
    if (o.screenshotFile && !window->SaveScreenshot(*o.screenshotFile)) return 1;
    store->Save();
    LeaveReminderWaiter();
    return 0;
}

}  // namespace app
