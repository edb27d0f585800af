/*
 * Lets one typed test body run over different key types: the body takes its sample values and the
 * expected type name from KeyTraits and compares results through the overloads of Same. A type
 * added to AllKeyTypes therefore needs both a KeyTraits specialisation and a Same overload. The
 * remaining helpers list the members of a class description in their linked order and switch on
 * the name table.
 */
#pragma once
// What the animation tests share: the seven key types with two distinct values each, exact
// comparison, member lists and the test program's name table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/d_bool.h"
#include "tests/core/ConsoleTestSupport.h"

// The primary template has no definition, so using a key type without a specialisation fails at
// compile time and not with made-up values.
template <class T> struct KeyTraits;
template <> struct KeyTraits<int> {
    static int A() { return 3; }
    static int B() { return 7; }
    static int Empty() { return 0; }
    static constexpr const char *kEngineName = "int";
};
template <> struct KeyTraits<float> {
    static float A() { return 1.5f; }
    static float B() { return 4.0f; }
    static float Empty() { return 0.0f; }
    static constexpr const char *kEngineName = "float";
};
// A and Empty are both false, as there are just two values to choose from. Only B can tell a
// stored key from an empty result.
template <> struct KeyTraits<d_bool> {
    static d_bool A() { return d_bool(false); }
    static d_bool B() { return d_bool(true); }
    static d_bool Empty() { return d_bool(false); }
    static constexpr const char *kEngineName = "d_bool";
};
template <> struct KeyTraits<Vector3> {
    static Vector3 A() { return Vector3(1.0f, 2.0f, 3.0f); }
    static Vector3 B() { return Vector3(4.0f, -2.0f, 0.5f); }
    static Vector3 Empty() { return Vector3(); }
    static constexpr const char *kEngineName = "class Vector3";
};
// Empty spells out four zeros because the default constructor gives the identity rotation, which A
// uses. B has unit length: 0.36 + 0.64 = 1.
template <> struct KeyTraits<Quaternion> {
    static Quaternion A() { return Quaternion(); }
    static Quaternion B() { return Quaternion(0.0f, 0.0f, 0.6f, 0.8f); }
    static Quaternion Empty() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    static constexpr const char *kEngineName = "class Quaternion";
};
template <> struct KeyTraits<String> {
    static String A() { return String("walk"); }
    static String B() { return String("run"); }
    static String Empty() { return String(); }
    static constexpr const char *kEngineName = "class String";
};
template <> struct KeyTraits<Color> {
    static Color A() { return Color(0.1f, 0.2f, 0.3f, 1.0f); }
    static Color B() { return Color(1.0f, 0.5f, 0.0f, 0.5f); }
    static Color Empty() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
    static constexpr const char *kEngineName = "class Color";
};

using AllKeyTypes = ::testing::Types<int, float, d_bool, Vector3, Quaternion, String, Color>;

// The floating-point overloads allow no tolerance, so they suit values that are stored and
// returned unchanged. A NaN never equals itself here.
inline bool Same(int a, int b) {
    return a == b;
}
inline bool Same(float a, float b) {
    return a == b;
}
inline bool Same(d_bool a, d_bool b) {
    return bool(a) == bool(b);
}
inline bool Same(const Vector3 &a, const Vector3 &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool Same(const Quaternion &a, const Quaternion &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool Same(const String &a, const String &b) {
    return a == b;
}
inline bool Same(const Color &a, const Color &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::vector<std::string> MemberNames(const MetaClassDescription *description) {
    std::vector<std::string> names;
    for (const MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        names.emplace_back(m->mpName);
    return names;
}

// The file name is set before the table is enabled, so that Enable already works with the test
// program's own file.
inline void EnableNameTable() {
    NameTable::SetFileName(OwnNameTable());
    NameTable::Enable();
}
