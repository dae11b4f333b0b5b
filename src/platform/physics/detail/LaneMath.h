#pragma once
// Private to the physics adapter: Bullet's matrix and transform products, four lanes at a time.
//
// Our Bullet is built without its SSE paths, so a product of two transforms is 63 scalar
// operations. Here each row of a product is one vector sum of scaled rows: the same products,
// summed in the same order, so every lane rounds exactly as Bullet's scalar code does (there is no
// fused multiply-add on the targets we build for) and the bits are Bullet's. The step composes
// transforms many times per body and sub-step.

#include <cstring>

#include "platform/physics/detail/Bullet.h"

namespace physics::detail::lanes {

using F4 = float __attribute__((vector_size(16)));
static_assert(sizeof(btScalar) == sizeof(float) && sizeof(btVector3) == sizeof(F4), "single precision Bullet");

inline F4 Load(const btVector3& v) {
    F4 r;
    std::memcpy(&r, &v[0], sizeof r);
    return r;
}

// As btVector3's own constructors leave it: the fourth lane zero.
inline void Store(btVector3& v, F4 r) {
    using I4 = int __attribute__((vector_size(16)));
    const I4 xyz = {-1, -1, -1, 0};
    r = reinterpret_cast<F4>(reinterpret_cast<I4>(r) & xyz);
    std::memcpy(&v[0], &r, sizeof r);
}

// A matrix by columns, for products with several vectors.
struct Columns {
    F4 c0, c1, c2;
};

// The transpose by lane shuffles, the fourth row zero.
inline Columns ColumnsOf(const btMatrix3x3& m) {
    const F4 r0 = Load(m[0]), r1 = Load(m[1]), r2 = Load(m[2]), zero = {0, 0, 0, 0};
#if defined(__clang__)
    const F4 lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), lo2z = __builtin_shufflevector(r2, zero, 0, 4, 1, 5);
    const F4 hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), hi2z = __builtin_shufflevector(r2, zero, 2, 6, 3, 7);
    return {__builtin_shufflevector(lo01, lo2z, 0, 1, 4, 5), __builtin_shufflevector(lo01, lo2z, 2, 3, 6, 7),
            __builtin_shufflevector(hi01, hi2z, 0, 1, 4, 5)};
#else
    using I4 = int __attribute__((vector_size(16)));
    const F4 lo01 = __builtin_shuffle(r0, r1, I4{0, 4, 1, 5}), lo2z = __builtin_shuffle(r2, zero, I4{0, 4, 1, 5});
    const F4 hi01 = __builtin_shuffle(r0, r1, I4{2, 6, 3, 7}), hi2z = __builtin_shuffle(r2, zero, I4{2, 6, 3, 7});
    return {__builtin_shuffle(lo01, lo2z, I4{0, 1, 4, 5}), __builtin_shuffle(lo01, lo2z, I4{2, 3, 6, 7}),
            __builtin_shuffle(hi01, hi2z, I4{0, 1, 4, 5})};
#endif
}

// m * v: lane i is row i dotted with v, as btVector3::dot sums (x, then y, then z).
inline F4 Times(const Columns& m, F4 v) { return m.c0 * v[0] + m.c1 * v[1] + m.c2 * v[2]; }
inline F4 Times(const btMatrix3x3& m, F4 v) { return Times(ColumnsOf(m), v); }

// Four dot products at once: lane k is a_k · b_k, summed x, then y, then z as btVector3::dot.
inline F4 Dots(F4 a0, F4 b0, F4 a1, F4 b1, F4 a2, F4 b2, F4 a3, F4 b3) {
    const F4 p0 = a0 * b0, p1 = a1 * b1, p2 = a2 * b2, p3 = a3 * b3;
#if defined(__clang__)
    const F4 lo01 = __builtin_shufflevector(p0, p1, 0, 4, 1, 5), lo23 = __builtin_shufflevector(p2, p3, 0, 4, 1, 5);
    const F4 hi01 = __builtin_shufflevector(p0, p1, 2, 6, 3, 7), hi23 = __builtin_shufflevector(p2, p3, 2, 6, 3, 7);
    const F4 x = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5), y = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
    const F4 z = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
#else
    using I4 = int __attribute__((vector_size(16)));
    const F4 lo01 = __builtin_shuffle(p0, p1, I4{0, 4, 1, 5}), lo23 = __builtin_shuffle(p2, p3, I4{0, 4, 1, 5});
    const F4 hi01 = __builtin_shuffle(p0, p1, I4{2, 6, 3, 7}), hi23 = __builtin_shuffle(p2, p3, I4{2, 6, 3, 7});
    const F4 x = __builtin_shuffle(lo01, lo23, I4{0, 1, 4, 5}), y = __builtin_shuffle(lo01, lo23, I4{2, 3, 6, 7});
    const F4 z = __builtin_shuffle(hi01, hi23, I4{0, 1, 4, 5});
#endif
    return x + y + z;
}

}  // namespace physics::detail::lanes

namespace physics::detail {

// a * b for matrices, bit for bit.
inline btMatrix3x3 Mul(const btMatrix3x3& a, const btMatrix3x3& b) {
    using namespace lanes;
    const F4 b0 = Load(b[0]), b1 = Load(b[1]), b2 = Load(b[2]);
    const F4 r0 = a[0][0] * b0 + a[0][1] * b1 + a[0][2] * b2;
    const F4 r1 = a[1][0] * b0 + a[1][1] * b1 + a[1][2] * b2;
    const F4 r2 = a[2][0] * b0 + a[2][1] * b1 + a[2][2] * b2;
    btMatrix3x3 r;
    Store(r[0], r0);
    Store(r[1], r1);
    Store(r[2], r2);
    return r;
}

// a * b for transforms, bit for bit.
inline btTransform Mul(const btTransform& a, const btTransform& b) {
    using namespace lanes;
    const F4 origin = Times(a.getBasis(), Load(b.getOrigin())) + Load(a.getOrigin());
    btTransform r;
    r.getBasis() = Mul(a.getBasis(), b.getBasis());
    Store(r.getOrigin(), origin);
    return r;
}

// m * v, bit for bit.
inline btVector3 Mul(const btMatrix3x3& m, const btVector3& v) {
    btVector3 r;
    lanes::Store(r, lanes::Times(m, lanes::Load(v)));
    return r;
}

// m.transpose() * v, bit for bit.
inline btVector3 TransposeMul(const btMatrix3x3& m, const btVector3& v) {
    using namespace lanes;
    btVector3 r;
    Store(r, Load(m[0]) * v[0] + Load(m[1]) * v[1] + Load(m[2]) * v[2]);
    return r;
}

// t * v for a point, bit for bit.
inline btVector3 Mul(const btTransform& t, const btVector3& v) {
    using namespace lanes;
    btVector3 r;
    Store(r, Times(t.getBasis(), Load(v)) + Load(t.getOrigin()));
    return r;
}

// btTransformUtil::calculateVelocity step for step, its matrix product in lanes: the same bits.
inline void CalculateVelocity(const btTransform& from, const btTransform& to, btScalar h, btVector3& linear,
                              btVector3& angular) {
    linear = (to.getOrigin() - from.getOrigin()) / h;
    btQuaternion turn;
    Mul(to.getBasis(), from.getBasis().inverse()).getRotation(turn);
    turn.normalize();  // rounding can leave w just past 1
    const btScalar angle = turn.getAngle();
    btVector3 axis(turn.x(), turn.y(), turn.z());
    axis[3] = 0;
    const btScalar len = axis.length2();
    if (len < SIMD_EPSILON * SIMD_EPSILON)
        axis = btVector3(1, 0, 0);
    else
        axis /= btSqrt(len);
    angular = axis * angle / h;
}

}  // namespace physics::detail
