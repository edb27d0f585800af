/*
 * Keeps rotations as quaternions and converts them to and from Euler angles, axis and angle,
 * directions, text and a 32-bit word. SetEuler is the common way in: SetDirection and text parsing
 * both reduce their input to angles and hand it over, and it finishes with Normalize. Packing
 * stores three components and the sign of the fourth, which Unpack rebuilds from unit length.
 * Apart from Normalize and Pack, the methods don't rescale what they are given, so reading angles
 * or an axis assumes a unit rotation.
 */
#include "core/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/String.h"

void Quaternion::Normalize() {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length >= 1e-20f)) { // also a length that is not a number
        *this = Quaternion();
        return;
    }
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

void Quaternion::Slerp(const Quaternion &target, float t, Quaternion &out) const {
    Quaternion b = target;
    float d = x * b.x + y * b.y + z * b.z + w * b.w;
    // q and -q are the same rotation; flipping the target when the dot product is negative takes
    // the shorter arc.
    if (d < 0.0f) {
        b = Quaternion(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    float wa = 1.0f - t;
    float wb = t;
    // For nearly equal rotations sin(angle) approaches 0, so the plain linear weights stay. This
    // also keeps a dot product rounded above 1 away from acos.
    if (1.0f - d > 1e-6f) {
        const float angle = std::acos(d);
        const float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    out = Quaternion(wa * x + wb * b.x, wa * y + wb * b.y, wa * z + wb * b.z, wa * w + wb * b.w);
}

// Each axis contributes its half angle. X = pi/2 with Y = Z = 0 gives x = w = 0.7071 and y = z =
// 0.
void Quaternion::SetEuler(float X, float Y, float Z) {
    const float sx = std::sin(X * 0.5f), cx = std::cos(X * 0.5f);
    const float sy = std::sin(Y * 0.5f), cy = std::cos(Y * 0.5f);
    const float sz = std::sin(Z * 0.5f), cz = std::cos(Z * 0.5f);
    w = cx * cy * cz + sx * sy * sz;
    x = sx * cy * cz - cx * sy * sz;
    y = cx * sy * cz + sx * cy * sz;
    z = cx * cy * sz - sx * sy * cz;
    Normalize();
}

void Quaternion::GetEuler(float &X, float &Y, float &Z) const {
    // Rounding can push the sine just past 1, where asin gives no number, hence the clamp.
    Y = std::asin(std::clamp(2.0f * (w * y - x * z), -1.0f, 1.0f));
    // With cos(Y) near 0 the arguments of both atan2 calls vanish together, so roll and yaw can't
    // be told apart and yaw is set to 0.
    if (std::fabs(std::cos(Y)) > 1e-6f) {
        X = std::atan2(2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y));
        Z = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (y * y + z * z));
    } else {
        X = std::atan2(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z));
        Z = 0.0f;
    }
}

void Quaternion::GetAxisAngle(Vector3 &axis, float &angle) const {
    // A w a rounding step outside [-1, 1] still names a rotation: hold it inside acos's domain.
    angle = 2.0f * std::acos(std::clamp(w, -1.0f, 1.0f));
    // Near 0 or a full turn (2 pi) the sine used as divisor below is almost 0 and the axis is
    // arbitrary, so x is reported. The angle stays as computed.
    if ((angle > -1e-6f && angle < 1e-6f) || (angle > 6.2831845f && angle < 6.2831864f)) {
        axis = Vector3(1.0f, 0.0f, 0.0f);
        return;
    }
    axis = Vector3(x, y, z) / std::sin(angle * 0.5f);
    axis.Normalize();
}

void Quaternion::SetDirection(const Vector3 &direction) {
    const float length = Length(direction);
    if (length < 0.999999f || length > 1.000001f)
        return;
    // The direction (1, 0, 0) gives X = 0 and Y = atan2(1, 0) = pi/2, which turns +z onto +x.
    SetEuler(-std::asin(std::clamp(direction.y, -1.0f, 1.0f)), std::atan2(direction.x, direction.z), 0.0f);
}

namespace {

// Magnitude code 0..511 and sign bit of one vector component of a unit quaternion.
uint32_t PackComponent(float c, int shift) {
    // Truncates: 0.5 * 511 = 255.5 is stored as 255, and -0.5 as 255 + 512 = 767. A component that
    // is not a number fails both comparisons and is stored as 0.
    const double scaled = std::fabs(static_cast<double>(c)) * 511.0;
    const uint32_t magnitude = scaled >= 511.0 ? 511u : scaled > 0.0 ? static_cast<uint32_t>(scaled) : 0u;
    const uint32_t sign = c < 0.0f ? 0x200u : 0u;
    return (magnitude | sign) << shift;
}

float UnpackComponent(uint32_t word, int shift) {
    const float value = static_cast<float>((word >> shift) & 0x1FFu) / 511.0f;
    return (word >> shift) & 0x200u ? -value : value;
}

} // namespace

uint32_t Quaternion::Pack() {
    Normalize();
    // x, y and z take ten bits each from bit 0 up; bit 31 holds the sign of w, whose magnitude
    // isn't stored.
    uint32_t word = PackComponent(x, 0) | PackComponent(y, 10) | PackComponent(z, 20);
    if (w < 0.0f)
        word |= 0x80000000u;
    Unpack(word);
    return word;
}

void Quaternion::Unpack(uint32_t word) {
    x = UnpackComponent(word, 0);
    y = UnpackComponent(word, 10);
    z = UnpackComponent(word, 20);
    // Codes from a damaged word can exceed unit length; w is then 0 rather than not a number.
    const float ww = 1.0f - x * x - y * y - z * z;
    // The identity packs to 0 and comes back here as w = sqrt(1) = 1.
    w = ww > 0.0f ? std::sqrt(ww) : 0.0f;
    Normalize();
    if (word & 0x80000000u)
        w = -w;
}

bool Quaternion::ApproxEquals(const Quaternion &, const Quaternion &) {
    // Rotation keys are never dropped: a dropped key cannot be recovered from the file.
    return false;
}

Vector3 operator*(const Vector3 &v, const Quaternion &q) {
    const Vector3 u(q.x, q.y, q.z);
    // For a quarter turn about z (z = w = 0.7071) and v = (1, 0, 0), the first two terms vanish
    // and the cross product gives (0, 1, 0). A q that isn't unit length also scales v by its
    // squared length.
    return v * (q.w * q.w - Dot(u, u)) + u * (2.0f * Dot(u, v)) + Cross(u, v) * (2.0f * q.w);
}

void Quaternion::MetaOperation_Equivalence(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                           void *pArgs) {
    auto *args = static_cast<Meta::Equivalence *>(pArgs);
    const auto &a = *static_cast<const Quaternion *>(pObj);
    const auto &b = *static_cast<const Quaternion *>(args->mpOther);
    // Compares components, not rotations: q and -q count as different.
    args->mbEqual = a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void Quaternion::MetaOperation_ToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    float X, Y, Z;
    static_cast<const Quaternion *>(pObj)->GetEuler(X, Y, Z);
    char text[160];
    std::snprintf(text, sizeof text, "%f,%f,%f", X, Y, Z);
    *static_cast<String *>(pArgs) = text;
}

void Quaternion::MetaOperation_FromString(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs) {
    Vector3 angles;
    Vector3::MetaOperation_FromString(&angles, pClass, pMember, pArgs);
    static_cast<Quaternion *>(pObj)->SetEuler(angles.x, angles.y, angles.z);
}

// The order matters: x times y gives +z, y times x gives -z. The product isn't renormalised, so
// rounding can build up over long chains.
Quaternion operator*(const Quaternion &a, const Quaternion &b) {
    return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
