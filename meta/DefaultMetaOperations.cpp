/*
 * Supplies the fallback behaviour for classes that install no operation of their own: conversion,
 * comparison and interpolation leave the object as it is, while object state walks the members.
 * MetaOperation_ObjectState passes itself as the fallback for the members it visits, so nested
 * classes are walked the same way and feed one shared ObjectState. Comparison and interpolation
 * report to the console if there is one.
 */
#include "meta/DefaultMetaOperations.h"

#include <cstdio>

#include "core/ConsoleBase.h"
#include "core/ContainerInterface.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaConvertFromInfo.h"
#include "meta/MetaMemberDescription.h"
#include "meta/MetaObjectState.h"
#include "meta/PerformMetaOperation.h"

namespace {

// Never returns null, which the %s and the console output below rely on.
const char *TypeName(const MetaClassDescription *pClass) {
    return pClass && pClass->mpTypeName ? pClass->mpTypeName : "";
}

} // namespace

namespace Meta {

void NullMetaOperation(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

void MetaOperation_ConvertFrom(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *,
                               void *pArgs) {
    // Containers would be converted through their interface parts; no conversion is defined.
    const auto *info = static_cast<const ConvertFromInfo *>(pArgs);
    MetaClassDescription *containers =
        MetaClassDescription_Typed<ContainerInterface>::GetMetaClassDescription();
    if (!info || !info->mpFromObjDescription || !pClass)
        return;
    // The first cast only decides whether the second is made, and the second's result is dropped;
    // no value is copied here.
    if (info->mpFromObjDescription->CastToBase(const_cast<void *>(info->mpFromObject), containers))
        pClass->CastToBase(pObj, containers);
}

void MetaOperation_Equivalence(void *, const MetaClassDescription *pClass, const MetaMemberDescription *,
                               void *) {
    // Kept for the whole run and keyed by the message text, so two descriptions with the same type
    // name share one warning.
    static Set<String> warned;
    char text[1024];
    std::snprintf(text, sizeof text, "Need to implement MetaOperation_Equivalence for \"%s\"",
                  TypeName(pClass));
    // The text is recorded whether or not a console exists.
    if (!warned.insert(String(text)).second)
        return;
    if (ConsoleBase *console = ConsoleFor())
        *console << text << "\n";
}

void MetaOperation_Interpolate(void *, const MetaClassDescription *pClass, const MetaMemberDescription *,
                               void *) {
    if (ConsoleBase *console = ConsoleFor())
        *console << "Don't know how to MetaInterpolate " << '"' << TypeName(pClass) << '"' << "\n";
}

void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *pClass,
                               const MetaMemberDescription *pMember, void *pArgs) {
    auto *state = static_cast<ObjectState *>(pArgs);
    // The flag counts on the class and on the member, so a single member can be left out although
    // its class takes part elsewhere.
    if (!pClass || !state || (pClass->mFlags & MetaClassDescription::kNoObjectState) ||
        (pMember && (pMember->mFlags & MetaMemberDescription::kNoObjectState)))
        return;
    if (state->mbTrace)
        if (ConsoleBase *console = ConsoleFor())
            *console << "State\n";
    for (const MetaMemberDescription *member = pClass->mpFirstMember; member; member = member->mpNextMember) {
        const MetaClassDescription *memberClass = member->GetMemberClassDescription();
        // Tested here as well as on entry, because a member class with its own operation does not
        // pass through the entry test above.
        if (!memberClass || (memberClass->mFlags & MetaClassDescription::kNoObjectState) ||
            (member->mFlags & MetaMemberDescription::kNoObjectState))
            continue;
        PerformMetaOperation(static_cast<char *>(pObj) + member->mOffset, memberClass, member,
                             MetaOp_ObjectStateID, &MetaOperation_ObjectState, state);
    }
    if (state->mbTrace) {
        if (ConsoleBase *console = ConsoleFor()) {
            *console << "State after - " << TypeName(pClass);
            if (pMember)
                *console << ":" << (pMember->mpName ? pMember->mpName : "");
            *console << " - ";
            // In decimal the checksum is shown as signed, so 0xFFFFFFFF prints as -1; in hex or
            // octal its bits are shown as they are.
            const std::ios_base::fmtflags base = console->flags() & std::ios_base::basefield;
            if (base == std::ios_base::hex || base == std::ios_base::oct)
                *console << state->mCRC;
            else
                *console << static_cast<int32_t>(state->mCRC);
            *console << "\n";
        }
    }
}

} // namespace Meta

void DefaultAllocCachedObjectInfo(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                  void *) {}

void AddContainerToPanel(void *, void *, const String &) {}
