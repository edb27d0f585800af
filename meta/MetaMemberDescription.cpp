/*
 * Keeps a member's enumeration values in a linked list and, at the end, frees just the nodes
 * flagged as heap-owned.
 */
#include "meta/MetaMemberDescription.h"

#include "meta/MetaEnumDescription.h"

MetaMemberDescription::~MetaMemberDescription() {
    MetaEnumDescription *value = mpEnumDescriptions;
    while (value) {
        // Fetched first, because the node may be deleted below.
        MetaEnumDescription *next = value->mpNext;
        if (value->mFlags & MetaEnumDescription::kHeapOwned) {
            delete[] value->mpEnumName;
            delete value;
        }
        value = next;
    }
}

void MetaMemberDescription::AddEnumDescription(MetaEnumDescription *pValue) {
    pValue->mpNext = mpEnumDescriptions;
    mpEnumDescriptions = pValue;
}
