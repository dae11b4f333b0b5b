// Cost of the prefs store: write-through writes to a file store (each one its own committed
// transaction), reads, the explicit flush and opening a store, with the in-memory store for scale.
// The file stores live under the build folder, so on the same disk as a real save rather than in a
// RAM-backed /tmp.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/storage/KeyValueStore.h"

namespace {

namespace fs = std::filesystem;
using storage::KeyValueStore;

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = std::string(RAVIK_BINARY_DIR) + "/bench-storage-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create " + pattern);
        }
        m_path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path File() const { return m_path / "prefs.sqlite"; }

private:
    fs::path m_path;
};

// A store holding a realistic save: the game's keys for fourteen levels and a few portal keys.
void FillLikeASave(KeyValueStore& store) {
    for (int level = 1; level <= 14; ++level) {
        store.SetFloat("best" + std::to_string(level), 30.0f + static_cast<float>(level));
        store.SetInt("Completed Level " + std::to_string(level) + " Times", level);
        store.SetInt("Crashed Level " + std::to_string(level) + " Times", level * 3);
    }
    store.SetInt("levelMax", 9);
    store.SetInt("TotalCash", 1200);
    store.SetInt("TotalFuelBars", 7);
    store.SetString("BikesUnlocked", "0 3 5");
    store.SetString("PlayDateFuel", "2025-03-14 10:15:00");
    store.SetString("KovraApi.1234.session", std::string(64, 'f'));
}

void BM_SetIntFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    FillLikeASave(store);
    std::int32_t cash = 0;
    for (auto _ : state) {
        if (!store.SetInt("TotalCash", ++cash)) {
            state.SkipWithError(store.LastError().c_str());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIntFile)->UseRealTime();

void BM_SetStringFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    FillLikeASave(store);
    std::string date = "2025-03-14 10:15:00";
    int n = 0;
    for (auto _ : state) {
        // A different text each time: SQLite skips rewriting a value with identical bytes.
        date[18] = static_cast<char>('0' + ++n % 10);
        if (!store.SetString("PlayDateFuel", date)) {
            state.SkipWithError(store.LastError().c_str());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetStringFile)->UseRealTime();

// Every write a new key: the table (and the log) keep growing.
void BM_SetNewKeysFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!store.SetInt("counter " + std::to_string(n), static_cast<std::int32_t>(n))) {
            state.SkipWithError(store.LastError().c_str());
        }
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetNewKeysFile)->UseRealTime();

// The write followed by the explicit flush: checkpoint and sync of the database file.
void BM_SetAndSaveFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    FillLikeASave(store);
    std::int32_t level = 0;
    for (auto _ : state) {
        if (!store.SetInt("levelMax", ++level) || !store.Save()) {
            state.SkipWithError(store.LastError().c_str());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetAndSaveFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetIntFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    FillLikeASave(store);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetInt("TotalCash"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIntFile);

void BM_GetStringFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    FillLikeASave(store);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetString("BikesUnlocked"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStringFile);

void BM_GetAbsentKeyFile(benchmark::State& state) {
    BenchFolder folder;
    KeyValueStore store(folder.File());
    FillLikeASave(store);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetFloat("best15"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAbsentKeyFile);

void BM_SetIntInMemory(benchmark::State& state) {
    KeyValueStore store = KeyValueStore::InMemory();
    FillLikeASave(store);
    std::int32_t cash = 0;
    for (auto _ : state) {
        store.SetInt("TotalCash", ++cash);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIntInMemory);

void BM_GetIntInMemory(benchmark::State& state) {
    KeyValueStore store = KeyValueStore::InMemory();
    FillLikeASave(store);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetInt("TotalCash"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIntInMemory);

// Opening an existing save at start-up, with its checks (header, quick check, schema).
void BM_OpenFile(benchmark::State& state) {
    BenchFolder folder;
    {
        KeyValueStore store(folder.File());
        FillLikeASave(store);
    }
    for (auto _ : state) {
        KeyValueStore store(folder.File());
        benchmark::DoNotOptimize(store.GetInt("levelMax"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
