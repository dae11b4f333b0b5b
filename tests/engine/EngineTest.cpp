/*
 * Runs a real Engine with hand-fed frame lengths and checks hook order, coroutine waits, object
 * lifetime, searches, scene loading and clocks. Components write into a journal or counter owned
 * by the test, and the test then steps time with Tick, RunFrames or RunSeconds and compares what
 * was recorded. AddComponent and StartCoroutine already act before any frame has run, so many
 * expectations count one entry or step more than the number of frames. Destroy called between
 * frames takes effect at the end of the next one, although searches drop the object at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using namespace engine;

namespace {

// Records every hook it receives into a shared journal.
struct Recorder : Component {
    // Borrowed pointer: the vector must outlive the engine, because OnDisable and OnDestroy still
    // write to it while objects are torn down.
    std::vector<std::string>* journal = nullptr;
    std::string label;
    Recorder(std::vector<std::string>* j, std::string l) : journal(j), label(std::move(l)) {}
    void Note(const std::string& what) { journal->push_back(label + "." + what); }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

// Bare component that overrides no hook, so it can host coroutines and Invoke calls without adding
// journal entries of its own. It never reads the journal pointer, which is why other tests may
// pass nullptr.
struct Sequencer : Component {
    std::vector<std::string>* journal = nullptr;
    explicit Sequencer(std::vector<std::string>* j) : journal(j) {}
};

}  // namespace

TEST(EngineFrame, CallsHooksInFrameOrder) {
    std::vector<std::string> j;  // outlives the engine, whose shutdown still reports
    Engine e;
    auto& obj = e.CreateGameObject("a");
    auto& seq = obj.AddComponent<Sequencer>(&j);
    obj.AddComponent<Recorder>(&j, "r");
    // Awake and OnEnable run inside AddComponent because the object is active; Start is still owed
    // and comes with the first frame.
    EXPECT_EQ(j, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    j.clear();
    // The lambda captures nothing and receives the journal as a parameter. Parameters are copied
    // into the coroutine's frame, while captures would live in the temporary lambda, which is gone
    // by the time the first wait resumes.
    seq.StartCoroutine([](std::vector<std::string>* jr) -> Task {
        jr->push_back("seq.begin");
        co_await NextFrame{};
        jr->push_back("seq.nextFrame");
        co_await WaitForEndOfFrame{};
        jr->push_back("seq.endOfFrame");
    }(&j));
    // The body has already run up to its first co_await, before any frame.
    EXPECT_EQ(j, (std::vector<std::string>{"seq.begin"}));
    j.clear();
    e.Tick(0.02f);  // exactly one fixed step
    // Start precedes the first fixed step, a NextFrame wait resumes between Update and LateUpdate,
    // and WaitForEndOfFrame resumes in the same frame once LateUpdate is done.
    EXPECT_EQ(j, (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.Update", "seq.nextFrame", "r.LateUpdate",
                                           "seq.endOfFrame"}));
}

TEST(EngineFrame, FixedStepsFollowScaledTime) {
    Engine e;
    int steps = 0;
    struct Counter : Component {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void FixedUpdate() override {
            ++*n;
            // Within a fixed step deltaTime reads as the step length, not as the 1/60 of the frame
            // around it.
            EXPECT_FLOAT_EQ(time().deltaTime(), 0.02f);
        }
    };
    e.CreateGameObject("c").AddComponent<Counter>(&steps);
    // One game second holds 1 / 0.02 = 50 steps but spans 60 frames, so some frames run no step at
    // all.
    e.RunSeconds(1.0f, 1.0f / 60);
    EXPECT_EQ(steps, 50);
    steps = 0;
    e.time().SetTimeScale(0.5f);
    // At half speed the same real second is 0.5 game seconds, hence 0.5 / 0.02 = 25 steps.
    e.RunSeconds(1.0f, 1.0f / 60);
    EXPECT_EQ(steps, 25);
}

TEST(EngineSequences, GameSecondsFollowTimeScale) {
    struct Case {
        float scale;
        float waitSeconds;
    };
    // The last case adds only 0.01 * 0.0001 = 0.000001 game seconds per frame, so a clock that
    // loses small increments would resume late or not at all.
    for (Case c : {Case{1.0f, 1.0f}, Case{0.3f, 1.0f}, Case{0.0001f, 0.001f}}) {
        SCOPED_TRACE(c.scale);
        Engine e;
        e.time().SetTimeScale(c.scale);
        bool done = false;
        double realAtResume = -1;
        auto& comp = e.CreateGameObject("s").AddComponent<Sequencer>(nullptr);
        // Engine and results come in as reference parameters; they refer to locals of the loop
        // body, which outlive the frames run below.
        comp.StartCoroutine([](Engine& en, float w, bool& d, double& at) -> Task {
            co_await WaitForSeconds{w};
            d = true;
            at = en.time().realtimeSinceStartup();
        }(e, c.waitSeconds, done, realAtResume));
        // Real time the wait should take: 1 game second at scale 0.3 needs 1 / 0.3 = 3.33 real
        // seconds.
        const double realNeeded = c.waitSeconds / c.scale;
        // Stops at 95 percent of the wait, then goes on to 105 percent plus two frames. For 3.33
        // seconds that is 3.17, still waiting, and then about 3.52, done.
        e.RunSeconds(static_cast<float>(realNeeded * 0.95), 0.01f);
        EXPECT_FALSE(done);
        e.RunSeconds(static_cast<float>(realNeeded * 0.1) + 0.02f, 0.01f);
        EXPECT_TRUE(done);
        // The wait can only end on a frame boundary, so one 0.01 frame of lateness is allowed,
        // plus 0.1 percent for rounding over many frames.
        EXPECT_NEAR(realAtResume, realNeeded, 0.011 + realNeeded * 0.001);
    }
}

TEST(EngineSequences, RealtimeWaitsIgnoreTimeScale) {
    // Scale 0 is the telling case: game time stands still there, so only a wait measured in real
    // time can end.
    for (float scale : {1.0f, 0.3f, 0.0001f, 0.0f}) {
        SCOPED_TRACE(scale);
        Engine e;
        e.time().SetTimeScale(scale);
        bool done = false;
        auto& comp = e.CreateGameObject("s").AddComponent<Sequencer>(nullptr);
        comp.StartCoroutine([](bool& d) -> Task {
            co_await WaitForSecondsRealtime{0.5f};
            d = true;
        }(done));
        // 0.45 seconds falls short of the 0.5 wait; the further 0.07 brings the total to 0.52 and
        // passes it.
        e.RunSeconds(0.45f, 0.01f);
        EXPECT_FALSE(done);
        e.RunSeconds(0.07f, 0.01f);
        EXPECT_TRUE(done);
    }
}

TEST(EngineSequences, NestedSequencesWaitUntilAndStops) {
    std::vector<std::string> j;  // outlives the engine, whose shutdown still reports
    Engine e;
    auto& obj = e.CreateGameObject("s");
    auto& comp = obj.AddComponent<Sequencer>(&j);
    bool flag = false;
    auto inner = [](std::vector<std::string>& jr) -> Task {
        jr.push_back("inner.start");
        co_await NextFrame{};
        jr.push_back("inner.end");
    };
    // The inner lambda is passed by value, so the outer coroutine's frame holds its own copy to
    // call.
    comp.StartCoroutine([](std::vector<std::string>& jr, bool& f, decltype(inner) in) -> Task {
        // Awaiting a Task makes it part of this sequence: the next line runs only after inner has
        // got through its own NextFrame and returned.
        co_await in(jr);
        jr.push_back("outer.afterInner");
        // The predicate refers through f to the test's local flag, so setting that flag between
        // frames is enough to release the wait.
        co_await WaitUntil{[&f] { return f; }};
        jr.push_back("outer.flag");
        co_await WaitForSeconds{100};
        jr.push_back("never");
    }(j, flag, inner));
    // More frames than inner needs, which shows that the outer sequence is held by the false flag
    // and not by a lack of frames.
    e.RunFrames(3);
    EXPECT_EQ(j, (std::vector<std::string>{"inner.start", "inner.end", "outer.afterInner"}));
    flag = true;
    e.RunFrames(1);
    EXPECT_EQ(j.back(), "outer.flag");
    // The sequence is now parked in its 100 second wait. Running 101 seconds passes that deadline,
    // so an entry still scheduled would log its last line.
    comp.StopAllCoroutines();
    e.RunSeconds(101);
    EXPECT_EQ(j.back(), "outer.flag");
}

TEST(EngineSequences, WaitUntilKeepsWhatItsPredicateCaptures) {
    Engine e;
    auto& comp = e.CreateGameObject("s").AddComponent<Sequencer>(nullptr);
    auto shared = std::make_shared<int>(0);
    int resumed = 0;
    comp.StartCoroutine([](std::shared_ptr<int> value, int& count) -> Task {
        // This predicate owns a share of the value, so whatever WaitUntil keeps of it also keeps
        // the integer alive.
        std::function<bool()> ready = [value] { return *value > 0; };
        co_await WaitUntil{ready};
        ++count;
        // Here the capture is a reference to the coroutine's own parameter, which stays valid
        // across the wait because it lives in the coroutine frame.
        co_await WaitUntil{[&value] { return *value > 1; }};
        ++count;
        // A named awaiter must still hold its predicate after the first wait has finished, or the
        // second pass of the loop would have nothing to ask.
        WaitUntil again{[&value] { return *value > 2; }};
        for (int i = 0; i < 2; ++i) {  // one awaiter waited on twice
            co_await again;
            ++count;
        }
    }(shared, resumed));
    // Each value opens just the waits it satisfies: 0 opens none, 1 opens the first, 2 the second,
    // and 3 both passes of the loop, so resumed reads 0, 1, 2 and 4.
    e.RunFrames(3);
    EXPECT_EQ(resumed, 0);
    *shared = 1;
    e.RunFrames(2);
    EXPECT_EQ(resumed, 1);
    *shared = 2;
    e.RunFrames(2);
    EXPECT_EQ(resumed, 2);
    *shared = 3;
    e.RunFrames(3);
    EXPECT_EQ(resumed, 4);
    // When the sequence ends, its parameter, the function object and the awaiters must all be
    // released. Any copy left behind would keep the count above 1.
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(EngineObjects, AnObjectDestroyedBeforeItsFirstFrameNeverStarts) {
    std::vector<std::string> j;
    Engine e;
    auto& obj = e.CreateGameObject("a");
    obj.AddComponent<Recorder>(&j, "a");
    // The object has been awake since AddComponent, so it still gets the matching OnDisable and
    // OnDestroy, but no Start, though a frame runs before it is gone.
    e.Destroy(&obj);
    e.RunFrames(1);
    EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}));
}

TEST(EngineSequences, StopWithTheirComponentOrObject) {
    Engine e;
    int ticks = 0;
    auto counting = [](int& n) -> Task {
        for (;;) {
            ++n;
            co_await NextFrame{};
        }
    };
    auto& a = e.CreateGameObject("a");
    a.AddComponent<Sequencer>(nullptr).StartCoroutine(counting(ticks));
    e.RunFrames(3);
    // One count when the coroutine starts plus one for each of the three frames.
    EXPECT_EQ(ticks, 4);
    a.SetActive(false);  // deactivation stops the sequence for good
    e.RunFrames(3);
    a.SetActive(true);
    e.RunFrames(3);
    EXPECT_EQ(ticks, 4);

    int other = 0;
    auto& b = e.CreateGameObject("b");
    b.AddComponent<Sequencer>(nullptr).StartCoroutine(counting(other));
    e.Destroy(&b);  // outside a frame: gone at the end of the next one, which still resumes it
    e.RunFrames(3);
    // One count at the start and one in the frame that removes the object; the other two frames
    // add nothing.
    EXPECT_EQ(other, 2);
}

TEST(EngineSequences, StoppingItselfEndsAtTheNextWait) {
    Engine e;
    auto& comp = e.CreateGameObject("s").AddComponent<Sequencer>(nullptr);
    std::vector<int> seen;
    comp.StartCoroutine([](Component& self, std::vector<int>& s) -> Task {
        s.push_back(1);
        co_await NextFrame{};
        self.StopAllCoroutines();
        s.push_back(2);  // still runs: a sequence stops at its next wait
        co_await NextFrame{};
        s.push_back(3);
    }(comp, seen));
    // Four frames would be enough to reach the third entry if the stop had not taken hold.
    e.RunFrames(4);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(EngineSequences, ExceptionIsLoggedAndEndsTheSequence) {
    Engine e;
    // Must be alive while the frames run, since it collects what is logged when the coroutine
    // throws.
    Log::Capture log;
    auto& comp = e.CreateGameObject("s").AddComponent<Sequencer>(nullptr);
    comp.StartCoroutine([]() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }());
    // The first frame resumes the coroutine and makes it throw. The exception must not leave
    // RunFrames, and the second frame shows that the engine carries on.
    e.RunFrames(2);
    EXPECT_TRUE(log.ContainsSubstring("boom"));
}

TEST(EngineSequences, InvokeRunsOnceAfterDelayUnlessOwnerIsGone) {
    Engine e;
    int calls = 0;
    auto& a = e.CreateGameObject("a").AddComponent<Sequencer>(nullptr);
    a.Invoke([&] { ++calls; }, 0.1f);
    auto& b = e.CreateGameObject("b");
    // Adds 100 instead of 1, so a call made for the destroyed owner would show as 101 and could
    // not be mistaken for a repeat of the first.
    b.AddComponent<Sequencer>(nullptr).Invoke([&] { calls += 100; }, 0.1f);
    e.Destroy(&b);
    e.RunSeconds(0.05f);
    EXPECT_EQ(calls, 0);
    // Now at 0.15 seconds, past the 0.1 delay. The further second below shows that the call does
    // not repeat.
    e.RunSeconds(0.1f);
    EXPECT_EQ(calls, 1);
    e.RunSeconds(1.0f);
    EXPECT_EQ(calls, 1);
}

TEST(EngineObjects, DestroyDuringIterationIsDeferred) {
    std::vector<std::string> j;  // outlives the engine, whose shutdown still reports
    Engine e;
    struct Killer : Component {
        std::vector<GameObject*> victims;
        void Update() override {
            // Runs while the engine is walking its components, so Destroy may only mark here;
            // removing at once would pull objects, this one included, from under the running
            // frame.
            for (auto* v : victims) engine().Destroy(v);
        }
    };
    auto& killerObj = e.CreateGameObject("killer");
    auto& killer = killerObj.AddComponent<Killer>();
    for (int i = 0; i < 3; ++i) {
        auto& v = e.CreateGameObject("v" + std::to_string(i));
        v.AddComponent<Recorder>(&j, "v" + std::to_string(i));
        killer.victims.push_back(&v);
    }
    killer.victims.push_back(&killerObj);  // itself too
    // Points at v1, whose address must not be used after the frame; the handle can still be asked.
    Handle<GameObject> h(killer.victims[1]);
    j.clear();
    // A single frame is enough because Destroy is called inside it: all four objects, the killer
    // among them, are gone when it ends.
    e.Tick(0.001f);
    EXPECT_FALSE(h);
    EXPECT_EQ(e.objectCount(), 0u);
    // Victims that come after the killer were already marked, so they never got Update this frame.
    EXPECT_EQ(std::count(j.begin(), j.end(), "v1.Update"), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "v1.OnDestroy"), 1);
}

TEST(EngineObjects, HandlesReadMissingAfterDestruction) {
    Engine e;
    auto& parent = e.CreateGameObject("p");
    // Only the parent is destroyed below, so the handles to the child and its component test that
    // removal reaches down the tree.
    auto& child = e.CreateGameObject("c", &parent.transform());
    auto& comp = child.AddComponent<Sequencer>(nullptr);
    Handle<GameObject> hp(&parent), hc(&child);
    Handle<Sequencer> hs(&comp);
    // A handle to a derived component converts to one of its base and must go empty along with it.
    Handle<Component> hbase = hs;
    // Delayed by 0.5 seconds: after 0.3 the handles still hold, after 0.6 they read as missing.
    e.Destroy(&parent, 0.5f);
    e.RunSeconds(0.3f);
    EXPECT_TRUE(hc && hs && hbase);
    e.RunSeconds(0.3f);
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hs);
    EXPECT_FALSE(hbase);
    EXPECT_EQ(hs.get(), nullptr);
}

TEST(EngineObjects, TemplateWakesAfterTheWholeTreeIsBuilt) {
    Engine e;
    // Looks for descendants that the builder creates after adding this component. An Awake run
    // straight from AddComponent, as happens outside a template, would find nothing.
    struct NeedsChild : Component {
        bool foundChild = false;
        void Awake() override { foundChild = transform().Find("Child/Grandchild") != nullptr; }
    };
    Template t("Thing", [](Engine& en) -> GameObject& {
        auto& root = en.CreateGameObject("Thing");
        root.AddComponent<NeedsChild>();
        auto& child = en.CreateGameObject("Child", &root.transform());
        en.CreateGameObject("Grandchild", &child.transform());
        return root;
    });
    // The pose goes to the root. The grandchild has no offset of its own, so it ends up at x = 5
    // as well, whatever the rotation.
    auto& a = e.Instantiate(t, {5, 1, 0}, Quat::Euler(0, 0, 90));
    EXPECT_TRUE(a.GetComponent<NeedsChild>()->foundChild);
    EXPECT_NEAR(a.transform().position().x, 5, 1e-5);
    // An engine search names the path from the root object, whereas Transform::Find above starts
    // below the transform it is called on.
    auto* gc = e.Find("Thing/Child/Grandchild");
    ASSERT_NE(gc, nullptr);
    EXPECT_NEAR(gc->transform().position().x, 5, 1e-5);
}

TEST(EngineObjects, FindByNameTagAndType) {
    Engine e;
    auto& a = e.CreateGameObject("Alpha");
    a.SetTag("Player");
    a.AddComponent<Sequencer>(nullptr);
    auto& b = e.CreateGameObject("Beta");
    b.SetTag("Player");
    b.SetActive(false);
    EXPECT_EQ(e.Find("Alpha"), &a);
    EXPECT_EQ(e.Find("Beta"), nullptr);  // inactive
    // Both objects carry the tag, but Beta is inactive and is left out.
    EXPECT_EQ(e.FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(e.FindObjectOfType<Sequencer>(), a.GetComponent<Sequencer>());
    e.Destroy(&a);
    // No frame has run since Destroy, yet Alpha is already skipped; Beta is still inactive, so
    // nothing is left to find.
    EXPECT_EQ(e.FindWithTag("Player"), nullptr);
}

TEST(EngineObjects, ActivationWakesLateAndDisablesChildren) {
    std::vector<std::string> j;  // outlives the engine, whose shutdown still reports
    Engine e;
    auto& parent = e.CreateGameObject("p");
    parent.SetActive(false);
    auto& child = e.CreateGameObject("c", &parent.transform());
    child.AddComponent<Recorder>(&j, "c");
    // Under an inactive parent even Awake is held back; it comes with the first activation and is
    // not repeated later.
    EXPECT_TRUE(j.empty());
    parent.SetActive(true);
    EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    j.clear();
    parent.SetActive(false);
    EXPECT_EQ(j, (std::vector<std::string>{"c.OnDisable"}));
    j.clear();
    // The child was switched off again before any frame ran, so neither Start nor the update hooks
    // may appear.
    e.RunFrames(2);
    EXPECT_TRUE(j.empty());
}

// Lookups and the hierarchy flag are kept between calls: each change of components, flags and
// parents shows at the next call.
TEST(EngineObjects, LookupsAndActivityFollowEveryChange) {
    Engine e;
    struct Part : Component {};
    struct Wheel : Part {};
    struct Lamp : Component {
        Part** seen = nullptr;
        // Notes which part can still be found at the moment this lamp leaves its object.
        void OnDisable() override { *seen = GetComponent<Part>(); }
    };
    auto& obj = e.CreateGameObject("bike");
    EXPECT_EQ(obj.GetComponent<Part>(), nullptr);
    auto& front = obj.AddComponent<Wheel>();
    EXPECT_EQ(obj.GetComponent<Part>(), &front);
    // Asking before a lamp exists matters: a remembered "none" has to be dropped when one is added
    // on the next line.
    EXPECT_EQ(obj.GetComponent<Lamp>(), nullptr);
    // The order of adding is essential, as components leave in that order: the head lamp goes
    // while the rear part is present, the tail lamp after it.
    auto& headLamp = obj.AddComponent<Lamp>();
    auto& rear = obj.AddComponent<Part>();
    auto& tailLamp = obj.AddComponent<Lamp>();
    // Both start with the opposite of what is expected, so a hook that never ran would fail the
    // checks below.
    Part* seenByHeadLamp = nullptr;
    Part* seenByTailLamp = &front;
    headLamp.seen = &seenByHeadLamp;
    tailLamp.seen = &seenByTailLamp;
    EXPECT_EQ(obj.GetComponent<Lamp>(), &headLamp);
    e.Destroy(&front);
    EXPECT_EQ(obj.GetComponent<Part>(), &rear);  // a leaving component is not found any more
    e.RunFrames(1);
    EXPECT_EQ(obj.GetComponent<Part>(), &rear);
    EXPECT_EQ(obj.GetComponent<Wheel>(), nullptr);
    e.Destroy(&obj);
    e.RunFrames(1);
    // Components leave one by one: the first lamp still finds the part, the last one does not.
    EXPECT_EQ(seenByHeadLamp, &rear);
    EXPECT_EQ(seenByTailLamp, nullptr);

    auto& root = e.CreateGameObject("root");
    auto& middle = e.CreateGameObject("middle", &root.transform());
    auto& leaf = e.CreateGameObject("leaf", &middle.transform());
    auto& other = e.CreateGameObject("other");
    EXPECT_TRUE(leaf.activeInHierarchy());
    root.SetActive(false);
    EXPECT_FALSE(middle.activeInHierarchy());
    EXPECT_FALSE(leaf.activeInHierarchy());
    // Leaf was inactive only because of root; under an active parent it counts as active again
    // without its own flag being touched.
    leaf.transform().SetParent(&other.transform());
    EXPECT_TRUE(leaf.activeInHierarchy());
    middle.transform().SetParent(&other.transform());
    EXPECT_TRUE(middle.activeInHierarchy());
    middle.SetActive(false);
    leaf.transform().SetParent(&middle.transform());
    EXPECT_FALSE(leaf.activeInHierarchy());
    other.SetActive(false);
    // Middle's own flag is on again, but other, two levels above leaf, is off, and one inactive
    // ancestor is enough.
    middle.SetActive(true);
    EXPECT_FALSE(leaf.activeInHierarchy());
    other.SetActive(true);
    EXPECT_TRUE(leaf.activeInHierarchy());
    EXPECT_TRUE(root.transform().children().empty());
}

// The searches by type and tag keep their answers between calls: each change of objects,
// components, tags, activity, parents and scenes shows at the next call, in creation order.
TEST(EngineObjects, SearchesFollowEveryChange) {
    struct Part : Component {};
    struct Wheel : Part {};
    Engine e;
    auto& bike = e.CreateGameObject("bike");
    auto& quad = e.CreateGameObject("quad");
    auto& shed = e.CreateGameObject("shed");
    shed.SetActive(false);
    Part* front = &bike.AddComponent<Wheel>();
    Part* rear = &bike.AddComponent<Part>();
    Part* stored = &shed.AddComponent<Wheel>();
    bike.SetTag("Player");
    using Parts = std::vector<Part*>;
    using Objects = std::vector<GameObject*>;
    // Checks all three searches after one change. The label goes into the failure trace, as every
    // call fails at the same lines.
    auto expect = [&](const char* after, const Parts& parts, const Parts& wheels, const Objects& players) {
        SCOPED_TRACE(after);
        // Each asked twice: once to fill a kept answer and once to read it.
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_EQ(e.FindObjectsOfType<Part>(), parts);
            EXPECT_EQ(e.FindGameObjectsWithTag("Player"), players);
        }
        // Copied into a vector of base pointers because vectors with different element types
        // cannot be compared.
        const std::vector<Wheel*> found = e.FindObjectsOfType<Wheel>();
        EXPECT_EQ(Parts(found.begin(), found.end()), wheels);
    };
    // A search for Part also finds the derived Wheel, and the wheel in the inactive shed is
    // missing.
    expect("start", {front, rear}, {front}, {&bike});
    Part* quadWheel = &quad.AddComponent<Wheel>();
    expect("a component added", {front, rear, quadWheel}, {front, quadWheel}, {&bike});
    quad.SetTag("Player");
    expect("a tag set", {front, rear, quadWheel}, {front, quadWheel}, {&bike, &quad});
    e.Destroy(front);
    expect("a component leaving", {rear, quadWheel}, {quadWheel}, {&bike, &quad});
    e.RunFrames(1);
    expect("a component gone", {rear, quadWheel}, {quadWheel}, {&bike, &quad});
    // Passing true includes inactive objects, so the wheel in the shed turns up too.
    EXPECT_EQ(e.FindObjectsOfType<Part>(true), (Parts{rear, quadWheel, stored}));
    shed.SetActive(true);
    expect("an object activated", {rear, quadWheel, stored}, {quadWheel, stored}, {&bike, &quad});
    bike.transform().SetParent(&shed.transform());
    // Bike's own flag stays on; it drops out because its new parent is inactive. The order below
    // is still that of creation, not of the tree.
    shed.SetActive(false);
    expect("a parent deactivated", {quadWheel}, {quadWheel}, {&quad});
    EXPECT_EQ(e.FindObjectsOfType<Part>(true), (Parts{rear, quadWheel, stored}));
    bike.transform().SetParent(nullptr);
    expect("moved out of an inactive parent", {rear, quadWheel}, {quadWheel}, {&bike, &quad});
    e.Destroy(&quad);
    expect("an object leaving", {rear}, {}, {&bike});
    e.RunFrames(1);
    auto& late = e.CreateGameObject("late");
    late.SetTag("Player");
    Part* lateWheel = &late.AddComponent<Wheel>();
    expect("an object created", {rear, lateWheel}, {lateWheel}, {&bike, &late});

    // Objects of a scene loaded in the background are found once it is switched in.
    // (Only kept objects stay, so that the switch itself destroys nothing.)
    e.Destroy(&shed);
    e.RunFrames(1);
    e.DontDestroyOnLoad(bike);
    e.DontDestroyOnLoad(late);
    SceneDefinition garage{"garage", {[](Engine& en) {
                                          auto& o = en.CreateGameObject("spare");
                                          o.SetTag("Player");
                                          o.AddComponent<Part>();
                                      }}};
    e.RegisterScene(1, garage);
    // The returned operation is polled for isDone, while each Tick moves the load forward.
    auto op = e.LoadSceneAsync(1);
    e.Tick(1.0f / 60);
    expect("a scene staged", {rear, lateWheel}, {lateWheel}, {&bike, &late});
    while (!op->isDone) e.Tick(1.0f / 60);
    GameObject* spare = e.Find("spare");
    ASSERT_NE(spare, nullptr);
    expect("a scene switched in", {rear, lateWheel, spare->GetComponent<Part>()}, {lateWheel}, {&bike, &late, spare});
}

namespace {
// A persistent singleton as the game's long-lived managers do it.
struct Keeper : Component {
    static inline Keeper* instance = nullptr;
    static inline int created = 0;
    void Awake() override {
        ++created;
        // A second copy removes itself and returns before it can take over instance or ask to be
        // kept across scenes.
        if (instance && instance != this) {
            engine().Destroy(&gameObject());
            return;
        }
        instance = this;
        engine().DontDestroyOnLoad(gameObject());
    }
    void OnDestroy() override {
        // The second copy passes through here as well and must not clear the pointer to the first.
        if (instance == this) instance = nullptr;
    }
};
}  // namespace

TEST(EngineScenes, PersistentObjectsSurviveAndSecondCopyDestroysItself) {
    Engine e;
    // Statics outlive an Engine, so they are reset here in case the test runs more than once in a
    // process.
    Keeper::instance = nullptr;
    Keeper::created = 0;
    SceneDefinition menu{"menu", {[](Engine& en) {
                                      en.CreateGameObject("Keeper").AddComponent<Keeper>();
                                      en.CreateGameObject("MenuOnly");
                                  }}};
    SceneDefinition game{"game", {[](Engine& en) { en.CreateGameObject("GameOnly"); }}};
    e.RegisterScene(0, menu);
    e.RegisterScene(1, game);
    e.LoadScene(0);
    // Read without running a frame: outside one, LoadScene has already built the scene and woken
    // its objects.
    Keeper* first = Keeper::instance;
    ASSERT_NE(first, nullptr);
    e.RunFrames(1);
    e.LoadScene(1);
    e.RunFrames(1);
    EXPECT_EQ(e.activeSceneIndex(), 1);
    EXPECT_EQ(e.Find("MenuOnly"), nullptr);
    EXPECT_NE(e.Find("GameOnly"), nullptr);
    EXPECT_EQ(Keeper::instance, first);
    e.LoadScene(0);  // from inside no frame: at once
    e.RunFrames(1);
    // The menu scene was built twice, so Awake ran twice, yet only the first Keeper is left and
    // MenuOnly exists anew.
    EXPECT_EQ(Keeper::created, 2);
    EXPECT_EQ(Keeper::instance, first);
    EXPECT_EQ(e.FindObjectsOfType<Keeper>().size(), 1u);
    EXPECT_NE(e.Find("MenuOnly"), nullptr);
}

TEST(EngineScenes, BackgroundLoadReportsProgressAndSwitchesAtTheEnd) {
    Engine e;
    SceneDefinition a{"a", {[](Engine& en) { en.CreateGameObject("A"); }}};
    SceneDefinition b{"b",
                      {[](Engine& en) { en.CreateGameObject("B1"); }, [](Engine& en) { en.CreateGameObject("B2"); },
                       [](Engine& en) { en.CreateGameObject("B3"); }}};
    e.RegisterScene(0, a);
    e.RegisterScene(1, b);
    e.LoadScene(0);
    auto op = e.LoadSceneAsync(1);
    std::vector<float> progress;
    // Each Tick runs one of the three builders, worth 0.9 / 3 = 0.3 of progress, and a fourth
    // makes the switch and reports 1.0.
    while (!op->isDone) {
        e.Tick(1.0f / 60);
        progress.push_back(op->progress);
        if (!op->isDone) {
            EXPECT_NE(e.Find("A"), nullptr);
            EXPECT_EQ(e.Find("B1"), nullptr);  // built but not live yet
        }
        // Ends the loop if the load never completes.
        ASSERT_LT(progress.size(), 10u);
    }
    const std::vector<float> expected{0.3f, 0.6f, 0.9f, 1.0f};
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-6);
    EXPECT_EQ(e.Find("A"), nullptr);
    EXPECT_NE(e.Find("B3"), nullptr);
}

TEST(EngineTime, FrameTimesAndClocks) {
    Engine e;
    e.time().SetTimeScale(0.5f);
    e.Tick(0.1f);
    EXPECT_FLOAT_EQ(e.time().deltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(e.time().unscaledDeltaTime(), 0.1f);
    EXPECT_NEAR(e.time().time(), 0.05, 1e-6);
    EXPECT_NEAR(e.time().unscaledTime(), 0.1, 1e-6);
    e.Tick(5.0f);  // a long stall is cut for the game clock but not for real time
    // The 5 second frame counts as only 1/3 second for the game, halved by the time scale: 0.05 +
    // 0.1667 = 0.2167. The real clock takes it whole: 0.1 + 5 = 5.1.
    EXPECT_NEAR(e.time().time(), 0.05 + 0.5 / 3.0, 1e-6);
    EXPECT_NEAR(e.time().unscaledTime(), 5.1, 1e-6);
    EXPECT_GT(e.time().smoothDeltaTime(), 0.05f);
}
