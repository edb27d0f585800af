#pragma once
// The default class serializer (meta operation 20): a class's serialized members in list order,
// each framed by an int32 size block unless its class or the member says otherwise, the class's
// version entered in the stream's header when writing. Reading a stream whose header gives the
// class another version checksum reads the stored layout from its version file and takes the
// stored members over by name.
class MetaClassDescription;
class MetaMemberDescription;

namespace Meta {

void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                             const MetaMemberDescription *pMember, void *pArgs);

// Writes the serializer's steps to the console; off, and set by nothing but tools and tests.
extern bool gbSerializeTrace;

} // namespace Meta
