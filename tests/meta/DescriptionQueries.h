#pragma once
// What the meta tests ask of a type's description (found with Describe<T>() of the stream fixture): its
// members' names and the operations it installs in its own slots.
#include <string>
#include <vector>

#include "meta/MetaClassDescription.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "tests/meta/StreamFixture.h"

inline std::vector<std::string> MemberNames(const MetaClassDescription *description) {
    std::vector<std::string> names;
    for (const MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        names.emplace_back(m->mpName);
    return names;
}

inline std::vector<int> OwnOperations(const MetaClassDescription *description) {
    std::vector<int> ids;
    for (int id = 0; id < kMetaOperationSlotCount; ++id)
        if (description->mMetaOperations[id])
            ids.push_back(id);
    return ids;
}
