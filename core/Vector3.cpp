#include "core/Vector3.h"

#include <cstdio>
#include <cstdlib>

#include "core/String.h"

void Vector3::Normalize() {
    const float length = Length(*this);
    if (length >= 1e-20f)
        *this /= length;
}

namespace {

// One packed axis: the position between lo and hi scaled to 0..maxCode and truncated. A value
// outside the box is held at the box's side so that it cannot spill into the next axis.
uint32_t PackAxis(float value, float lo, float hi, float maxCode) {
    const float extent = hi - lo;
    if (!(extent > 0.0f))
        return 0;
    const float code = (value - lo) / extent * maxCode;
    if (!(code > 0.0f))
        return 0;
    if (code >= maxCode)
        return static_cast<uint32_t>(maxCode);
    return static_cast<uint32_t>(code);
}

// The number at the start of text, as atof reads it; 0 when none is there.
float LeadingNumber(const char *text) { return std::strtof(text, nullptr); }

// Moves past the next ','; stays put when there is none.
const char *AfterComma(const char *text) {
    for (const char *p = text; *p; ++p)
        if (*p == ',')
            return p + 1;
    return text;
}

} // namespace

uint32_t Vector3::Pack(const Vector3 &v, const Vector3 &min, const Vector3 &max) {
    const uint32_t gx = PackAxis(v.x, min.x, max.x, 1023.0f);
    const uint32_t gy = PackAxis(v.y, min.y, max.y, 2047.0f);
    const uint32_t gz = PackAxis(v.z, min.z, max.z, 2047.0f);
    return gx | (gy << 10) | (gz << 21);
}

void Vector3::Unpack(Vector3 &out, uint32_t word, const Vector3 &min, const Vector3 &max) {
    out.x = min.x + (max.x - min.x) * (static_cast<float>(word & 0x3FFu) / 1023.0f);
    out.y = min.y + (max.y - min.y) * (static_cast<float>((word >> 10) & 0x7FFu) / 2047.0f);
    out.z = min.z + (max.z - min.z) * (static_cast<float>(word >> 21) / 2047.0f);
}

void Vector3::MetaOperation_Equivalence(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    auto *args = static_cast<Meta::Equivalence *>(pArgs);
    const Vector3 d = *static_cast<const Vector3 *>(pObj) - *static_cast<const Vector3 *>(args->mpOther);
    args->mbEqual = LengthSquared(d) < 1e-8f;
}

void Vector3::MetaOperation_ToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                     void *pArgs) {
    const auto *v = static_cast<const Vector3 *>(pObj);
    char text[160];
    std::snprintf(text, sizeof text, "%f,%f,%f", v->x, v->y, v->z);
    *static_cast<String *>(pArgs) = text;
}

void Vector3::MetaOperation_FromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                       void *pArgs) {
    auto *v = static_cast<Vector3 *>(pObj);
    const char *text = static_cast<const String *>(pArgs)->c_str();
    v->x = LeadingNumber(text);
    text = AfterComma(text);
    v->y = LeadingNumber(text);
    text = AfterComma(text);
    v->z = LeadingNumber(text);
}
