#pragma once
// The engine: owns the scene objects, the clock, input, the random generator and the services
// (physics world, audio, renderer, web client, ...), and runs the frame.
//
// Frame order (Tick):
//   1. time advances; services' OnFrameStart (input has been fed by the back end before Tick)
//   2. pending Start calls
//   3. fixed steps, as many as the scaled time allows: FixedUpdate, then services' OnFixedStep
//      (the physics world steps and reports triggers and contacts)
//   4. pending Start calls, Update
//   5. sequences and delayed calls whose wait is over
//   6. pending Start calls, LateUpdate
//   7. services' OnRender, then the GUI pass (services' OnGui, components' OnGUI)
//   8. pending Start calls, sequences waiting for the end of the frame
//   9. deferred destruction, scene switches; services' OnFrameEnd
// Everything runs on the calling (main) thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/Coroutine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/WallClock.h"
#include "platform/input/Bindings.h"
#include "platform/input/Input.h"

namespace engine {

class Engine;

// A service that lives beside the objects and takes part in the frame (physics, audio, renderer,
// web requests). Created on first use with Engine::Service<T>(); destroyed with the engine after
// every object.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void OnFrameStart() {}
    virtual void OnFixedStep(float /*dt*/) {}
    virtual void OnRender() {}
    virtual void OnGui() {}
    virtual void OnFrameEnd() {}
};

// A recipe for an object tree: a level, a vehicle, a screen button. Instantiating runs the builder
// and then wakes the new components, so references inside the tree are set before any Awake.
class Template {
public:
    using Builder = std::function<GameObject&(Engine&)>;
    Template() = default;
    Template(std::string name, Builder builder) : m_name(std::move(name)), m_builder(std::move(builder)) {}
    const std::string& name() const { return m_name; }
    explicit operator bool() const { return static_cast<bool>(m_builder); }
    GameObject& Build(Engine& engine) const { return m_builder(engine); }

private:
    std::string m_name;
    Builder m_builder;
};

// A scene is built step by step; a background load runs one step per frame.
struct SceneDefinition {
    std::string name;
    std::vector<std::function<void(Engine&)>> steps;
};

// Progress of a background scene load. progress runs to 0.9 while building and jumps to 1 when
// the scene is switched in; with allowSceneActivation false it waits at 0.9.
struct AsyncOperation {
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;
};

// Named templates loaded from the data folder on demand, cached. Loaders are registered per
// name prefix ("Level" -> data/levels/LevelN.json).
class Resources {
public:
    using Loader = std::function<std::optional<Template>(const std::string& name, std::string& error)>;
    void RegisterLoader(std::string prefix, Loader loader);
    // Registers a ready template under an exact name.
    void Add(Template t);
    // The template, or null with an error log line naming the resource and the problem.
    const Template* Load(const std::string& name);
    // Removes a loaded template from the cache and hands it over (to another engine of the process).
    std::optional<Template> Take(const std::string& name);
    void ClearCache() { m_cache.clear(); }

private:
    std::vector<std::pair<std::string, Loader>> m_loaders;
    std::map<std::string, Template, std::less<>> m_cache;
};

// The data folder: $RAVIK_DATA_DIR, else "data" beside the executable, else share/ravik under the
// install prefix the executable sits in, else "data" one level up, else the source tree's data
// folder, else "data" under the current directory.
std::filesystem::path DataDir();

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The most recently created engine that is still alive (there is one per process in the game).
    static Engine* Current();

    // --- objects
    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
    GameObject& Instantiate(const Template& t, Transform* parent = nullptr);
    GameObject& Instantiate(const Template& t, Vec3 position, const Quat& rotation, Transform* parent = nullptr);
    // Destroyed at the end of the current (or, outside a frame, the next) frame, or once `delay`
    // game seconds have passed. Until then the object is no longer found, but its handles still work.
    void Destroy(GameObject* object, float delay = 0);
    void Destroy(Component* component);
    // Keeps a root object and its children across scene loads.
    void DontDestroyOnLoad(GameObject& object);

    // Active objects only; objects about to be destroyed are not found. The renderer and the
    // scripts repeat the same searches every frame, so the answers by tag and by component type
    // are kept until an object comes or goes, or changes its components, tag or activity.
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& [id, obj] : m_objects) {
            if (!Findable(*obj, includeInactive)) continue;
            if (T* t = obj->template GetComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        TypeSearch& search = TypeSearchFor(typeid(T), includeInactive);
        if (search.serial != m_findSerial) {
            search.found.clear();
            for (auto& [id, obj] : m_objects) {
                if (!Findable(*obj, includeInactive)) continue;
                for (auto& c : obj->components())
                    if (!c->m_destroying)
                        if (T* t = dynamic_cast<T*>(c.get())) search.found.push_back(t);
            }
            search.serial = m_findSerial;
        }
        std::vector<T*> out;
        out.reserve(search.found.size());
        for (void* t : search.found) out.push_back(static_cast<T*>(t));
        return out;
    }
    std::vector<GameObject*> RootObjects() const;
    std::size_t objectCount() const { return m_objects.size(); }

    // While a scope is open, new components wait with Awake until the outermost scope closes.
    class ConstructionScope {
    public:
        explicit ConstructionScope(Engine& e);
        ~ConstructionScope();
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

    private:
        Engine& m_engine;
    };

    // --- frame
    void Tick(float realDeltaSeconds);
    // Convenience for tests and the headless loop: `frames` frames of `dt` real seconds each.
    void RunFrames(int frames, float dt = 1.0f / 60.0f);
    // Runs frames of `dt` until `seconds` of real (unscaled) time have passed.
    void RunSeconds(float seconds, float dt = 1.0f / 60.0f);

    Time& time() { return m_time; }
    const Time& time() const { return m_time; }
    input::Input& input() { return m_input; }
    // The player's controls: which keys and pad controls make each action (the defaults until the
    // program sets the player's own).
    input::Bindings& bindings() { return m_bindings; }
    Random& random() { return m_random; }
    const WallClock& wallClock() const { return *m_wallClock; }
    void SetWallClock(std::unique_ptr<WallClock> clock) { m_wallClock = std::move(clock); }
    Resources& resources() { return m_resources; }

    // Screen size in pixels (the window's drawable size; 1280 x 720 headless).
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    void SetScreenSize(int w, int h) { m_screenWidth = w; m_screenHeight = h; }
    bool headless() const { return m_headless; }
    void SetHeadless(bool h) { m_headless = h; }

    // --- scenes
    void RegisterScene(int index, SceneDefinition definition);
    // Switches at the end of the current frame (at once when called outside a frame).
    void LoadScene(int index);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(int index);
    int activeSceneIndex() const { return m_activeScene; }
    // The name of the active scene's definition ("" before any scene or for an unregistered index).
    std::string activeSceneName() const {
        auto it = m_scenes.find(m_activeScene);
        return it == m_scenes.end() ? std::string() : it->second.name;
    }

    // --- application
    void SetApplicationPaused(bool paused);
    void SetApplicationFocus(bool focused);
    // Sends OnApplicationQuit to every component and marks the application as quitting.
    void Quit();
    bool quitRequested() const { return m_quitRequested; }

    // --- services
    template <class T> T& Service() {
        auto it = m_serviceIndex.find(std::type_index(typeid(T)));
        if (it != m_serviceIndex.end()) return static_cast<T&>(*it->second);
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        m_serviceIndex.emplace(std::type_index(typeid(T)), owned.get());
        m_services.push_back(std::move(owned));
        return ref;
    }
    // Every service that implements interface I, in creation order.
    template <class I> std::vector<I*> ServicesOf() const {
        std::vector<I*> out;
        for (auto& s : m_services)
            if (auto* i = dynamic_cast<I*>(s.get())) out.push_back(i);
        return out;
    }
    template <class T> T* FindService() const {
        auto it = m_serviceIndex.find(std::type_index(typeid(T)));
        return it == m_serviceIndex.end() ? nullptr : static_cast<T*>(it->second);
    }

    // --- internal, used by GameObject, Component and the coroutine awaiters
    // Something that searches see has changed: an object's presence, activity, tag or components.
    void FindablesChanged() { ++m_findSerial; }
    void OnComponentAttached(Component& c);
    void Activate(GameObject& object);
    void Deactivate(GameObject& object);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    Coroutine StartCoroutine(Component& owner, Task task);
    void StopCoroutine(Component& owner, Coroutine c);
    void StopAllCoroutines(const Component& owner);
    void Invoke(Component& owner, std::function<void()> fn, float delay);
    void CancelInvoke(const Component& owner);
    void SuspendCoroutine(CoroutineState& state, WaitKind kind, double amount, std::function<bool()> predicate);
    bool inFrame() const { return m_inFrame; }
    // Runs OnGUI of every active behaviour; called by the GUI service inside its frame.
    void CallOnGUI();

private:
    enum class Phase { Idle, Fixed, Update, Coroutines, Late, Render, EndOfFrame };

    bool Findable(const GameObject& obj, bool includeInactive) const {
        return !obj.m_destroying && !obj.m_staged && (includeInactive || obj.activeInHierarchy());
    }
    // A kept answer, good while `serial` equals m_findSerial. `found` holds T* for `type` T.
    struct TypeSearch {
        const std::type_info* type;
        bool includeInactive;
        std::uint64_t serial;
        std::vector<void*> found;
    };
    struct TagSearch {
        std::string tag;
        std::uint64_t serial;
        std::vector<GameObject*> found;
    };
    TypeSearch& TypeSearchFor(const std::type_info& type, bool includeInactive) const;
    void WakeObject(GameObject& object);
    void CallEnable(Component& c);
    void CallDisable(Component& c);
    void RunStarts();
    // The frame hooks, in the order of the component's idle bits.
    enum Hook { kFixedUpdateHook, kUpdateHook, kLateUpdateHook, kOnGUIHook, kHookCount };
    // Every started, enabled behaviour of an active object that may do something in `hook`.
    template <class F> void ForEachBehaviour(Hook hook, F&& f);
    void ResumeCoroutines(bool endOfFrame);
    void ResumeOne(CoroutineState& s);
    void RunInvokes();
    void CompactCoroutines();
    void ProcessDestruction();
    void DestroyNow(GameObject& object);
    void DestroyComponentNow(Component& c);
    void SwitchScene(int index, bool staged);
    void BuildSceneStep(int index, std::size_t step);
    void ActivateStagedScene();
    void FlushAwake();

    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, std::unique_ptr<GameObject>> m_objects;
    std::uint64_t m_findSerial = 1;
    mutable std::vector<TypeSearch> m_typeSearches;
    mutable std::vector<TagSearch> m_tagSearches;
    std::vector<Component*> m_behaviours;   // components with frame callbacks, in creation order
    // For each frame hook the behaviours that may do something in it, in creation order: one whose
    // hook turned out to be the empty default leaves that hook's list.
    std::array<std::vector<Component*>, kHookCount> m_hookCallers;
    std::vector<Component*> m_pendingStart;
    std::vector<Handle<Component>> m_pendingAwake;
    int m_constructionDepth = 0;

    struct DelayedDestroy {
        Handle<GameObject> object;
        double at;
    };
    std::vector<DelayedDestroy> m_delayedDestroys;
    std::vector<Handle<Component>> m_componentDestroys;
    bool m_destroyPending = false;

    struct DelayedCall {
        const Component* owner;
        std::weak_ptr<char> life;
        double at;
        std::uint64_t phaseSerial;
        std::function<void()> fn;
    };
    std::vector<DelayedCall> m_invokes;

    std::vector<std::unique_ptr<CoroutineState>> m_coroutines;
    std::uint64_t m_nextCoroutineId = 1;
    std::uint64_t m_phaseSerial = 1;

    std::map<int, SceneDefinition> m_scenes;
    int m_activeScene = -1;
    std::optional<int> m_pendingScene;
    struct AsyncLoad {
        int index;
        std::size_t nextStep = 0;
        std::shared_ptr<AsyncOperation> op;
    };
    std::optional<AsyncLoad> m_asyncLoad;
    bool m_building = false;   // a scene step is running: new objects belong to it
    bool m_buildStaged = false;

    Time m_time;
    input::Input m_input;
    input::Bindings m_bindings;
    Random m_random;
    std::unique_ptr<WallClock> m_wallClock;
    Resources m_resources;
    int m_screenWidth = 1280;
    int m_screenHeight = 720;
    bool m_headless = true;
    bool m_inFrame = false;
    bool m_quitRequested = false;
    Phase m_phase = Phase::Idle;

    std::vector<std::unique_ptr<Subsystem>> m_services;
    std::map<std::type_index, Subsystem*> m_serviceIndex;
    Engine* m_previousCurrent = nullptr;
};

}  // namespace engine
