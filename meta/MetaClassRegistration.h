#pragma once
// How a type's registration is found. A class of the engine registers its own flags, members and
// operations in its static InternalGetMetaClassDescription(). Core sits below reflection and its
// classes cannot name it, so the registrations of core's reflected classes are specializations of
// MetaClassRegistration, declared here, where every use of a description sees them, and defined
// in meta/, one file per class.
class MetaClassDescription;
class ContainerInterface;
struct BoundingBox;
struct Color;
struct Flags;
struct Polar;
struct Quaternion;
struct Transform;
struct Vector2;
struct Vector3;
template <class T> struct TRange;
template <class T> struct TRect;

template <class T>
struct MetaClassRegistration {};

template <>
struct MetaClassRegistration<BoundingBox> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Color> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<ContainerInterface> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Polar> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Transform> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Vector2> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Vector3> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Quaternion> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<Flags> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<TRange<float>> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};

template <>
struct MetaClassRegistration<TRect<float>> {
    static MetaClassDescription *InternalGetMetaClassDescription();
};
