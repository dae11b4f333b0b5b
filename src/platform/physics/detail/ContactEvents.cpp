// Trigger and contact pairs: read from Bullet's manifolds after each step, compared with the pairs
// of the previous step, and sent to the components as enter / stay / exit in collider order.
//
// Safety while callbacks run: every callback may create, destroy, enable or disable anything.
// The world is "dispatching" meanwhile; a collider removed then is queued and its pairs end with
// exit callbacks right after the callback that removed it, before any further callback.
// Pending callbacks re-check that their pair still exists, so none reaches a removed collider.

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/physics/detail/WorldImpl.h"

namespace physics::detail {

namespace {

// Send compares the kind with the literals 0 and 1 and takes anything else as an exit, so these
// values and its branches must change together.
constexpr int kEnter = 0;
constexpr int kStay = 1;
constexpr int kExit = 2;

// Ordering by serial gives a pair one key whichever way round Bullet reports it: serials 9 and 4
// make {4, 9} both times. Whatever a record stores with a direction (normal, impulse, relative
// velocity) is relative to this order.
PairKey KeyOf(const Collider& a, const Collider& b) {
    const auto sa = Access::State(a).serial, sb = Access::State(b).serial;
    return sa < sb ? PairKey{sa, sb} : PairKey{sb, sa};
}

Rigidbody* AttachedBody(const Collider& c) { return Access::State(c).attached; }

// A missing or unregistered body counts as at rest, so against a static collider the relative
// velocity comes from the other body alone.
btVector3 VelocityOf(const Rigidbody* b) {
    if (!b) return {0, 0, 0};
    const BodyState& bs = Access::State(*b);
    return bs.registered ? bs.stepStartVelocity : btVector3(0, 0, 0);
}

// Enter and exit go to every component; only stay, which repeats for as long as the pair lasts, is
// filtered by what the component asks for.
bool Listens(const engine::Component& c, int kind, bool trigger) {
    if (kind != kStay) return true;
    return trigger ? c.listensToTriggerStay() : c.listensToCollisionStay();
}

// Every live, awake component of the object that listens to this kind of notice, snapshotted:
// callbacks may add or remove components.
std::vector<engine::Handle<engine::Component>> Receivers(engine::GameObject& obj, int kind, bool trigger) {
    std::vector<engine::Handle<engine::Component>> out;
    // An object that is inactive or being destroyed yields an empty list, so its components are
    // not told of exits either.
    if (obj.destroying() || !obj.activeInHierarchy()) return out;
    for (const auto& c : obj.components())
        if (c->awake() && Listens(*c, kind, trigger)) out.emplace_back(c.get());
    return out;
}

// Whether any component of the objects a pair reports to listens to its stay notices.
bool AnyListensToStay(const PairRecord& rec) {
    // Looks at the same objects Send would notify. A body on its collider's own object is visited
    // twice, which does no harm to a yes or no answer.
    for (int side = 0; side < 2; ++side) {
        const Collider* self = side == 0 ? rec.lo : rec.hi;
        const Rigidbody* body = side == 0 ? rec.loBody.get() : rec.hiBody.get();
        for (const engine::GameObject* obj : {&self->gameObject(), body ? &body->gameObject() : nullptr}) {
            if (!obj) continue;
            for (const auto& c : obj->components())
                if (c->awake() && Listens(*c, kStay, rec.trigger)) return true;
        }
    }
    return false;
}

}  // namespace

// The child index counts only for a body with several colliders, and relies on their list having
// the same order as the compound's children. With three colliders, 0 to 2 are valid and -1 or 3
// gives null, which the callers skip.
Collider* WorldImpl::ColliderOf(const btCollisionObject* obj, int childIndex) const {
    const auto* ref = obj ? static_cast<const ObjectRef*>(obj->getUserPointer()) : nullptr;
    if (!ref) return nullptr;
    if (ref->kind != ObjectRef::Kind::Body) return ref->collider;
    const auto& list = Access::State(*ref->body).colliders;
    if (list.size() == 1) return list.front();
    if (childIndex < 0 || childIndex >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(childIndex)];
}

// The pair filter and near callback judge whole objects and cannot apply the collider rules to a
// body with several colliders, so each touching pair of colliders is tested here again. Two static
// colliders, or two of the same body, never report.
bool WorldImpl::EventAllowed(const Collider& a, const Collider& b, bool trigger) const {
    const Rigidbody* ba = AttachedBody(a);
    const Rigidbody* bb = AttachedBody(b);
    if ((!ba && !bb) || ba == bb) return false;
    if ((ba && !ba->detectCollisions()) || (bb && !bb->detectCollisions())) return false;
    if (!trigger) {
        // A solid pair needs at least one dynamic side, so kinematic against static reports
        // nothing. Trigger pairs skip this test, and a kinematic body entering a static trigger is
        // reported.
        const bool dynamicA = ba && !ba->isKinematic() && !a.isTrigger();
        const bool dynamicB = bb && !bb->isKinematic() && !b.isTrigger();
        if (!dynamicA && !dynamicB) return false;
    }
    return ShouldCollide(a, b);
}

// Each call adds to stepImpulses, and GatherPairs reads and clears the sums, so this has to run
// before the gathering whose records should carry them.
void WorldImpl::AccumulateImpulses() {
    const int n = dispatcher.getNumManifolds();
    for (int m = 0; m < n; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (!points) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        if (!o0->hasContactResponse() || !o1->hasContactResponse()) continue;
        for (int i = 0; i < points; ++i) {
            const btManifoldPoint& p = manifold->getContactPoint(i);
            if (p.getAppliedImpulse() == 0) continue;
            const Collider* c0 = ColliderOf(o0, p.m_index0);
            const Collider* c1 = ColliderOf(o1, p.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const PairKey key = KeyOf(*c0, *c1);
            // The impulse pushes body 0 along the normal (which points from body 1 to body 0).
            const btVector3 onC0 = p.m_normalWorldOnB * p.getAppliedImpulse();
            // The sum is kept as the push on the collider with the lower serial. If c0 has serial
            // 9, c1 has serial 4 and c0 is pushed by (0, 5, 0), key {4, 9} receives (0, -5, 0).
            stepImpulses[key] += Access::State(*c0).serial == key.lo ? onC0 : -onC0;
        }
    }
}

// Fills next with one record per pair in ascending key order, which the merge and the binary
// search in DispatchEvents depend on. The touches point into Bullet's manifolds, so they are used
// only within this call; the records copy the values they need.
void WorldImpl::GatherPairs(StepPairs& next) {
    // The touches in manifold order, then sorted by pair, keeping that order within a pair: each
    // pair's record is made from its first touch, and its points keep the manifolds' order.
    touches.clear();
    const int n = dispatcher.getNumManifolds();
    for (int m = 0; m < n; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (!points) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int i = 0; i < points; ++i) {
            const btManifoldPoint& p = manifold->getContactPoint(i);
            Collider* c0 = ColliderOf(o0, p.m_index0);
            Collider* c1 = ColliderOf(o1, p.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool trigger = c0->isTrigger() || c1->isTrigger();
            // Manifolds also keep points whose surfaces are still slightly apart. A trigger pair
            // needs real contact, so a gap of 0.001 already rules it out, while a solid pair may
            // be up to kContactOffset apart.
            if (p.getDistance() > (trigger ? 0.0f : PhysicsWorld::kContactOffset)) continue;
            if (!EventAllowed(*c0, *c1, trigger)) continue;
            touches.push_back({KeyOf(*c0, *c1), c0, c1, &p, trigger});
        }
    }
    // A ride's few dozen touches by insertion, with no buffer to allocate; a crowd by merging.
    const auto byPair = [](const Touch& a, const Touch& b) { return a.key < b.key; };
    if (touches.size() > 64) {
        std::stable_sort(touches.begin(), touches.end(), byPair);
    } else {
        // The comparison is strict, so an element stops behind one with an equal key and this
        // keeps the manifold order just as stable_sort does: keys 5, 3, 5 become 3, first 5,
        // second 5.
        for (std::size_t i = 1; i < touches.size(); ++i) {
            const Touch t = touches[i];
            std::size_t j = i;
            for (; j > 0 && byPair(t, touches[j - 1]); --j) touches[j] = touches[j - 1];
            touches[j] = t;
        }
    }
    next.clear();
    next.reserve(touches.size());
    for (const Touch& t : touches) {
        const bool c0IsLo = Access::State(*t.c0).serial == t.key.lo;
        // Equal keys are adjacent after the sort, so comparing with the last record is enough to
        // tell whether a pair is new.
        if (next.empty() || next.back().first != t.key) {
            PairRecord& rec = next.emplace_back(t.key, PairRecord{}).second;
            rec.trigger = t.trigger;
            rec.lo = c0IsLo ? t.c0 : t.c1;
            rec.hi = c0IsLo ? t.c1 : t.c0;
            rec.loBody = AttachedBody(*rec.lo);
            rec.hiBody = AttachedBody(*rec.hi);
            // Velocity of hi as seen from lo: with lo moving at (2, 0, 0) and hi at rest it is
            // (-2, 0, 0). Send negates it for hi's side.
            rec.relativeVelocity = VelocityOf(rec.hiBody.get()) - VelocityOf(rec.loBody.get());
            if (auto imp = stepImpulses.find(t.key); imp != stepImpulses.end()) rec.impulse = imp->second;
        }
        // A trigger pair carries no contact points, so its further touches add nothing to the
        // record.
        if (t.trigger) continue;
        PairRecord& rec = next.back().second;
        const btManifoldPoint& p = *t.point;
        ContactPoint cp;
        cp.point = ToVec((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
        const btVector3 towardsC0 = p.m_normalWorldOnB;
        // Bullet's normal points towards body 0; the stored one points towards lo whichever body
        // that was.
        cp.normal = ToVec(c0IsLo ? towardsC0 : -towardsC0);
        cp.separation = p.getDistance();
        cp.thisCollider = rec.lo;
        cp.otherCollider = rec.hi;
        rec.points.push_back(cp);
    }
    // Cleared even for pairs that made no record, so that no impulse leaks into a later step.
    stepImpulses.clear();
}

// Merges the previous and new pairs, both in key order, into a list of events before any callback
// runs. If current holds A and B and next holds B and C, the result is exit A, stay B, enter C.
// The list is then replayed against current as it stands at that moment, since callbacks may have
// changed it.
void WorldImpl::DispatchEvents() {
    StepPairs next;
    GatherPairs(next);
    const auto findNext = [&next](const PairKey& key) {
        auto it = std::lower_bound(next.begin(), next.end(), key, [](const auto& e, const PairKey& k) { return e.first < k; });
        return it != next.end() && it->first == key ? it : next.end();
    };

    struct Event {
        PairKey key;
        int kind;
    };
    std::vector<Event> events;
    events.reserve(next.size() + current.size());
    auto ci = current.begin();
    auto ni = next.begin();
    while (ci != current.end() || ni != next.end()) {
        if (ni == next.end() || (ci != current.end() && ci->first < ni->first)) {
            events.push_back({ci->first, kExit});
            ++ci;
        } else if (ci == current.end() || ni->first < ci->first) {
            events.push_back({ni->first, kEnter});
            ++ni;
        } else {
            // A collider switched between trigger and solid: the old kind of pair ends, the new begins.
            if (ci->second.trigger != ni->second.trigger) {
                // The exit must come first: it takes the key out of current, and an enter whose
                // key is still there is skipped.
                events.push_back({ci->first, kExit});
                events.push_back({ni->first, kEnter});
            } else {
                events.push_back({ni->first, kStay});
            }
            ++ci;
            ++ni;
        }
    }
    if (events.empty()) return;

    dispatching = true;
    for (const Event& e : events) {
        ProcessRemovals();
        auto cur = current.find(e.key);
        if (e.kind == kExit) {
            // A removal handled earlier has already sent this exit.
            if (cur == current.end()) continue;
            PairRecord record = std::move(cur->second);
            // Erased before the callbacks run, so a removal made in one of them cannot find the
            // pair and send its exit twice.
            current.erase(cur);
            record.points.clear();
            record.impulse.setZero();
            Send(record, kExit, e.key);
            continue;
        }
        auto nx = findNext(e.key);
        if (nx == next.end()) continue;
        // Refers to next, which callbacks do not touch, so the record stays valid in Send even
        // when the pair is erased from current.
        const PairRecord& rec = nx->second;
        if (!Access::State(*rec.lo).registered || !Access::State(*rec.hi).registered) continue;
        if (e.kind == kEnter) {
            if (cur != current.end()) continue;
            // Stored before sending, because Send takes a key missing from current as a sign that
            // the pair has ended.
            current.emplace(e.key, rec);
            Send(rec, kEnter, e.key);
        } else {
            if (cur == current.end()) continue;
            cur->second = rec;
            Send(rec, kStay, e.key);
        }
    }
    // Drained while the flag is still set: these exit callbacks may remove further colliders,
    // which must join the queue instead of starting a drain of their own.
    ProcessRemovals();
    dispatching = false;
}

// Outside a dispatch the exits are sent before this returns, while the collider still exists.
// During one, only its serial is queued.
void WorldImpl::ColliderRemoved(Collider& c) {
    const ColliderState& st = Access::State(c);
    pendingRemovals.push_back(st.serial);
    if (dispatching) return;  // handled right after the current callback
    dispatching = true;
    ProcessRemovals();
    dispatching = false;
}

void WorldImpl::ProcessRemovals() {
    while (!pendingRemovals.empty()) {
        const std::uint64_t serial = pendingRemovals.front();
        // Taken off the queue before anything is sent, because Send calls back into this function
        // and would otherwise handle the same serial again.
        pendingRemovals.erase(pendingRemovals.begin());
        // The keys are collected first, since erasing entries and running callbacks would upset a
        // walk over current. Each is looked up again below, as a nested call may have ended that
        // pair meanwhile.
        std::vector<PairKey> keys;
        for (auto& [key, rec] : current)
            if (key.lo == serial || key.hi == serial) keys.push_back(key);
        for (const PairKey& key : keys) {
            auto it = current.find(key);
            if (it == current.end()) continue;
            PairRecord record = std::move(it->second);
            current.erase(it);
            record.points.clear();
            record.impulse.setZero();
            Send(record, kExit, key);
        }
    }
}

void WorldImpl::Send(const PairRecord& rec, int kind, const PairKey& key) {
    if (kind == kStay && !AnyListensToStay(rec)) return;
    // Side by side: each collider's object, then its body's object when that is another object.
    for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? rec.lo : rec.hi;
        Collider* other = side == 0 ? rec.hi : rec.lo;
        Rigidbody* selfBody = side == 0 ? rec.loBody.get() : rec.hiBody.get();
        Rigidbody* otherBody = side == 0 ? rec.hiBody.get() : rec.loBody.get();
        // The second entry is null when body and collider share an object, so its components are
        // not told twice.
        engine::GameObject* const objects[2] = {
            &self->gameObject(), selfBody && &selfBody->gameObject() != &self->gameObject() ? &selfBody->gameObject() : nullptr};

        Collision collision;
        if (!rec.trigger) {
            collision.collider = other;
            collision.rigidbody = otherBody;
            collision.gameObject = &other->gameObject();
            collision.transform = otherBody ? &otherBody->transform() : &other->transform();
            const btVector3 rel = side == 0 ? rec.relativeVelocity : -rec.relativeVelocity;
            collision.relativeVelocity = ToVec(rel);
            collision.impulse = ToVec(side == 0 ? rec.impulse : -rec.impulse);
            collision.contacts = rec.points;
            // The record is written from lo's side, so hi gets its normals reversed and the two
            // colliders swapped.
            if (side == 1)
                for (ContactPoint& p : collision.contacts) {
                    p.normal = -p.normal;
                    std::swap(p.thisCollider, p.otherCollider);
                }
        }
        for (engine::GameObject* obj : objects) {
            if (!obj) continue;
            for (auto& h : Receivers(*obj, kind, rec.trigger)) {
                engine::Component* c = h.get();
                // An earlier callback may have destroyed this component after the list was taken.
                if (!c) continue;
                if (rec.trigger) {
                    if (kind == 0) c->OnTriggerEnter(*other);
                    else if (kind == 1) c->OnTriggerStay(*other);
                    else c->OnTriggerExit(*other);
                } else {
                    if (kind == 0) c->OnCollisionEnter(collision);
                    else if (kind == 1) c->OnCollisionStay(collision);
                    else c->OnCollisionExit(collision);
                }
                // Runs after every single callback, so a removed collider's exits go out before
                // the next receiver is called. An exit's own pair has already left current, hence
                // its exemption from the test below; without that, only the first receiver would
                // hear of it.
                ProcessRemovals();
                // A callback ended the pair (its exit has been sent): nothing more of this enter/stay.
                if (kind != kExit && current.find(key) == current.end()) return;
            }
        }
    }
}

}  // namespace physics::detail
