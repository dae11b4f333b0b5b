#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/PortalCommands.h"
#include "app/RideControls.h"
#include "app/Runners.h"
#include "content/Content.h"
#include "content/UserLevel.h"
#include "economy/FuelScript.h"
#include "economy/GameKeys.h"
#include "flow/MenuManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Engine.h"
#include "platform/net/WebClient.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "platform/engine/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/services/Analytics.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/UiSystem.h"
#include "ride/BodyTrigger.h"
#include "ride/CameraController.h"
#include "ride/Motorcycle_Controller.h"
#include "scenes/Scenes.h"

namespace app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// The chassis of the live vehicle, if any.
physics::Rigidbody* Chassis() {
    auto* v = ride::Motorcycle_Controller::Instance.get();
    return v ? v->body.get() : nullptr;
}

bool Shown(const engine::Handle<engine::GameObject>& h) { return h && h->activeInHierarchy(); }

}  // namespace

bool SelectBike(flow::MenuManager& manager, int bike, const char* who, std::ostream& err) {
    if (bike < 0) return true;
    if (bike >= static_cast<int>(manager.bikes.size())) {
        err << who << ": --bike " << bike << ": the garage of this edition has bikes 0 to "
            << static_cast<int>(manager.bikes.size()) - 1 << "\n";
        return false;
    }
    manager.bikeSelected = bike;
    manager._MotorCyclePrefab = manager.bikes[bike];
    return true;
}

std::string FormatReport(const SimReport& r) {
    nlohmann::ordered_json j;
    j["level"] = r.level;
    j["outcome"] = r.outcome;
    j["time"] = Round3(r.time);
    j["distance_to_finish"] = Round3(r.distanceToFinish);
    j["x"] = Round3(r.x);
    j["y"] = Round3(r.y);
    j["cash"] = r.cash;
    j["fuel"] = r.fuel;
    return j.dump();
}

namespace {

// The replay files named on the command line: files as given, folders as their .replay files in
// name order. Nothing and `error` when a name is neither.
std::optional<std::vector<std::string>> ExpandInputs(const std::vector<std::string>& names, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& name : names) {
        std::error_code ec;
        if (!fs::is_directory(name, ec)) {
            files.push_back(name);
            continue;
        }
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(name, ec))
            if (entry.path().extension() == ".replay" && !entry.is_directory()) found.push_back(entry.path().string());
        if (ec) {
            error = name + ": " + ec.message();
            return std::nullopt;
        }
        if (found.empty()) {
            error = name + ": the folder holds no .replay files";
            return std::nullopt;
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// What one ride of a batch read from files, for the next ride: the files stay as they are within a
// run. Every ride builds its scene from the same vehicles and sounds; the ride's level is kept too,
// since a batch often rides a level again at once (one level's replays sort together), and only
// that one, so that a long batch holds one level at most.
struct RideShelf {
    std::vector<engine::Template> templates;
    std::vector<std::shared_ptr<const audio::AudioClip>> sounds;
};

// One ride from a fresh engine, as a process of its own would ride it.
int RideOnce(const SimOptions& o, const Replay* replay, std::ostream& out, std::ostream& err,
             RideShelf* shelf = nullptr) {
    int level = o.level ? *o.level : (replay ? replay->level : 1);
    // A user level is downloaded with the portal session of the player's save (read, not changed).
    // A save of a logged-in player rides as the game would for them: finishes and crashes earn
    // the portal's achievements.
    const StoredSession session = o.userLevel || o.prefsFile ? ReadSessionOfSave(o.prefsFile) : StoredSession{};
    const bool withPortal = o.userLevel || session.loggedIn();
    // -1: not chosen (the build's edition, the save's bike).
    const int edition = o.edition.value_or(replay && replay->edition ? *replay->edition : -1);
    const int bike = o.bike.value_or(replay && replay->bike ? *replay->bike : -1);

    std::unique_ptr<storage::KeyValueStore> store;
    try {
        store = o.prefsFile ? std::make_unique<storage::KeyValueStore>(*o.prefsFile)
                            : std::make_unique<storage::KeyValueStore>(storage::KeyValueStore::InMemory());
    } catch (const storage::StoreError& e) {
        err << "ravik sim: " << e.what() << "\n";
        return 2;
    }
    if (!store->OpenProblem().empty()) err << "ravik sim: " << store->OpenProblem() << "\n";
    store->SetErrorHandler([](std::string_view m) { engine::Log::Error(std::string(m)); });
    storage::PlayerPrefs::Use(store.get());
    services::LocalNotifications::UseInMemory();
    // A sim records analytics only where it is told to, never in the player's file.
    services::Analytics::UseFile(o.analyticsFile ? std::filesystem::path(*o.analyticsFile) : std::filesystem::path());
    struct ResetPrefs {
        ~ResetPrefs() {
            storage::PlayerPrefs::Use(nullptr);
            services::Analytics::UseFile({});
        }
    } resetPrefs;

    engine::Engine e;
    e.SetHeadless(true);
    // Nothing is drawn and no pointer is read: the screens need no layout every frame.
    auto& ui = e.Service<ui::UiSystem>();
    ui.layoutEachFrame = false;
    ui.processInput = false;
    // The edition and the run-long flags are process-wide: each ride starts from the process's own.
    const flow::GameName buildEdition = scenes::Edition();
    struct RestoreProcessState {
        flow::GameName edition;
        ~RestoreProcessState() {
            portal::Kovra::ResetProcessState();
            scenes::SetEdition(edition);
            flow::MenuManager::_HasAutoLoggedIn = false;
        }
    } restoreProcessState{buildEdition};
    if (edition >= 0) scenes::SetEdition(static_cast<flow::GameName>(edition));
    scenes::RegisterScenes(e);
    portal::RegisterKovraTemplate(e);  // the portal client is created on first use
    struct ShelveTemplates {
        engine::Engine& engine;
        RideShelf* shelf;
        std::string level;  // the level file's template, once the ride has loaded it
        ~ShelveTemplates() {
            if (!shelf) return;
            for (flow::GameName family : {flow::GameName::BrenkMotoTrials, flow::GameName::RavikQuadTrials}) {
                int count = 0;
                const char* const* names = scenes::GarageVehicleNames(family, count);
                for (int i = 0; i < count; ++i)
                    if (auto t = engine.resources().Take(names[i])) shelf->templates.push_back(std::move(*t));
            }
            if (!level.empty())
                if (auto t = engine.resources().Take(level)) shelf->templates.push_back(std::move(*t));
            shelf->sounds = audio::AudioClip::NamedInUse();  // the scene still holds them
        }
    } shelveTemplates{e, shelf, {}};
    if (shelf) {
        for (engine::Template& t : shelf->templates) e.resources().Add(std::move(t));
        shelf->templates.clear();
    }

    // The control source, made before the scene so that it acts before the vehicle every step.
    RideControlDriver::Source source;
    if (replay) {
        source = [replay](std::size_t step, ride::Motorcycle_Controller&) { return replay->At(step); };
    } else if (o.bot) {
        source = BotSource(o.botSlips);
    } else {
        Controls held = o.hold ? *o.hold : Controls{};
        source = [held](std::size_t, ride::Motorcycle_Controller&) { return held; };
    }
    auto& driverObject = e.CreateGameObject("SimDriver");
    e.DontDestroyOnLoad(driverObject);
    driverObject.AddComponent<RideControlDriver>(source);
    // After the driver, so it records the controls the driver has just set.
    RideRecorder* recorder = o.recordFile ? &driverObject.AddComponent<RideRecorder>(*o.recordFile) : nullptr;

    if (o.subSteps) e.Service<physics::PhysicsWorld>().SetSubSteps(*o.subSteps);
    e.LoadScene(scenes::kGameScene);
    flow::MenuManager* manager = flow::MenuManager::Instance.get();
    if (!manager) {
        err << "ravik sim: the game scene has no game manager\n";
        return 1;
    }
    e.RunFrames(2, kFrame);  // start-up: the level list opens
    if (!SelectBike(*manager, bike, "ravik sim", err)) return 2;

    if (withPortal && !o.userLevel) {
        std::string error;
        if (!StartPortal(e, session, error)) {
            engine::Log::Warning("The ride goes on without the portal: " + error);
            portal::Kovra::ResetProcessState();
        }
    }
    if (o.userLevel) {
        std::string error;
        if (!StartPortal(e, session, error)) {
            err << "ravik sim: " << error << "\n";
            return 1;
        }
        if (!portal::Kovra::User::LoggedIn()) {
            err << "ravik sim: a user level is downloaded with a portal login; run ravik login first\n";
            return 1;
        }
        std::optional<engine::Template> downloaded = DownloadUserLevel(e, *o.userLevel, error);
        if (!downloaded) {
            err << "ravik sim: " << error << "\n";
            return 1;
        }
        e.resources().Add(std::move(*downloaded));
        level = content::kUserLevelNumber;
    }

    ride::BodyTrigger::finish = false;
    if (!o.userLevel) shelveTemplates.level = content::LevelName(level);  // a download is not a file of the run
    manager->LoadLevel(level);

    SimReport report;
    report.level = level;
    auto fill = [&] {
        report.time = manager->_LevelTimer;
        if (physics::Rigidbody* chassis = Chassis()) {
            engine::Vec3 p = chassis->position();
            report.x = p.x;
            report.y = p.y;
            if (manager->_FinishTransform)
                report.distanceToFinish =
                    flow::MenuManager::DistanceToFinish(manager->_FinishTransform->transform().position(), p);
        }
        report.cash = storage::PlayerPrefs::GetInt(economy::keys::TotalCash);
        report.fuel = storage::PlayerPrefs::GetInt(economy::keys::TotalFuelBars);
    };

    // Wait for the vehicle: the loader needs about two seconds.
    double waited = 0;
    while (!ride::Motorcycle_Controller::Instance && waited < 10) {
        e.Tick(kFrame);
        waited += kFrame;
        auto* fuel = economy::FuelScript::instance.get();
        if (fuel && Shown(fuel->activePanel) && !Shown(manager->_LoadScreen)) {
            report.outcome = "not_started";
            fill();
            out << FormatReport(report) << "\n";
            return 0;
        }
    }
    if (!ride::Motorcycle_Controller::Instance) {
        err << "ravik sim: level " << level << " did not load (run with --verbose for the log)\n";
        return 1;
    }

    // The camera only decides what the screen would show.
    if (auto* camera = ride::CameraController::Instance.get()) camera->SetEnabled(false);

    const double start = e.time().unscaledTime();
    double nextTrace = start;
    for (;;) {
        e.Tick(kFrame);
        auto* v = ride::Motorcycle_Controller::Instance.get();
        if (o.trace > 0 && v && e.time().unscaledTime() >= nextTrace) {
            nextTrace += o.trace;
            if (physics::Rigidbody* chassis = Chassis()) {
                const engine::Vec3 p = chassis->position(), vel = chassis->velocity();
                char line[256];
                std::snprintf(line, sizeof line,
                              "t=%6.2f x=%8.2f y=%7.2f angle=%6.1f vx=%6.2f vy=%6.2f ground=%d%d controls=%s%s%s%s\n",
                              e.time().unscaledTime() - start, p.x, p.y, chassis->transform().eulerAngles().z, vel.x,
                              vel.y, v->rearGround ? 1 : 0, v->frontGround ? 1 : 0, v->accelerate ? "a" : "",
                              v->brake ? "b" : "", v->left ? "l" : "", v->right ? "r" : "");
                err << line;
            }
        }
        if (ride::BodyTrigger::finish) {
            report.outcome = "finish";
            fill();
            // The finish flow has written its keys by now; the second after it is the win
            // screen's and the rider rolling on. Only a ride whose state outlives it (a save file,
            // analytics, a recording, the portal) rides that second, as the game would.
            if (o.prefsFile || o.analyticsFile || o.recordFile || withPortal) e.RunSeconds(1.0f, kFrame);
            break;
        }
        if (v && v->crashed) {
            report.outcome = "crash";
            fill();
            // Let the crash sequence reach its screen, which counts the crash.
            double t = 0;
            while (!Shown(manager->_CrashedSubScreen) && t < 15) {
                e.Tick(kFrame);
                t += kFrame;
            }
            break;
        }
        if (e.time().unscaledTime() - start >= o.seconds) {
            report.outcome = "timeout";
            fill();
            break;
        }
    }
    report.cash = storage::PlayerPrefs::GetInt(economy::keys::TotalCash);
    report.fuel = storage::PlayerPrefs::GetInt(economy::keys::TotalFuelBars);
    if (recorder) recorder->Flush();
    // Achievements the ride earned are on their way to the portal: let them arrive.
    if (withPortal) RunFramesUntil(e, [] { return net::WebClient::Shared().ActiveCount() == 0; }, 10);
    store->Save();
    out << FormatReport(report) << "\n";
    return 0;
}

}  // namespace

int RunSim(const SimOptions& o, std::ostream& out, std::ostream& err) {
    engine::Log::SetStderrEnabled(o.verbose);
    std::string error;
    const std::optional<std::vector<std::string>> files = ExpandInputs(o.inputFiles, error);
    if (!files) {
        err << "ravik sim: " << error << "\n";
        return 2;
    }
    if (o.recordFile && files->size() > 1) {
        err << "ravik sim: --record writes one ride: give one replay with it\n";
        return 2;
    }
    // Every replay is read before the first ride, so a bad one stops the run before any report.
    std::vector<Replay> replays;
    for (const std::string& file : *files) {
        std::optional<Replay> replay = LoadReplay(file, error);
        if (!replay) {
            err << "ravik sim: " << error << "\n";
            return 2;
        }
        replays.push_back(std::move(*replay));
    }
    if (replays.empty()) return RideOnce(o, nullptr, out, err);
    int status = 0;
    RideShelf shelf;
    for (const Replay& replay : replays) {
        const int rc = RideOnce(o, &replay, out, err, &shelf);
        if (rc == 2) return rc;
        status = std::max(status, rc);
        // Hand the ride's freed memory back, so that a long batch stays as small as one ride.
        malloc_trim(0);
    }
    return status;
}

}  // namespace app
