/*
 * Runs the scene: it owns the objects, drives their components through a frame in Tick, and
 * resumes sequences and delayed calls. Waking and freeing are deferred: components built inside a
 * ConstructionScope wait in m_pendingAwake until the outermost scope closes, and Destroy only
 * marks, leaving the freeing to ProcessDestruction after the frame's hooks. Hooks can therefore
 * create and destroy while the component lists are walked by index. m_phaseSerial and the frame
 * count keep a wait or call made during a pass from being served in that same pass. Scene changes
 * are built from these same parts.
 */
#include "platform/engine/Engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "platform/engine/Log.h"

namespace engine {

namespace {
// The engine constructed last. Each engine remembers the one before it and puts it back when
// destroyed, so engines should be destroyed in reverse order of construction.
Engine* g_current = nullptr;

// Lists a parent before its children; ProcessDestruction relies on that order when it frees them
// in reverse. Callers get a flat copy, so hooks they run may change the hierarchy without
// disturbing the walk.
void CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (Transform* child : root.transform().children()) CollectSubtree(child->gameObject(), out);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Coroutine glue

namespace detail {
// Called by the awaiters when a sequence reaches a wait. The state pointer comes from
// StartCoroutine for the root and is copied from parent to child when a nested task is awaited.
void Suspend(Task::Handle h, WaitKind kind, double amount, std::function<bool()> predicate) {
    CoroutineState* state = h.promise().state;
    if (!state || !state->engine) {
        Log::Error("A sequence waited without being started by StartCoroutine; it will never resume");
        return;
    }
    // The innermost waiting sequence, not the root: ResumeOne continues right here, and the
    // parents follow through their continuations as each child ends.
    state->resumePoint = h;
    state->engine->SuspendCoroutine(*state, kind, amount, std::move(predicate));
}
}  // namespace detail

// Runs when a sequence reaches its end. A nested one hands control straight to its parent, whose
// await_resume rethrows any exception the child stored. A root marks the state finished and
// returns control to ResumeOne, which destroys the frame; the frame must stay suspended until
// then, since its promise still holds the exception.
std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.state) p.state->finished = true;
    return std::noop_coroutine();
}

// ---------------------------------------------------------------------------------------------
// Resources and data folder

void Resources::RegisterLoader(std::string prefix, Loader loader) {
    m_loaders.emplace_back(std::move(prefix), std::move(loader));
}

void Resources::Add(Template t) {
    // The name is copied out first, because the template is moved from on the next line. A
    // template already cached under the same name is replaced.
    std::string name = t.name();
    m_cache[name] = std::move(t);
}

// Moves the template out of the cache, so the caller owns it and a later Load of that name goes to
// the loaders again. It also ends any pointer that Load gave out for it.
std::optional<Template> Resources::Take(const std::string& name) {
    auto it = m_cache.find(name);
    if (it == m_cache.end()) return std::nullopt;
    std::optional<Template> t(std::move(it->second));
    m_cache.erase(it);
    return t;
}

// Returns a pointer into the cache, or null after logging why. A failed load is not remembered, so
// the next call tries the loader again.
const Template* Resources::Load(const std::string& name) {
    if (auto it = m_cache.find(name); it != m_cache.end()) return &it->second;
    // The longest matching prefix wins, so "LevelButton" can live beside "Level".
    const std::pair<std::string, Loader>* best = nullptr;
    // rfind from position 0 tests for a leading match only. An empty prefix matches every name
    // and, being the shortest, serves as a fallback.
    for (auto& entry : m_loaders)
        if (name.rfind(entry.first, 0) == 0 && (!best || entry.first.size() > best->first.size())) best = &entry;
    if (!best) {
        Log::Error("No resource named '" + name + "'");
        return nullptr;
    }
    std::string error;
    std::optional<Template> t = best->second(name, error);
    if (!t) {
        Log::Error("Resource '" + name + "' could not be loaded: " + (error.empty() ? "unknown error" : error));
        return nullptr;
    }
    // If the loader itself added a template under this name, emplace keeps that one and it is the
    // one returned.
    auto [it, inserted] = m_cache.emplace(name, std::move(*t));
    return &it->second;
}

std::filesystem::path DataDir() {
    namespace fs = std::filesystem;
    // A non-empty variable wins over every other place, and its folder is not checked for
    // existence.
    if (const char* env = std::getenv("RAVIK_DATA_DIR"); env && *env) return fs::path(env);
    // The error_code overloads report a failed lookup through ec instead of throwing, so a missing
    // folder just moves the search on.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Beside the program; under an install prefix (PREFIX/bin/ravik, PREFIX/share/ravik/levels);
        // or one level up (a build folder inside the source tree).
        const fs::path bin = exe.parent_path();
        for (const auto& candidate : {bin / "data", bin.parent_path() / "share" / "ravik", bin.parent_path() / "data"})
            if (fs::is_directory(candidate / "levels", ec)) return candidate;
    }
    // This file lives in src/platform/engine/ of the source tree.
    const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "data";
    if (source.is_absolute() && fs::is_directory(source, ec)) return source.lexically_normal();
    // Relative to the working directory, when no other place matched.
    return "data";
}

// ---------------------------------------------------------------------------------------------
// Life cycle

Engine::Engine() : m_wallClock(std::make_unique<WallClock>()) {
    m_previousCurrent = g_current;
    g_current = this;
}

Engine::~Engine() {
    // Objects first (their OnDestroy may still talk to services), then the services.
    for (auto& [id, obj] : m_objects) obj->m_destroying = true;
    FindablesChanged();
    m_destroyPending = true;
    ProcessDestruction();
    // Destroying a frame runs the destructors of its locals, so this is done before the remaining
    // objects and the services go.
    for (auto& s : m_coroutines)
        if (s->root) s->root.destroy();
    m_coroutines.clear();
    m_objects.clear();
    while (!m_services.empty()) m_services.pop_back();
    if (g_current == this) g_current = m_previousCurrent;
}

Engine* Engine::Current() { return g_current; }

// ---------------------------------------------------------------------------------------------
// Objects

GameObject& Engine::CreateGameObject(std::string name, Transform* parent) {
    std::uint64_t id = m_nextId++;
    auto owned = std::make_unique<GameObject>(*this, std::move(name), id);
    GameObject& obj = *owned;
    // Set while BuildSceneStep runs: the object belongs to a scene still loading in the
    // background, and its components do not wake until ActivateStagedScene clears the flag.
    obj.m_staged = m_buildStaged;
    m_objects.emplace(id, std::move(owned));
    FindablesChanged();
    if (parent) obj.transform().SetParent(parent, false);
    return obj;
}

GameObject& Engine::Instantiate(const Template& t, Transform* parent) {
    // The scope closes after the parent is set, so Awake already sees the object in its final
    // place in the hierarchy.
    ConstructionScope scope(*this);
    GameObject& root = t.Build(*this);
    if (parent) root.transform().SetParent(parent, false);
    return root;
}

GameObject& Engine::Instantiate(const Template& t, Vec3 position, const Quat& rotation, Transform* parent) {
    ConstructionScope scope(*this);
    GameObject& root = t.Build(*this);
    if (parent) root.transform().SetParent(parent, false);
    // Set after the parent and before the scope closes: changing the parent first cannot disturb
    // the pose, and Awake finds it in place.
    root.transform().SetPositionAndRotation(position, rotation);
    return root;
}

Engine::ConstructionScope::ConstructionScope(Engine& e) : m_engine(e) { ++m_engine.m_constructionDepth; }

// Only the outermost scope wakes anything. If a build step instantiates another template, the
// depth goes from 2 to 1 without effect, and the components of both wake when it reaches 0.
Engine::ConstructionScope::~ConstructionScope() {
    if (--m_engine.m_constructionDepth == 0) m_engine.FlushAwake();
}

// Marks the object and everything below it; the memory stays valid until ProcessDestruction. Null
// or an object already marked is ignored, so repeated calls do no harm.
void Engine::Destroy(GameObject* object, float delay) {
    if (!object || object->m_destroying) return;
    if (delay > 0) {
        // The delay counts game time, so it follows the time scale. The handle turns empty if the
        // object goes earlier, and the entry is then dropped.
        m_delayedDestroys.push_back({Handle<GameObject>(object), m_time.m_time + delay});
        return;
    }
    std::vector<GameObject*> subtree;
    CollectSubtree(*object, subtree);
    for (GameObject* o : subtree) o->m_destroying = true;
    FindablesChanged();
    m_destroyPending = true;
}

// Takes effect in ProcessDestruction, but the mark already keeps the component from starting, from
// its frame hooks and from new sequences.
void Engine::Destroy(Component* component) {
    if (!component || component->m_destroying) return;
    component->m_destroying = true;
    // Drops the object's remembered lookups, which could still lead to the component now marked.
    component->gameObject().ForgetLookups();
    m_componentDestroys.push_back(Handle<Component>(component));
    m_destroyPending = true;
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    // Scene changes look at the flag of the root only, so asking for a child keeps the whole tree
    // it belongs to.
    object.transform().root().gameObject().m_persistent = true;
}

// A name without a slash matches an object at any depth. With a slash, the first part picks a
// starting object and the rest is looked up below it: "/UI/Panel/Text" starts at a root named "UI"
// and searches for "Panel/Text". Without the leading slash the starting object may have a parent.
GameObject* Engine::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view path = nameOrPath;
        bool fromRoot = path.front() == '/';
        if (fromRoot) path.remove_prefix(1);
        auto slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        for (auto& [id, obj] : m_objects) {
            if (!Findable(*obj, false) || obj->name() != first) continue;
            if (fromRoot && obj->transform().parent()) continue;
            if (rest.empty()) return obj.get();
            // Another object may share the first name, so a failed lookup below this one moves on
            // to the next candidate.
            if (Transform* t = obj->transform().Find(rest); t && t->gameObject().activeInHierarchy())
                return &t->gameObject();
        }
        return nullptr;
    }
    for (auto& [id, obj] : m_objects)
        if (Findable(*obj, false) && obj->name() == nameOrPath) return obj.get();
    return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    for (auto& [id, obj] : m_objects)
        if (Findable(*obj, false) && obj->tag() == tag) return obj.get();
    return nullptr;
}

// Keeps one result list per tag and rebuilds it only when m_findSerial has moved since it was
// filled. The caller gets a copy, so it may create or destroy objects while going through it.
std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    auto it = std::find_if(m_tagSearches.begin(), m_tagSearches.end(), [&](const TagSearch& s) { return s.tag == tag; });
    if (it == m_tagSearches.end()) it = m_tagSearches.insert(it, TagSearch{std::string(tag), 0, {}});
    if (it->serial != m_findSerial) {
        it->found.clear();
        for (auto& [id, obj] : m_objects)
            if (Findable(*obj, false) && obj->tag() == tag) it->found.push_back(obj.get());
        it->serial = m_findSerial;
    }
    return it->found;
}

// The cache entry for a type, with active-only and include-inactive searches kept apart. A new
// entry has serial 0 and no results; filling it is left to the caller.
Engine::TypeSearch& Engine::TypeSearchFor(const std::type_info& type, bool includeInactive) const {
    for (TypeSearch& s : m_typeSearches)
        if (s.type == &type && s.includeInactive == includeInactive) return s;
    return m_typeSearches.emplace_back(TypeSearch{&type, includeInactive, 0, {}});
}

// Includes inactive objects and those marked for destruction but not yet freed; objects of a scene
// loading in the background are left out.
std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& [id, obj] : m_objects)
        if (!obj->transform().parent() && !obj->m_staged) out.push_back(obj.get());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Component life cycle

void Engine::OnComponentAttached(Component& c) {
    if (c.WantsFrameCallbacks()) {
        m_behaviours.push_back(&c);
        for (auto& list : m_hookCallers) list.push_back(&c);
    }
    GameObject& obj = c.gameObject();
    if (m_constructionDepth > 0 || obj.m_staged) {
        m_pendingAwake.emplace_back(&c);
        return;
    }
    if (!obj.activeInHierarchy()) return;  // woken when the object is activated
    // Set before Awake runs, so a hook that activates its own object again does not wake the
    // component twice.
    c.m_awake = true;
    if (c.WantsFrameCallbacks()) m_pendingStart.push_back(&c);
    c.Awake();
    // Awake may have disabled or destroyed the component or deactivated its object, so all three
    // are checked afresh.
    if (c.m_enabled && !c.m_destroying && obj.activeInHierarchy()) CallEnable(c);
}

void Engine::FlushAwake() {
    // Awake may create further objects; keep going until nothing is pending.
    while (!m_pendingAwake.empty()) {
        // Awake may add to m_pendingAwake, so each round works on a batch taken out of it. Handles
        // are used because a queued component may be freed before its turn.
        std::vector<Handle<Component>> batch;
        batch.swap(m_pendingAwake);
        std::vector<Handle<Component>> keep;
        for (auto& h : batch) {
            Component* c = h.get();
            if (!c || c->m_awake || c->m_destroying) continue;
            GameObject& obj = c->gameObject();
            if (obj.m_staged) {
                keep.push_back(h);
                continue;
            }
            // Dropped from the queue rather than kept: Activate wakes the component when the
            // object becomes active.
            if (!obj.activeInHierarchy()) continue;
            c->m_awake = true;
            if (c->WantsFrameCallbacks()) m_pendingStart.push_back(c);
            c->Awake();
            if (c->m_enabled && !c->m_destroying && obj.activeInHierarchy()) CallEnable(*c);
        }
        if (!keep.empty()) {
            // Staged components go back in front, in their old order, ahead of any queued during
            // this round. If nothing else was queued the sizes match and the loop ends; without
            // that test, components that cannot wake yet would keep it going forever.
            m_pendingAwake.insert(m_pendingAwake.begin(), keep.begin(), keep.end());
            if (m_pendingAwake.size() == keep.size()) break;
        }
    }
}

// Wakes components that never woke, then enables those that are enabled but have not been told.
// For an object switched off and on again only OnEnable runs, since Awake comes once.
void Engine::WakeObject(GameObject& object) {
    // By index, since Awake or OnEnable may add components to this object. The components are held
    // by pointer, so c stays valid when the vector grows.
    for (std::size_t i = 0; i < object.m_components.size(); ++i) {
        Component& c = *object.m_components[i];
        if (c.m_destroying) continue;
        if (!c.m_awake) {
            if (m_constructionDepth > 0 || object.m_staged) {
                m_pendingAwake.emplace_back(&c);
                continue;
            }
            c.m_awake = true;
            if (c.WantsFrameCallbacks()) m_pendingStart.push_back(&c);
            c.Awake();
        }
        if (c.m_enabled && !c.m_destroying && object.activeInHierarchy()) CallEnable(c);
    }
}

void Engine::Activate(GameObject& object) {
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    // A child switched off itself stays inactive under an active parent and is passed over. The
    // test is made at each object's turn, as an earlier hook may have changed the hierarchy.
    for (GameObject* o : subtree)
        if (o->activeInHierarchy()) WakeObject(*o);
}

// Calls OnDisable where OnEnable had run and ends the sequences of the whole subtree. Calls
// scheduled with Invoke are kept and still come due while the object is inactive.
void Engine::Deactivate(GameObject& object) {
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* o : subtree) {
        for (std::size_t i = 0; i < o->m_components.size(); ++i) {
            Component& c = *o->m_components[i];
            CallDisable(c);
            StopAllCoroutines(c);
        }
    }
}

void Engine::EnableComponent(Component& c) { CallEnable(c); }
void Engine::DisableComponent(Component& c) { CallDisable(c); }

// With CallDisable this keeps the two hooks strictly paired, whichever route leads here. The flag
// is set before the hook, so an OnEnable that disables its own component gets the matching
// OnDisable at once.
void Engine::CallEnable(Component& c) {
    if (c.m_enabledCalled) return;
    c.m_enabledCalled = true;
    c.OnEnable();
}

void Engine::CallDisable(Component& c) {
    if (!c.m_enabledCalled) return;
    c.m_enabledCalled = false;
    c.OnDisable();
}

// Starts the components that are ready and keeps the disabled or inactive ones waiting for a later
// call. Handled entries are set to null and erased after the loop, so indices hold while Start
// adds new components to the end, which are then reached in the same pass.
void Engine::RunStarts() {
    for (std::size_t i = 0; i < m_pendingStart.size(); ++i) {
        Component* c = m_pendingStart[i];
        if (!c || c->m_started) {
            m_pendingStart[i] = nullptr;
            continue;
        }
        if (c->m_destroying || c->gameObject().m_destroying) {
            m_pendingStart[i] = nullptr;  // going away: it never starts
            continue;
        }
        if (!c->m_enabled || !c->gameObject().activeInHierarchy()) continue;
        m_pendingStart[i] = nullptr;
        c->m_started = true;
        c->Start();
    }
    std::erase(m_pendingStart, nullptr);
}

// Calls one frame hook on each behaviour that is started, enabled and active. Those not ready keep
// their place in the list; those marked idle leave it for good. Entries are nulled during the walk
// and erased after it, so no index shifts under a running hook.
template <class F>
void Engine::ForEachBehaviour(Hook hook, F&& f) {
    // The hook's index is also its bit position, so hook 3 uses bit 8. Reordering either enum
    // alone would prune behaviours from the wrong list, and this stops the build instead.
    static_assert(Component::kIdleFixedUpdate == 1 << kFixedUpdateHook && Component::kIdleUpdate == 1 << kUpdateHook &&
                  Component::kIdleLateUpdate == 1 << kLateUpdateHook && Component::kIdleOnGUI == 1 << kOnGUIHook);
    std::vector<Component*>& list = m_hookCallers[hook];
    const unsigned idleBit = 1u << hook;
    bool pruned = false;
    // By index: a hook may add behaviours, which take their turn in this pass.
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c) continue;
        if (c->m_idleHooks & idleBit) {
            list[i] = nullptr;
            pruned = true;
            continue;
        }
        if (!c->m_started || !c->m_enabled || c->m_destroying) continue;
        if (c->gameObject().m_destroying || !c->gameObject().activeInHierarchy()) continue;
        f(*c);
    }
    if (pruned) std::erase(list, nullptr);
}

void Engine::CallOnGUI() {
    ForEachBehaviour(kOnGUIHook, [](Component& c) { c.OnGUI(); });
}

// ---------------------------------------------------------------------------------------------
// Frame

void Engine::Tick(float realDeltaSeconds) {
    if (realDeltaSeconds < 0) realDeltaSeconds = 0;
    m_inFrame = true;
    ++m_time.m_frameCount;
    m_time.m_unscaledDeltaTime = realDeltaSeconds;
    m_time.m_unscaledTime += realDeltaSeconds;
    // Only game time is limited and scaled. With a maximum of 0.1 and a time scale of 0.5, a frame
    // of 0.4 s adds 0.4 to the unscaled clock but 0.05 to the game clock.
    const float clamped = std::min(realDeltaSeconds, m_time.m_maximumDeltaTime);
    m_time.m_deltaTime = clamped * m_time.m_timeScale;
    m_time.m_time += m_time.m_deltaTime;
    // The first frame sets the value outright; later ones move it a fifth of the way, so a frame
    // of 0.020 after a smooth 0.010 gives 0.012.
    m_time.m_smoothDeltaTime = m_time.m_frameCount == 1
                                   ? m_time.m_deltaTime
                                   : m_time.m_smoothDeltaTime + (m_time.m_deltaTime - m_time.m_smoothDeltaTime) * 0.2f;

    for (std::size_t i = 0; i < m_services.size(); ++i) m_services[i]->OnFrameStart();

    RunStarts();

    m_phase = Phase::Fixed;
    m_time.m_fixedAccumulator += m_time.m_deltaTime;
    const double step = m_time.m_fixedDeltaTime;
    // Time left over is carried to the next frame: with a step of 0.02, an accumulated 0.05 runs
    // two steps and keeps 0.01. The small tolerance stops rounding from delaying a step that is
    // due; it can leave a tiny negative remainder, which is cleared after the loop.
    while (m_time.m_fixedAccumulator + 1e-7 >= step) {
        m_time.m_fixedAccumulator -= step;
        m_time.m_fixedTime += step;
        m_time.m_inFixedStep = true;
        ForEachBehaviour(kFixedUpdateHook, [](Component& c) { c.FixedUpdate(); });
        for (std::size_t i = 0; i < m_services.size(); ++i) m_services[i]->OnFixedStep(static_cast<float>(step));
        m_time.m_inFixedStep = false;
        // Components made during this step start before the next step's FixedUpdate, which would
        // otherwise pass over them.
        RunStarts();
    }
    if (m_time.m_fixedAccumulator < 0) m_time.m_fixedAccumulator = 0;

    m_phase = Phase::Update;
    RunStarts();
    ForEachBehaviour(kUpdateHook, [](Component& c) { c.Update(); });

    m_phase = Phase::Coroutines;
    // Also advances m_phaseSerial, which RunInvokes compares against, so it must come first. A
    // zero-delay call made in Update runs this frame, while one made by a sequence here waits for
    // the next.
    ResumeCoroutines(false);
    RunInvokes();
    CompactCoroutines();

    m_phase = Phase::Late;
    RunStarts();  // objects made by sequences start before their first LateUpdate
    ForEachBehaviour(kLateUpdateHook, [](Component& c) { c.LateUpdate(); });

    m_phase = Phase::Render;
    for (std::size_t i = 0; i < m_services.size(); ++i) m_services[i]->OnRender();
    for (std::size_t i = 0; i < m_services.size(); ++i) m_services[i]->OnGui();

    m_phase = Phase::EndOfFrame;
    RunStarts();  // ... and before the end-of-frame sequences of the frame that made them
    ResumeCoroutines(true);
    CompactCoroutines();

    ProcessDestruction();

    if (m_pendingScene) {
        // Copied and cleared before the switch, so a LoadScene made by the new scene's Awake stays
        // requested for the next frame. A pending switch takes precedence over the background load
        // and cancels it.
        int index = *m_pendingScene;
        m_pendingScene.reset();
        SwitchScene(index, false);
    } else if (m_asyncLoad) {
        AsyncLoad& load = *m_asyncLoad;
        auto it = m_scenes.find(load.index);
        const std::size_t steps = it == m_scenes.end() ? 0 : it->second.steps.size();
        // One build step per frame. With four steps the progress goes 0.225, 0.45, 0.675, 0.9, and
        // activation comes in the fifth frame at the earliest. It stays at 0.9 for as long as
        // allowSceneActivation is false.
        if (load.nextStep < steps) {
            BuildSceneStep(load.index, load.nextStep++);
            load.op->progress = 0.9f * static_cast<float>(load.nextStep) / static_cast<float>(steps);
        } else {
            load.op->progress = 0.9f;
            if (load.op->allowSceneActivation) ActivateStagedScene();
        }
    }

    for (std::size_t i = 0; i < m_services.size(); ++i) m_services[i]->OnFrameEnd();
    m_phase = Phase::Idle;
    m_inFrame = false;
}

void Engine::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Tick(dt);
}

// Counts unscaled time, so game time may advance by less. The slack keeps rounding from adding a
// frame: 1 s at 0.25 takes four. dt must be above 0 for the loop to end.
void Engine::RunSeconds(float seconds, float dt) {
    const double end = m_time.m_unscaledTime + seconds - 1e-6;
    while (m_time.m_unscaledTime < end) Tick(dt);
}

// ---------------------------------------------------------------------------------------------
// Sequences and delayed calls

Coroutine Engine::StartCoroutine(Component& owner, Task task) {
    if (!task.valid()) return {};
    if (!owner.gameObject().activeInHierarchy() || owner.m_destroying) {
        Log::Warning("Sequence of " + owner.TypeName() + " on '" + owner.gameObject().name() +
                     "' not started: its object is inactive or being destroyed");
        return {};
    }
    auto state = std::make_unique<CoroutineState>();
    CoroutineState& s = *state;
    s.id = m_nextCoroutineId++;
    s.engine = this;
    s.owner = &owner;
    s.ownerLife = owner.lifetime().Watch();
    // From here the frame belongs to the state's root handle, and the code that ends the sequence
    // must destroy it.
    Task::Handle h = task.Release();
    h.promise().state = &s;
    s.root = h;
    s.resumePoint = h;
    // Listed before the first resume, so a stop requested from inside the sequence finds it. The
    // state is held by pointer, so s stays valid if that run starts more sequences.
    m_coroutines.push_back(std::move(state));
    ResumeOne(s);
    return Coroutine{s.id};
}

// Records what to wait for and when the wait began. Deadlines are absolute on their own clock:
// WaitForSeconds{2} at game time 5 is due at 7, however the time scale changes meanwhile.
void Engine::SuspendCoroutine(CoroutineState& s, WaitKind kind, double amount, std::function<bool()> predicate) {
    s.wait = kind;
    s.predicate = std::move(predicate);
    s.suspendedInPhase = m_phaseSerial;
    s.suspendedInFrame = m_time.m_frameCount;
    if (kind == WaitKind::GameSeconds) s.until = m_time.m_time + amount;
    if (kind == WaitKind::RealSeconds) s.until = m_time.m_unscaledTime + amount;
}

// Continues a sequence until its next wait or its end, then frees it if it finished or was stopped
// meanwhile.
void Engine::ResumeOne(CoroutineState& s) {
    if (!s.root || s.finished) return;
    // While this is set, the stop functions only mark the sequence, since a coroutine frame must
    // not be destroyed while it is executing.
    s.running = true;
    s.wait = WaitKind::None;
    std::coroutine_handle<> h = s.resumePoint;
    h.resume();
    s.running = false;
    if (s.finished || s.stopped) {
        auto root = Task::Handle::from_address(s.root.address());
        // Exceptions from nested sequences have been passed up to the root by now, unless a parent
        // caught them, so looking at the root is enough.
        if (s.finished && root.promise().exception) {
            try {
                std::rethrow_exception(root.promise().exception);
            } catch (const std::exception& e) {
                Log::Error("Sequence of " + (s.ownerLife.expired() ? std::string("a destroyed component") : s.owner->TypeName()) +
                           " ended with an error: " + e.what());
            } catch (...) {
                Log::Error("Sequence ended with an unknown error");
            }
        }
        // Nested tasks live in the frames of the sequences awaiting them, so destroying the root
        // frees the whole chain.
        s.root.destroy();
        s.root = {};
        s.finished = true;
    }
}

// Resumes the sequences whose wait is over, in one of two passes per frame: after Update, or at
// the end of the frame for WaitForEndOfFrame alone.
void Engine::ResumeCoroutines(bool endOfFrame) {
    ++m_phaseSerial;
    // Sequences started during this pass have already run to their first wait, so those added past
    // n are left for a later pass.
    const std::size_t n = m_coroutines.size();
    const int frame = m_time.m_frameCount;
    for (std::size_t i = 0; i < n; ++i) {
        CoroutineState* s = m_coroutines[i].get();
        if (!s->root || s->finished || s->running) continue;
        if (s->ownerLife.expired()) {
            s->root.destroy();
            s->root = {};
            s->finished = true;
            continue;
        }
        bool ready = false;
        // The waits served after Update need a later frame than the one they began in, so even
        // WaitForSeconds{0} skips to the next frame.
        const bool laterFrame = s->suspendedInFrame < frame;
        switch (s->wait) {
            case WaitKind::EndOfFrame: ready = endOfFrame && s->suspendedInPhase < m_phaseSerial; break;
            case WaitKind::NextFrame: ready = !endOfFrame && laterFrame; break;
            case WaitKind::GameSeconds: ready = !endOfFrame && laterFrame && m_time.m_time + 1e-9 >= s->until; break;
            case WaitKind::RealSeconds:
                ready = !endOfFrame && laterFrame && m_time.m_unscaledTime + 1e-9 >= s->until;
                break;
            case WaitKind::Until: ready = !endOfFrame && laterFrame && (!s->predicate || s->predicate()); break;
            case WaitKind::None: break;
        }
        if (ready) ResumeOne(*s);
    }
}

// Finished states are only erased here, between passes, so that the index loops over m_coroutines
// never see entries move.
void Engine::CompactCoroutines() {
    std::erase_if(m_coroutines, [](const std::unique_ptr<CoroutineState>& s) { return s->finished && !s->running; });
}

// Only the owner can stop a sequence; an id belonging to another component or already finished is
// ignored. A sequence stopping itself is just marked, and ResumeOne frees it once control returns.
void Engine::StopCoroutine(Component& owner, Coroutine c) {
    for (auto& s : m_coroutines) {
        if (s->id != c.id || s->owner != &owner || s->finished) continue;
        s->stopped = true;
        if (!s->running && s->root) {
            s->root.destroy();
            s->root = {};
            s->finished = true;
        }
    }
}

void Engine::StopAllCoroutines(const Component& owner) {
    for (std::size_t i = 0; i < m_coroutines.size(); ++i) {
        CoroutineState& s = *m_coroutines[i];
        if (s.owner != &owner || s.finished) continue;
        s.stopped = true;
        if (!s.running && s.root) {
            s.root.destroy();
            s.root = {};
            s.finished = true;
        }
    }
}

void Engine::Invoke(Component& owner, std::function<void()> fn, float delay) {
    // A negative delay counts as 0. The serial records the current pass, so a call scheduled from
    // another delayed call waits at least until the next frame.
    m_invokes.push_back({&owner, owner.lifetime().Watch(), m_time.m_time + std::max(0.0f, delay), m_phaseSerial,
                         std::move(fn)});
}

void Engine::CancelInvoke(const Component& owner) {
    std::erase_if(m_invokes, [&](const DelayedCall& d) { return d.owner == &owner; });
}

void Engine::RunInvokes() {
    // Due calls are moved out before any of them runs, because they may schedule or cancel calls
    // and so change m_invokes.
    std::vector<DelayedCall> due;
    for (auto it = m_invokes.begin(); it != m_invokes.end();) {
        if (it->life.expired()) {
            it = m_invokes.erase(it);
        } else if (it->at <= m_time.m_time + 1e-9 && it->phaseSerial < m_phaseSerial) {
            due.push_back(std::move(*it));
            it = m_invokes.erase(it);
        } else {
            ++it;
        }
    }
    // Earlier deadlines run first, and calls due at the same time keep the order in which they
    // were made.
    std::stable_sort(due.begin(), due.end(), [](const DelayedCall& a, const DelayedCall& b) { return a.at < b.at; });
    for (auto& d : due)
        if (!d.life.expired() && d.fn) d.fn();
}

// ---------------------------------------------------------------------------------------------
// Destruction

void Engine::ProcessDestruction() {
    for (auto it = m_delayedDestroys.begin(); it != m_delayedDestroys.end();) {
        if (!it->object) {
            it = m_delayedDestroys.erase(it);
        } else if (it->at <= m_time.m_time + 1e-9) {
            GameObject* o = it->object.get();
            it = m_delayedDestroys.erase(it);
            std::vector<GameObject*> subtree;
            CollectSubtree(*o, subtree);
            for (GameObject* x : subtree) x->m_destroying = true;
            FindablesChanged();
            m_destroyPending = true;
        } else {
            ++it;
        }
    }
    // OnDestroy may destroy further objects; settle them in the same frame.
    for (int round = 0; m_destroyPending && round < 8; ++round) {
        m_destroyPending = false;
        std::vector<Handle<Component>> comps;
        comps.swap(m_componentDestroys);
        for (auto& h : comps)
            if (Component* c = h.get()) DestroyComponentNow(*c);

        std::vector<GameObject*> roots;
        for (auto& [id, obj] : m_objects) {
            if (!obj->m_destroying) continue;
            Transform* p = obj->transform().parent();
            // Only the topmost marked objects, since CollectSubtree adds the rest. Starting from
            // marked children too would list them twice. It also picks up children attached after
            // the mark was set.
            if (!p || !p->gameObject().m_destroying) roots.push_back(obj.get());
        }
        if (roots.empty()) continue;
        std::vector<GameObject*> doomed;
        for (GameObject* r : roots) CollectSubtree(*r, doomed);
        // The disabling pass covers all doomed objects before the first OnDestroy, so each
        // OnDestroy finds the whole group disabled but still in memory.
        for (GameObject* o : doomed)
            for (std::size_t i = 0; i < o->m_components.size(); ++i) {
                Component& c = *o->m_components[i];
                c.m_destroying = true;
                o->ForgetLookups();  // OnDisable below may look its siblings up
                CallDisable(c);
                StopAllCoroutines(c);
                CancelInvoke(c);
            }
        for (GameObject* o : doomed)
            for (std::size_t i = 0; i < o->m_components.size(); ++i) {
                Component& c = *o->m_components[i];
                if (c.m_awake) c.OnDestroy();
            }
        std::unordered_set<const Component*> gone;
        for (GameObject* o : doomed) {
            // From here handles to these objects and components read as empty, and their sequences
            // and delayed calls count as ownerless.
            o->m_lifetime.End();
            for (auto& c : o->m_components) {
                c->m_lifetime.End();
                gone.insert(c.get());
            }
        }
        std::erase_if(m_behaviours, [&](Component* c) { return gone.count(c) != 0; });
        for (auto& list : m_hookCallers) std::erase_if(list, [&](Component* c) { return gone.count(c) != 0; });
        std::erase_if(m_pendingStart, [&](Component* c) { return c && gone.count(c) != 0; });
        for (GameObject* r : roots) {
            // A doomed root may hang under an object that lives on, which must not keep a pointer
            // to it in its list of children.
            if (Transform* p = r->transform().parent()) {
                auto& siblings = p->m_children;
                siblings.erase(std::remove(siblings.begin(), siblings.end(), &r->transform()), siblings.end());
                r->transform().m_parent = nullptr;
                r->transform().Stamp();
                Transform::HierarchyChanged();
                r->RefreshActiveInHierarchy();
            }
        }
        // Children first, so no transform outlives the object that holds it as a child.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) m_objects.erase((*it)->id());
        FindablesChanged();
    }
}

// The same sequence of steps for a single component whose object stays. The object is fetched
// first because erasing the component from its list frees c.
void Engine::DestroyComponentNow(Component& c) {
    GameObject& obj = c.gameObject();
    CallDisable(c);
    StopAllCoroutines(c);
    CancelInvoke(c);
    if (c.m_awake) c.OnDestroy();
    c.m_lifetime.End();
    std::erase(m_behaviours, &c);
    for (auto& list : m_hookCallers) std::erase(list, &c);
    std::erase(m_pendingStart, &c);
    auto& list = obj.m_components;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::unique_ptr<Component>& p) { return p.get() == &c; }),
               list.end());
    obj.ForgetLookups();
}

// ---------------------------------------------------------------------------------------------
// Scenes

void Engine::RegisterScene(int index, SceneDefinition definition) { m_scenes[index] = std::move(definition); }

void Engine::LoadScene(int index) {
    if (m_scenes.find(index) == m_scenes.end()) {
        Log::Error("Scene " + std::to_string(index) + " is not registered");
        return;
    }
    // Within a frame the switch waits until after destruction, so hooks do not lose their scene
    // midway, and the last request wins. Between frames it happens at once.
    if (m_inFrame)
        m_pendingScene = index;
    else
        SwitchScene(index, false);
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(int index) {
    auto op = std::make_shared<AsyncOperation>();
    if (m_scenes.find(index) == m_scenes.end()) {
        Log::Error("Scene " + std::to_string(index) + " is not registered");
        // Reported as done, so a caller waiting for isDone is not left waiting for a scene that
        // does not exist.
        op->isDone = true;
        return op;
    }
    if (m_asyncLoad) {
        // A newer background load replaces an unfinished one.
        for (auto& [id, obj] : m_objects)
            if (obj->m_staged) obj->m_destroying = true;
        FindablesChanged();
        m_destroyPending = true;
        // The replaced operation is also marked done, so isDone alone does not tell that its scene
        // became active.
        m_asyncLoad->op->isDone = true;
    }
    m_asyncLoad = AsyncLoad{index, 0, op};
    return op;
}

// Builds one part of a scene as staged objects. When the scope closes, FlushAwake finds them
// staged and puts their components back in the queue.
void Engine::BuildSceneStep(int index, std::size_t step) {
    auto it = m_scenes.find(index);
    if (it == m_scenes.end() || step >= it->second.steps.size()) return;
    ConstructionScope scope(*this);
    m_buildStaged = true;
    it->second.steps[step](*this);
    m_buildStaged = false;
}

void Engine::SwitchScene(int index, bool /*staged*/) {
    if (m_asyncLoad) {
        for (auto& [id, obj] : m_objects)
            if (obj->m_staged) obj->m_destroying = true;
        FindablesChanged();
        m_asyncLoad->op->isDone = true;
        m_asyncLoad.reset();
    }
    for (auto& [id, obj] : m_objects)
        if (!obj->transform().root().gameObject().m_persistent) obj->m_destroying = true;
    FindablesChanged();
    m_destroyPending = true;
    // The old scene is taken down before the new one is built, so its OnDestroy hooks run with the
    // old m_activeScene and without any new objects around.
    ProcessDestruction();
    m_activeScene = index;
    auto it = m_scenes.find(index);
    if (it == m_scenes.end()) return;
    // One scope around all the steps: no component wakes until the whole scene exists, so Awake
    // can find objects from any step.
    ConstructionScope scope(*this);
    for (auto& step : it->second.steps) step(*this);
}

void Engine::ActivateStagedScene() {
    // Copied and cleared first, so a load requested by an OnDestroy below counts as new and does
    // not discard the objects being activated.
    AsyncLoad load = *m_asyncLoad;
    m_asyncLoad.reset();
    for (auto& [id, obj] : m_objects)
        if (!obj->m_staged && !obj->transform().root().gameObject().m_persistent) obj->m_destroying = true;
    m_destroyPending = true;
    ProcessDestruction();
    // Clearing the flag is what lets FlushAwake wake the components that have been queued since
    // their build steps.
    for (auto& [id, obj] : m_objects) obj->m_staged = false;
    FindablesChanged();
    m_activeScene = load.index;
    FlushAwake();
    load.op->progress = 1.0f;
    // Set after Awake has run, so a caller that sees isDone finds the scene awake.
    load.op->isDone = true;
}

// ---------------------------------------------------------------------------------------------
// Application

void Engine::SetApplicationPaused(bool paused) {
    // By index, as a hook may add behaviours. Disabled components are told too, as long as they
    // are awake and their object is active.
    for (std::size_t i = 0; i < m_behaviours.size(); ++i) {
        Component* c = m_behaviours[i];
        if (c && c->m_awake && !c->m_destroying && c->gameObject().activeInHierarchy()) c->OnApplicationPause(paused);
    }
}

void Engine::SetApplicationFocus(bool focused) {
    // Done before the hooks, so they run with the input already released.
    if (!focused) m_input.ReleaseAll();
    for (std::size_t i = 0; i < m_behaviours.size(); ++i) {
        Component* c = m_behaviours[i];
        if (c && c->m_awake && !c->m_destroying && c->gameObject().activeInHierarchy()) c->OnApplicationFocus(focused);
    }
}

void Engine::Quit() {
    if (m_quitRequested) return;
    // Set before the hooks, so a Quit from inside OnApplicationQuit returns at once and each
    // behaviour is told only once.
    m_quitRequested = true;
    for (std::size_t i = 0; i < m_behaviours.size(); ++i) {
        Component* c = m_behaviours[i];
        if (c && c->m_awake && !c->m_destroying && c->gameObject().activeInHierarchy()) c->OnApplicationQuit();
    }
}

}  // namespace engine
