/*
 * Holds the player's notices in one first-in, first-out queue whose front entry is the one on
 * show, plus a separate flag that changes only through SetOnShow.
 */
#include "flow/Notices.h"

#include <algorithm>
#include <deque>

namespace flow {

namespace {
// Built on the first call, so a post made during static initialisation still finds a constructed
// queue.
std::deque<Notices::Notice>& Queue() {
    static std::deque<Notices::Notice> queue;
    return queue;
}
bool g_onShow = false;
}  // namespace

void Notices::Post(std::string title, std::string text) {
    auto& q = Queue();
    if (std::any_of(q.begin(), q.end(), [&](const Notice& n) { return n.title == title && n.text == text; })) return;
    q.push_back({std::move(title), std::move(text)});
    // The one on show stays; the oldest waiting behind it gives way.
    while (q.size() > kMaxWaiting) q.erase(q.begin() + 1);
}

// Points into the queue itself: fetch it again after a Post, DismissFront or Clear.
const Notices::Notice* Notices::Front() { return Queue().empty() ? nullptr : &Queue().front(); }

void Notices::DismissFront() {
    if (!Queue().empty()) Queue().pop_front();
}

std::size_t Notices::Waiting() { return Queue().size(); }

void Notices::Clear() { Queue().clear(); }

bool Notices::OnShow() { return g_onShow; }
void Notices::SetOnShow(bool shown) { g_onShow = shown; }

}  // namespace flow
