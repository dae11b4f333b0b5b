#pragma once
// Problems the player must hear about, not only the log: a save that was damaged and moved aside,
// a save that cannot be written, a write the disk refused, a level that failed to load, a broken
// settings file. Whoever finds one posts it here; the window's notice board shows them one at a
// time over everything until the player dismisses each. Headless runs never show them (the log
// has them all).

#include <cstddef>
#include <string>

namespace flow {

class Notices {
public:
    struct Notice {
        std::string title;
        std::string text;
    };
    // Queues a notice; the same title and text already waiting is not queued twice (a failing disk
    // reports every write). At most kMaxWaiting wait; older ones give way.
    static void Post(std::string title, std::string text);
    // The notice on show, or nothing.
    static const Notice* Front();
    static void DismissFront();
    static std::size_t Waiting();
    static void Clear();
    // True while a notice board shows one; the game's keys then answer the notice only.
    static bool OnShow();
    static void SetOnShow(bool shown);

    static constexpr std::size_t kMaxWaiting = 8;
};

}  // namespace flow
