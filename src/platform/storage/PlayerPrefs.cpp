#include "platform/storage/PlayerPrefs.h"

#include <memory>

namespace storage {

namespace {
KeyValueStore* g_store = nullptr;
std::unique_ptr<KeyValueStore>& Fallback() {
    static std::unique_ptr<KeyValueStore> fallback;
    return fallback;
}
}  // namespace

void PlayerPrefs::Use(KeyValueStore* store) {
    g_store = store;
    if (!store) Fallback().reset();  // a fresh one on first use, if any comes
}

KeyValueStore& PlayerPrefs::Store() {
    if (g_store) return *g_store;
    auto& fallback = Fallback();
    if (!fallback) fallback = std::make_unique<KeyValueStore>(KeyValueStore::InMemory());
    return *fallback;
}

}  // namespace storage
