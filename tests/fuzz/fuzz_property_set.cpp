// Fuzz target: a property-set file loaded through its handle and the property-set cache, with
// its keys, parents and inherited keys looked through afterwards.
#include "resource/Handle.h"
#include "tests/fuzz/FuzzResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    fuzz::WriteInput("input.prop", data, size);
    fuzz::Resources resources;
    Handle<PropertySet> handle{String("input.prop")};
    if (PropertySet *set = handle.GetObject()) {
        Set<String> names;
        set->GetKeys(names, true);
        String text;
        for (const String &name : names)
            set->GetKeyValueString(name, text, true);
        Set<Handle<PropertySet>> parents;
        set->GetParents(parents, true);
    }
    return 0;
}
