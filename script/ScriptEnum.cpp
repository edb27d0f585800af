#include "script/ScriptEnum.h"

#include "meta/MetaHelpers.h"

MetaClassDescription *ScriptEnum::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<ScriptEnum>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> value;
        MetaHelpers::AddMember(description, value, "mCurValue", MetaHelpers::MemberOffset<ScriptEnum>(&ScriptEnum::mCurValue));
    });
}
