/*
 * Implements the larger vector, rotation and matrix routines behind the small inline ones in the
 * header. Angles come in as degrees, become quaternions through half-angle sines and cosines, and
 * go back to degrees through a rotation matrix. Mat4::TRS expands the same quaternion terms into a
 * matrix, which can then be multiplied, applied to points or inverted. The functions keep no
 * state, and they expect unit quaternions except where they normalise.
 */
#include "platform/engine/Math.h"

#include <cstdio>

namespace engine {

float WrapDegrees(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its input: -450 gives -90, which becomes 270 here.
    if (r < 0) r += 360.0f;
    // A tiny negative such as -1e-9 rounds to exactly 360 when 360 is added, and 360 lies outside
    // the range.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    // Quaternions hold half the angle: 90 degrees about z gives (0, 0, 0.707, 0.707).
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts on a vector first, so this order is what makes z apply before x
    // and x before y.
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) * AngleAxis(zDeg, Vec3::Forward());
}

Quat Quat::Normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    if (l < 1e-12f) return Identity();
    return {x / l, y / l, z / l, w / l};
}

Vec3 Quat::EulerAngles() const {
    // Inverse of q = qy * qx * qz. Build the rotation matrix and read the angles back.
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    // Matrix rows (r_ij), standard conversion.
    const float r02 = 2 * (xz + wy);
    const float r10 = 2 * (xy + wz);
    const float r11 = 1 - 2 * (xx + zz);
    const float r12 = 2 * (yz - wx);
    const float r22 = 1 - 2 * (xx + yy);
    const float r00 = 1 - 2 * (yy + zz);
    const float r01 = 2 * (xy - wz);
    // Rounding can push the value slightly past 1, where asin would return NaN.
    float sx = Clamp(-r12, -1.0f, 1.0f);
    float ax = std::asin(sx);
    float ay, az;
    // All four atan2 arguments below carry a factor cos(x), which fades to nothing near x = 90 or
    // -90, so they stop telling y from z. The limit 0.9999 is reached at about 89.2 degrees. Past
    // it, the folded angle is y - z when x is near 90 and y + z when x is near -90.
    if (std::fabs(sx) < 0.9999f) {
        ay = std::atan2(r02, r22);
        az = std::atan2(r10, r11);
    } else {
        // Gimbal lock: fold the z rotation into y.
        ay = std::atan2(-(2 * (xz - wy)), r00);
        az = 0;
        (void)r01;
    }
    return {WrapDegrees(ax * kRad2Deg), WrapDegrees(ay * kRad2Deg), WrapDegrees(az * kRad2Deg)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    // Normalized() turns a near-zero vector into zero, so a missing direction ends here as no
    // rotation.
    if (f.SqrLength() < 1e-12f) return Identity();
    Vec3 r = Cross(up, f);
    if (r.SqrLength() < 1e-12f) {
        // forward parallel to up: pick any perpendicular right axis
        r = Cross(std::fabs(f.y) < 0.9f ? Vec3::Up() : Vec3::Right(), f);
    }
    r = r.Normalized();
    // Both inputs are unit length and perpendicular, so u needs no normalising. It replaces the
    // caller's up, which may lean towards f.
    Vec3 u = Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch solves first for a component that is well away from zero, because s is four
    // times that component and divides the others. A positive trace means w is above 0.5. A half
    // turn about y has trace -1 and takes the m11 branch with s = 4, giving y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Slerp(const Quat& a, const Quat& bIn, float t) {
    t = Clamp01(t);
    Quat b = bIn;
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping one when the dot product is negative selects the
    // shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Here theta is under about 1.8 degrees and sin(theta), the divisor below, nears zero. A
    // straight blend, normalised again, is close enough at this size.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float theta = std::acos(Clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

float Angle(const Quat& a, const Quat& b) {
    // The absolute value treats q and -q as equal, so the result stays within 0 to 180. Identity
    // against 90 degrees about y has dot 0.707, whose acos is 45, doubled to 90.
    float d = std::fabs(Dot(a, b));
    return 2.0f * std::acos(Clamp(d, 0.0f, 1.0f)) * kRad2Deg;
}

// Scales first, then rotates, then translates: each rotation column is multiplied by one scale
// factor. The bottom row keeps the identity values from the default Mat4.
Mat4 Mat4::TRS(Vec3 t, const Quat& q, Vec3 s) {
    Mat4 r;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.At(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r.At(1, 0) = (2 * (xy + wz)) * s.x;
    r.At(2, 0) = (2 * (xz - wy)) * s.x;
    r.At(0, 1) = (2 * (xy - wz)) * s.y;
    r.At(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r.At(2, 1) = (2 * (yz + wx)) * s.y;
    r.At(0, 2) = (2 * (xz + wy)) * s.z;
    r.At(1, 2) = (2 * (yz - wx)) * s.z;
    r.At(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r.At(0, 3) = t.x;
    r.At(1, 3) = t.y;
    r.At(2, 3) = t.z;
    return r;
}

Mat4 Mat4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    Mat4 r;
    float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    // The default Mat4 is the identity, and its leftover 1 at (3, 3) would be added to w.
    for (float& v : r.m) v = 0;
    r.At(0, 0) = f / aspect;
    r.At(1, 1) = f;
    r.At(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.At(2, 3) = 2 * zFar * zNear / (zNear - zFar);
    // Makes w equal to -z, so points in front of the eye have negative z in the space this matrix
    // takes. With near 1 and far 3, z = -1 maps to depth -1 and z = -3 to depth 1.
    r.At(3, 2) = -1;
    return r;
}

Mat4 Mat4::Orthographic(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    r.At(0, 0) = 2 / (rt - l);
    r.At(1, 1) = 2 / (t - b);
    r.At(2, 2) = -2 / (f - n);
    // Shifts the range to be centred on zero: with l = 0 and rt = 800, x = 0 maps to -1 and x =
    // 800 to 1.
    r.At(0, 3) = -(rt + l) / (rt - l);
    r.At(1, 3) = -(t + b) / (t - b);
    r.At(2, 3) = -(f + n) / (f - n);
    return r;
}

// The product applies o first and this matrix second.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += At(rr, k) * o.At(k, c);
            r.At(rr, c) = s;
        }
    return r;
}

// Takes w as 1 and ignores the bottom row, so a perspective matrix gets no divide here.
Vec3 Mat4::TransformPoint(Vec3 p) const {
    return {At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3),
            At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3),
            At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3)};
}

Vec3 Mat4::TransformVector(Vec3 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

Mat4 Mat4::InverseAffine() const {
    // Invert the upper 3x3 by cofactors, then the translation.
    float a = At(0, 0), b = At(0, 1), c = At(0, 2);
    float d = At(1, 0), e = At(1, 1), f = At(1, 2);
    float g = At(2, 0), h = At(2, 1), i = At(2, 2);
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Mat4 r;
    // A matrix squashed flat has no inverse; the caller gets the identity back.
    if (std::fabs(det) < 1e-20f) return r;
    float inv = 1.0f / det;
    r.At(0, 0) = (e * i - f * h) * inv;
    r.At(0, 1) = (c * h - b * i) * inv;
    r.At(0, 2) = (b * f - c * e) * inv;
    r.At(1, 0) = (f * g - d * i) * inv;
    r.At(1, 1) = (a * i - c * g) * inv;
    r.At(1, 2) = (c * d - a * f) * inv;
    r.At(2, 0) = (d * h - e * g) * inv;
    r.At(2, 1) = (b * g - a * h) * inv;
    r.At(2, 2) = (a * e - b * d) * inv;
    Vec3 t{At(0, 3), At(1, 3), At(2, 3)};
    // From p = A * x + t follows x = inv(A) * p - inv(A) * t, so the new translation is the old
    // one put through the inverted 3x3 and negated.
    Vec3 it = r.TransformVector(t);
    r.At(0, 3) = -it.x;
    r.At(1, 3) = -it.y;
    r.At(2, 3) = -it.z;
    return r;
}

std::string ToString(Vec3 v) {
    char buf[96];
    // snprintf cuts the text to fit the buffer if the components are huge.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

}  // namespace engine
