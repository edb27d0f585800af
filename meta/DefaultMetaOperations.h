#pragma once
// The defaults that generic code passes to PerformMetaOperation for the classes that install
// nothing of their own, and the editor hook of the containers.
class MetaClassDescription;
class MetaMemberDescription;
class String;

namespace Meta {

// To-string and from-string: leave the argument and the object as they are.
void NullMetaOperation(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                       void *pArgs);
// Converts nothing; the target keeps its value.
void MetaOperation_ConvertFrom(void *pObj, const MetaClassDescription *pClass,
                               const MetaMemberDescription *pMember, void *pArgs);
// Leaves the answer as the caller preset it (different), and says once per class that the class
// has no comparison of its own.
void MetaOperation_Equivalence(void *pObj, const MetaClassDescription *pClass,
                               const MetaMemberDescription *pMember, void *pArgs);
// Says, every time, that the class cannot be interpolated; the object keeps its value.
void MetaOperation_Interpolate(void *pObj, const MetaClassDescription *pClass,
                               const MetaMemberDescription *pMember, void *pArgs);
// Feeds every member's state to the running checksum, in member order.
void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *pClass,
                               const MetaMemberDescription *pMember, void *pArgs);

} // namespace Meta

// Leaves the caller's record pointer as it is.
void DefaultAllocCachedObjectInfo(void *pObj, const MetaClassDescription *pClass,
                                  const MetaMemberDescription *pMember, void *pArgs);

// The editor hook every container's add-to-panel operation calls; there is no editor.
void AddContainerToPanel(void *pContainer, void *pPanel, const String &name);
