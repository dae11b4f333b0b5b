// Engine frame cost: a frame of a scene with many objects carrying behaviours, a sequence each,
// and a hierarchy to walk.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"

namespace {

// Writes the transform from both callbacks, so per-frame and fixed-step changes are both paid for.
struct Spinner : engine::Component {
    float angle = 0;
    void Update() override {
        angle += 90.0f * time().deltaTime();
        transform().SetLocalRotation(engine::Quat::Euler(0, 0, angle));
    }
    void FixedUpdate() override { transform().SetLocalPosition(transform().localPosition() + engine::Vec3{0.001f, 0, 0}); }
};

struct Pulse : engine::Component {
    int beats = 0;
    void Start() override {
        // The lambda captures nothing and takes the component as a parameter: a coroutine frame
        // keeps its parameters, while captures would die with the temporary closure at the end of
        // this statement.
        StartCoroutine([](Pulse& self) -> engine::Task {
            for (;;) {
                ++self.beats;
                co_await engine::WaitForSeconds{0.1f};
            }
        }(*this));
    }
};

void BM_EngineFrame(benchmark::State& state) {
    engine::Engine e;
    const int objects = static_cast<int>(state.range(0));
    engine::Transform* parent = nullptr;
    for (int i = 0; i < objects; ++i) {
        // Object 0 becomes a root, 1 to 9 hang under it, 10 starts the next tree, so 1000 objects
        // give 100 roots with nine children each.
        auto& obj = e.CreateGameObject("obj" + std::to_string(i), (i % 10) ? parent : nullptr);
        if (i % 10 == 0) parent = &obj.transform();
        obj.AddComponent<Spinner>();
        obj.AddComponent<Pulse>();
    }
    e.RunFrames(2);
    for (auto _ : state) e.Tick(1.0f / 60.0f);
    // Items are frames, not objects.
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = objects;
}
BENCHMARK(BM_EngineFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_InstantiateAndDestroy(benchmark::State& state) {
    engine::Engine e;
    engine::Template t("Thing", [](engine::Engine& en) -> engine::GameObject& {
        auto& root = en.CreateGameObject("Thing");
        for (int i = 0; i < 20; ++i) en.CreateGameObject("part", &root.transform()).AddComponent<Spinner>();
        return root;
    });
    for (auto _ : state) {
        auto& obj = e.Instantiate(t);
        e.Destroy(&obj);
        // The tick is timed as well, so a result covers the 21-object template, its destruction
        // and one frame.
        e.Tick(1.0f / 60.0f);
    }
}
BENCHMARK(BM_InstantiateAndDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
