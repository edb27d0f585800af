/*
 * Implements the meta operations of the built-in value types: stream serialization, conversion to
 * and from text, mouse wheel steps, object state checksums and equality. An operation gets its
 * object as an untyped pointer and its operand through pArgs, whose meaning depends on the
 * operation: a stream, a String, a checksum or comparison record, or the wheel delta itself. The
 * Register functions attach the operations type by type through Install, using static records from
 * Record. IntrinsicNumberSerializer hands out the same serializer pointers, so that container code
 * can recognise plain numbers by comparing them.
 */
#include "meta/IntrinsicOperations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Shared/WindowsCompat/WinStubs.h"
#include "core/Crc32.h"
#include "core/MetaEquivalence.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/MetaObjectState.h"
#include "meta/MetaStream.h"

namespace {

// The stored width and bytes of a value: d_long and d_ulong hold their 32 bits, d_bool its byte.
template <class T>
void SerializeIntrinsic(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                        void *pArgs) {
    // The branch is picked at compile time, so each type compiles only the call that fits it. The
    // stream's mode, not this function, decides between reading and writing.
    auto *stream = static_cast<MetaStream *>(pArgs);
    if constexpr (std::is_same_v<T, String>) {
        stream->serialize_String(*static_cast<String *>(pObj));
    } else if constexpr (std::is_same_v<T, d_bool>) {
        stream->serialize_bool(*static_cast<d_bool *>(pObj));
    } else if constexpr (std::is_same_v<T, d_long>) {
        stream->serialize_number(static_cast<d_long *>(pObj)->mValue);
    } else if constexpr (std::is_same_v<T, d_ulong>) {
        stream->serialize_number(static_cast<d_ulong *>(pObj)->mValue);
    } else {
        stream->serialize_number(*static_cast<T *>(pObj));
    }
}

// Numbers are formatted here before they are copied into the result.
char gNumberText[128];

void StringToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    *static_cast<String *>(pArgs) = *static_cast<const String *>(pObj);
}
void BoolToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    *static_cast<String *>(pArgs) = static_cast<const d_bool *>(pObj)->mValue ? "True" : "False";
}
void IntToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    // The int, d_ulong and float formatters share this buffer, so they must not run at the same
    // time on different threads.
    std::snprintf(gNumberText, sizeof gNumberText, "%d", *static_cast<const int *>(pObj));
    *static_cast<String *>(pArgs) = gNumberText;
}
// Its 32 bits as a signed number, as the data's tools print it.
void UnsignedLongToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                          void *pArgs) {
    // 4294967295 comes out as "-1", which UnsignedLongFromString turns back into 4294967295.
    std::snprintf(gNumberText, sizeof gNumberText, "%d",
                  static_cast<int32_t>(static_cast<const d_ulong *>(pObj)->mValue));
    *static_cast<String *>(pArgs) = gNumberText;
}
void FloatToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    // %f writes six decimals, so 0.0000001 becomes "0.000000". The largest float has 39 digits
    // before the point, well within the buffer.
    std::snprintf(gNumberText, sizeof gNumberText, "%f",
                  static_cast<double>(*static_cast<const float *>(pObj)));
    *static_cast<String *>(pArgs) = gNumberText;
}

// The C library's decimal conversion, kept to 32 bits.
int32_t TextToInt(const char *text) {
    // Parsing stops at the first character that does not fit: "12abc" gives 12, and text with no
    // number gives 0. Where long has 64 bits, the cast keeps the low 32, so "4294967295" gives -1;
    // where it has 32, strtol itself stops at 2147483647.
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}
// Text with no number gives 0, and the decimal point expected is that of the current C locale.
float TextToFloat(const char *text) {
    return static_cast<float>(std::strtod(text, nullptr));
}

void StringFromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    *static_cast<String *>(pObj) = *static_cast<const String *>(pArgs);
}
void BoolFromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    const String &text = *static_cast<const String *>(pArgs);
    // The match is exact: these six spellings give true and other text, such as "yes" or "tRUE",
    // gives false. The "True" written by BoolToString is among them, so it reads back.
    bool value = false;
    for (const char *word : {"true", "1", "True", "TRUE", "t", "T"})
        if (text == word)
            value = true;
    *static_cast<d_bool *>(pObj) = d_bool(value);
}
void IntFromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    *static_cast<int *>(pObj) = TextToInt(static_cast<const String *>(pArgs)->c_str());
}
void UnsignedLongFromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                            void *pArgs) {
    // Goes through the signed conversion and keeps the bits, the reverse of UnsignedLongToString.
    static_cast<d_ulong *>(pObj)->mValue =
        static_cast<uint32_t>(TextToInt(static_cast<const String *>(pArgs)->c_str()));
}
void FloatFromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    *static_cast<float *>(pObj) = TextToFloat(static_cast<const String *>(pArgs)->c_str());
}

// The argument is the wheel delta itself.
int32_t WheelDelta(void *pArgs) {
    // The pointer's own bits carry the number and are never dereferenced. Going through intptr_t
    // keeps the sign of a negative delta.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(pArgs));
}

bool KeyDown(int key) {
    // By the Windows convention the top bit of the 16-bit answer means the key is down now; the
    // lower bits are ignored.
    return (static_cast<uint16_t>(Windows::GetAsyncKeyState(key)) & 0x8000) != 0;
}

void IntMouseWheel(void *pObj, const MetaClassDescription *, const MetaMemberDescription *pMember,
                   void *pArgs) {
    int &value = *static_cast<int *>(pObj);
    // Only the sign of the delta counts: 120 and 240 both add 1, while zero or a negative delta
    // subtracts 1.
    value += WheelDelta(pArgs) > 0 ? 1 : -1;
    if (!pMember)
        return;
    // The bounds are stored as text, and a null one means no limit on that side. They apply after
    // the step, so 100 with a maximum of 100 goes to 101 and back to 100. The maximum comes last
    // and wins if the two cross.
    if (pMember->mpMinValue)
        value = std::max(value, static_cast<int>(TextToInt(pMember->mpMinValue)));
    if (pMember->mpMaxValue)
        value = std::min(value, static_cast<int>(TextToInt(pMember->mpMaxValue)));
}
void FloatMouseWheel(void *pObj, const MetaClassDescription *, const MetaMemberDescription *pMember,
                     void *pArgs) {
    float &value = *static_cast<float *>(pObj);
    // The first key selects the fine step and wins when both are held; the second selects the
    // coarse step, and with neither the step is 0.05.
    const float step = KeyDown(0x11) ? 0.001f : KeyDown(0x10) ? 1.0f : 0.05f;
    value += WheelDelta(pArgs) > 0 ? step : -step;
    if (!pMember)
        return;
    // Same bounds handling as for int, with the limits parsed as floats.
    if (pMember->mpMinValue)
        value = std::max(value, TextToFloat(pMember->mpMinValue));
    if (pMember->mpMaxValue)
        value = std::min(value, TextToFloat(pMember->mpMaxValue));
}

// Object state and equivalence go by the stored bytes; a String by its characters.
template <class T>
void ObjectStateIntrinsic(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                          void *pArgs) {
    auto *state = static_cast<Meta::ObjectState *>(pArgs);
    // Only the characters are summed, with no length or terminator. An empty String leaves the
    // checksum as it was.
    if constexpr (std::is_same_v<T, String>) {
        const String &text = *static_cast<const String *>(pObj);
        if (!text.empty())
            state->mCRC = ComputeCrc32(state->mCRC, text.data(), static_cast<uint32_t>(text.size()));
    } else {
        // Takes the value as it lies in memory, so the sum depends on the host's byte order, and
        // 0.0f and -0.0f give different input.
        state->mCRC = ComputeCrc32(state->mCRC, pObj, sizeof(T));
    }
}

template <class T>
void EquivalenceIntrinsic(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                          void *pArgs) {
    // mbEqual is overwritten in either case, whatever the caller preset. As numbers are compared
    // by bytes, 0.0f and -0.0f count as different, while a NaN equals another NaN with the same
    // bits.
    auto *args = static_cast<Meta::Equivalence *>(pArgs);
    if constexpr (std::is_same_v<T, String>)
        args->mbEqual = *static_cast<const String *>(pObj) == *static_cast<const String *>(args->mpOther);
    else
        args->mbEqual = std::memcmp(pObj, args->mpOther, sizeof(T)) == 0;
}

template <class T>
void Install(MetaOperationDescription &record, int32_t id, const char *name, MetaOperationFunction function) {
    // The record is filled before its address goes to the description of T. The id must match the
    // function, since it determines what pArgs will point to.
    record.mId = id;
    record.mpOpName = name;
    record.mpOpFn = function;
    MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallMetaOperation(&record);
}

// One static record per type and id.
template <class T, int32_t Id> MetaOperationDescription &Record() {
    // Each pair of T and Id gets its own static, so the address passed on by Install stays valid
    // after registration returns.
    static MetaOperationDescription record;
    return record;
}

template <class T> void InstallSerializer() {
    Install<T>(Record<T, MetaOp_Serialize>(), MetaOp_Serialize, "MetaOperation_Serialize - Intrinsic",
               &SerializeIntrinsic<T>);
}
template <class T> void InstallObjectState() {
    Install<T>(Record<T, MetaOp_ObjectStateID>(), MetaOp_ObjectStateID,
               "MetaOperation_ObjectState - Intrinsic", &ObjectStateIntrinsic<T>);
}
template <class T> void InstallEquivalence() {
    Install<T>(Record<T, MetaOp_EquivalenceID>(), MetaOp_EquivalenceID,
               "MetaOperation_Equivalence - Intrinsic", &EquivalenceIntrinsic<T>);
}

} // namespace

// Must return the very function that InstallSerializer installs, because IsPlainNumberClass
// compares addresses. A different function with the same effect would not be recognised.
template <class T> MetaOperationFunction IntrinsicNumberSerializer() {
    static_assert(kHasIntrinsicNumberSerializer<T>);
    return &SerializeIntrinsic<T>;
}
// The template's body is visible only in this source, so each type that other sources ask for has
// to be instantiated here.
template MetaOperationFunction IntrinsicNumberSerializer<float>();
template MetaOperationFunction IntrinsicNumberSerializer<double>();
template MetaOperationFunction IntrinsicNumberSerializer<int>();
template MetaOperationFunction IntrinsicNumberSerializer<unsigned int>();
template MetaOperationFunction IntrinsicNumberSerializer<char>();
template MetaOperationFunction IntrinsicNumberSerializer<short>();
template MetaOperationFunction IntrinsicNumberSerializer<unsigned char>();
template MetaOperationFunction IntrinsicNumberSerializer<unsigned short>();

// d_bool, d_long, d_ulong and String get a serializer here but have no IntrinsicNumberSerializer
// instantiation above.
void RegisterIntrinsicSerializers() {
    InstallSerializer<float>();
    InstallSerializer<double>();
    InstallSerializer<d_bool>();
    InstallSerializer<int>();
    InstallSerializer<unsigned int>();
    InstallSerializer<char>();
    InstallSerializer<short>();
    InstallSerializer<d_long>();
    InstallSerializer<unsigned char>();
    InstallSerializer<unsigned short>();
    InstallSerializer<d_ulong>();
    InstallSerializer<String>();
}

// The same five types are registered in RegisterIntrinsicFromString, so each type that can be
// written as text can also be set from it.
void RegisterIntrinsicToString() {
    constexpr const char *kName = "MetaOp_ToString - Intrinsic";
    Install<String>(Record<String, MetaOp_ToStringID>(), MetaOp_ToStringID, kName, &StringToString);
    Install<d_bool>(Record<d_bool, MetaOp_ToStringID>(), MetaOp_ToStringID, kName, &BoolToString);
    Install<int>(Record<int, MetaOp_ToStringID>(), MetaOp_ToStringID, kName, &IntToString);
    Install<float>(Record<float, MetaOp_ToStringID>(), MetaOp_ToStringID, kName, &FloatToString);
    Install<d_ulong>(Record<d_ulong, MetaOp_ToStringID>(), MetaOp_ToStringID, kName, &UnsignedLongToString);
}

void RegisterIntrinsicFromString() {
    constexpr const char *kName = "MetaOp_FromString - Intrinsic";
    Install<String>(Record<String, MetaOp_FromStringID>(), MetaOp_FromStringID, kName, &StringFromString);
    Install<d_bool>(Record<d_bool, MetaOp_FromStringID>(), MetaOp_FromStringID, kName, &BoolFromString);
    Install<int>(Record<int, MetaOp_FromStringID>(), MetaOp_FromStringID, kName, &IntFromString);
    Install<float>(Record<float, MetaOp_FromStringID>(), MetaOp_FromStringID, kName, &FloatFromString);
    Install<d_ulong>(Record<d_ulong, MetaOp_FromStringID>(), MetaOp_FromStringID, kName,
                     &UnsignedLongFromString);
}

// Of the five types with text conversions, only int and float also take wheel steps.
void RegisterIntrinsicMouseWheel() {
    constexpr const char *kName = "MetaOp_MouseWheelID - Intrinsic";
    Install<int>(Record<int, MetaOp_MouseWheelID>(), MetaOp_MouseWheelID, kName, &IntMouseWheel);
    Install<float>(Record<float, MetaOp_MouseWheelID>(), MetaOp_MouseWheelID, kName, &FloatMouseWheel);
}

void RegisterIntrinsicObjectState() {
    InstallObjectState<d_bool>();
    InstallObjectState<char>();
    InstallObjectState<unsigned char>();
    InstallObjectState<short>();
    InstallObjectState<unsigned short>();
    InstallObjectState<int>();
    InstallObjectState<d_long>();
    InstallObjectState<d_ulong>();
    InstallObjectState<float>();
    InstallObjectState<double>();
    InstallObjectState<String>();
}

// Covers the same eleven types as RegisterIntrinsicObjectState, so keep the two lists in step when
// adding a type.
void RegisterIntrinsicEquivalence() {
    InstallEquivalence<d_bool>();
    InstallEquivalence<char>();
    InstallEquivalence<unsigned char>();
    InstallEquivalence<short>();
    InstallEquivalence<unsigned short>();
    InstallEquivalence<int>();
    InstallEquivalence<d_long>();
    InstallEquivalence<d_ulong>();
    InstallEquivalence<float>();
    InstallEquivalence<double>();
    InstallEquivalence<String>();
}
