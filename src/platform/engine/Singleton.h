#pragma once
// Components that exist once per run and survive scene loads (the advert manager, the fuel panel,
// the reminders): the first one becomes the instance and is kept across scene loads; a copy that a
// later scene load brings deactivates and destroys its object at once, so nothing on it starts.

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace engine {

// Call from Awake. True when `self` is the instance kept; false for a copy that is going away.
template <class T>
bool KeepSingleInstance(T& self, Handle<T>& instance) {
    if (instance && instance.get() != &self) {
        self.gameObject().SetActive(false);
        self.engine().Destroy(&self.gameObject());
        return false;
    }
    instance = &self;
    self.engine().DontDestroyOnLoad(self.gameObject());
    return true;
}

}  // namespace engine
