// Fuzz target: a type-name table ("nametable.dat": line pairs of a compiler type name and an engine
// type name) read as the engine reads its table at the first lookup, then asked for the engine
// names of the types the readers name. Each input is a table of its own: the one before is
// forgotten.
#include <cstdint>
#include <typeinfo>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/NameTable.h"
#include "meta/d_bool.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool enabled = [] {
        NameTable::SetFileName((fuzz::ScratchFolder() + "/nametable.dat").c_str());
        NameTable::Enable();
        return true;
    }();
    (void)enabled;
    fuzz::WriteScratchFile("nametable.dat", data, size);
    NameTable::Forget();
    for (const std::type_info *type :
         {&typeid(int32_t), &typeid(char), &typeid(float), &typeid(bool), &typeid(uint32_t), &typeid(int64_t),
          &typeid(String), &typeid(d_bool), &typeid(Vector3), &typeid(Quaternion), &typeid(Color),
          &typeid(DCArray<String>), &typeid(Map<String, DCArray<String>>)})
        GetEngineTypeName(*type);
    return 0;
}
