#pragma once
// The meta operations of the built-in values (the data's numbers, d_bool and String), installed
// into their descriptions once by the engine's initialisation, in this order: serialize, to
// string, from string, mouse wheel, object state, equivalence.
//
// Stored forms: numbers in their own width, little-endian; d_bool one byte, '1' or '0' (only '1'
// reads as true); String an int32 length and its bytes.
#include <type_traits>

#include "meta/MetaOperationDescription.h"

// Serialize on float, double, d_bool, int, unsigned int, char, short, long, unsigned char,
// unsigned short, unsigned long and String.
void RegisterIntrinsicSerializers();
// To string on String, d_bool, int, float and unsigned long.
void RegisterIntrinsicToString();
void RegisterIntrinsicFromString();
// Mouse wheel on int and float.
void RegisterIntrinsicMouseWheel();
// Object state and equivalence on the eleven data types (not unsigned int).
void RegisterIntrinsicObjectState();
void RegisterIntrinsicEquivalence();

// The number types with a built-in serializer, and that serializer: containers compare an
// element class's serializer with it to move a run of such numbers as one piece.
template <class T>
inline constexpr bool kHasIntrinsicNumberSerializer =
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, int> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, char> || std::is_same_v<T, short> ||
    std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short>;
template <class T> MetaOperationFunction IntrinsicNumberSerializer();
