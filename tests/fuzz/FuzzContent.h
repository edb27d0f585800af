#pragma once
// What the fuzz targets read and the seed writer writes, so that seeds are files the readers know.
#include <cstdint>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/ContainerDescriptions.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "meta/d_bool.h"

namespace fuzz {

template <class T> MetaClassDescription *Describe() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

template <class T> void Serialize(T &object, MetaStream &stream) {
    PerformMetaOperation(&object, Describe<T>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
}

// The body of the meta-stream targets: nested containers, value types, blocks and a string.
struct StreamContent {
    Map<String, DCArray<String>> mNames;
    Set<int32_t> mNumbers;
    List<Vector3> mPoints;
    DCArray<Quaternion> mTurns;
    Map<int32_t, Color> mColors;
    String mText;
    d_bool mbFlag;

    // Writes or reads the body by the stream's mode.
    void Serialize(MetaStream &stream) {
        fuzz::Serialize(mNames, stream);
        stream.BeginBlock();
        fuzz::Serialize(mNumbers, stream);
        fuzz::Serialize(mPoints, stream);
        stream.EndBlock();
        stream.BeginBlock();
        stream.serialize_String(mText);
        if (stream.mMode == MetaStream::eMode_Read)
            stream.SkipToEndOfCurrentBlock();
        stream.EndBlock();
        fuzz::Serialize(mTurns, stream);
        fuzz::Serialize(mColors, stream);
        stream.serialize_bool(mbFlag);
        stream.FindVersionInfo(Describe<String>());
    }
};

// A body with something in every part.
inline StreamContent SampleContent() {
    StreamContent content;
    content.mNames[String("first")].Push_Back() = String("one");
    content.mNames[String("first")].Push_Back() = String("two");
    content.mNames[String("second")];
    content.mNumbers.insert(3);
    content.mNumbers.insert(-7);
    content.mPoints.push_back(Vector3(1.0f, 2.0f, 3.0f));
    content.mTurns.Push_Back() = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    content.mColors[5] = Color(0.25f, 0.5f, 0.75f, 1.0f);
    content.mText = String("some text in a block");
    content.mbFlag = d_bool(true);
    return content;
}

} // namespace fuzz
