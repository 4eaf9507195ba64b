/*
 * Supplies arithmetic on plain values, held and returned by copy, with rotation built on top of
 * the vector functions. Angles enter and leave in degrees and become radians just around the
 * trigonometric calls. Axes are x right, y up and z forward, and Cross(Up, Forward) gives Right,
 * which LookRotation relies on for its basis. The rotation code expects unit quaternions, so
 * values assembled by hand need Normalized() before they rotate anything. Near-zero lengths fall
 * back to a zero vector or the identity instead of being divided by.
 */
#pragma once
// Small value types shared by every platform header: vectors, quaternions, colours, rectangles.
#include <algorithm>
#include <cmath>

namespace bl {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  // Exact comparison of each component with no tolerance, so results that differ only by rounding
  // compare unequal.
  constexpr bool operator==(const Vec2&) const = default;
  float SqrMagnitude() const { return x * x + y * y; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator-=(Vec3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const Vec3&) const = default;
  float SqrMagnitude() const { return x * x + y * y + z * z; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // A length of 1e-12 or less yields the zero vector, so callers can test the result for zero
  // instead of meeting infinities or NaN.
  Vec3 Normalized() const {
    float m = Magnitude();
    return m > 1e-12f ? *this / m : Vec3{};
  }
  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
inline Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
// t is clamped, so this never extrapolates: Lerp(10, 20, 1.5) gives 20.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * Clamp01(t); }

// Unit quaternion; rotations compose as a * b = "apply b, then a".
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Compares components, not rotations: q and -q turn vectors identically yet compare unequal.
  constexpr bool operator==(const Quat&) const = default;
  static constexpr Quat Identity() { return {}; }

  // The product is not renormalised, so rounding error builds up over long chains of
  // multiplications.
  Quat operator*(Quat q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Expanded form of q * v * inverse(q) using two cross products. It holds only for unit length;
  // any other length distorts the vector as well as turning it.
  Vec3 operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
  }
  // Negating the vector part inverts the rotation only because the length is 1; there is no
  // division by the squared length.
  Quat Inverse() const { return {-x, -y, -z, w}; }
  Quat Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    return m > 1e-12f ? Quat{x / m, y / m, z / m, w / m} : Quat{};
  }
  // The half angle is used because rotating a vector applies the quaternion twice. 90 degrees
  // about Up gives h = 45 degrees and (0, 0.707, 0, 0.707), which turns Forward into Right. A zero
  // axis leaves only w, which turns nothing but is not unit length unless cos(h) is 1 or -1.
  static Quat AngleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.Normalized();
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  // Rotation by z, then x, then y (degrees), as level data and editors write angles.
  static Quat Euler(float xDeg, float yDeg, float zDeg) {
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) *
           AngleAxis(zDeg, Vec3::Forward());
  }
  static Quat Euler(Vec3 deg) { return Euler(deg.x, deg.y, deg.z); }
  // Rotation whose forward (+z) axis points along `forward`, with `up` as the up hint.
  static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
  Vec3 EulerAngles() const;  // degrees, inverse of Euler()
};

inline float QuatDot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Normalised linear blend, taking the shorter way round.
inline Quat Nlerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  // q and -q are the same rotation, so a negative dot means b is the far representative. Flipping
  // it also keeps the blend of two unit inputs well away from zero length, so normalising is
  // sound.
  if (QuatDot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
              a.w + (b.w - a.w) * t}
      .Normalized();
}

inline Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  // No direction to face, so the result is the identity.
  if (f.SqrMagnitude() < 1e-12f) return {};
  // up need not be unit length or perpendicular to f; only the plane it spans with f matters,
  // since u is rebuilt from f and r below.
  Vec3 r = Cross(up, f);
  if (r.SqrMagnitude() < 1e-12f) r = Cross(Vec3::Forward(), f);  // looking straight up/down
  // Reached when f also lies along z, for example with Forward passed as both arguments.
  if (r.SqrMagnitude() < 1e-12f) r = Vec3::Right();
  r = r.Normalized();
  Vec3 u = Cross(f, r);
  // Matrix columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by s, four times the component it takes from the diagonal, so the choice
  // keeps s well above zero. Facing Right gives trace 1, s = 2.83 and y = w = 0.707. Facing
  // backwards gives trace -1, so the y branch runs with s = 4 and yields y = 1, w = 0.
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

inline Vec3 Quat::EulerAngles() const {
  // Inverse of Euler(): q = Ry * Rx * Rz.
  Vec3 f = (*this) * Vec3::Forward();
  Vec3 u = (*this) * Vec3::Up();
  // Pitch tips forward to y = -sin(x). Rounding can push f.y slightly past 1, where asin would
  // return NaN, hence the clamp. Pitch therefore stays within -90 to 90, and Euler(100, 0, 0)
  // reads back as pitch 80 with yaw and roll each half a turn: the same rotation in other numbers.
  float xr = std::asin(std::clamp(-f.y, -1.0f, 1.0f));
  float yr = std::atan2(f.x, f.z);
  // Rebuilding the rotation without roll gives reference axes; roll is the angle of the real up
  // vector measured against them. Near pitch 90 or -90, where yaw is poorly defined, roll makes up
  // the difference.
  Quat noRoll = AngleAxis(yr * kRadToDeg, Vec3::Up()) * AngleAxis(xr * kRadToDeg, Vec3::Right());
  Vec3 u0 = noRoll * Vec3::Up();
  Vec3 r0 = noRoll * Vec3::Right();
  float zr = std::atan2(-Dot(u, r0), Dot(u, u0));
  return {xr * kRadToDeg, yr * kRadToDeg, zr * kRadToDeg};
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// Axis-aligned rectangle; (x, y) is the lower-left corner in UI units (y grows upwards).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const Rect&) const = default;
  // All four edges count as inside, so rectangles that touch both contain a point on their shared
  // edge. A negative width or height contains nothing.
  bool Contains(Vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  Vec2 Center() const { return {x + width / 2, y + height / 2}; }
};

}  // namespace bl
