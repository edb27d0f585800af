#pragma once
// The members a type's description registers, as name and engine type name pairs in list order.
#include <string>
#include <utility>
#include <vector>

#include "meta/MetaClassDescription.h"
#include "meta/MetaMemberDescription.h"

using MemberList = std::vector<std::pair<std::string, std::string>>;

inline MemberList MembersOf(MetaClassDescription *description) {
    MemberList members;
    for (MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        members.emplace_back(m->mpName, m->GetMemberClassDescription()->mpTypeName);
    return members;
}
