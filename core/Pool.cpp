/*
 * Holds what the pools share whatever their slot type: the replaceable type-name lookup, the
 * general allocator pair and the full-pool report.
 */
#include "core/Pool.h"

#include "core/ConsoleBase.h"

namespace {

PoolTypeNameFunction gTypeNameFunction = nullptr;

} // namespace

void SetPoolTypeNameFunction(PoolTypeNameFunction function) { gTypeNameFunction = function; }

const char *PoolTypeName(const std::type_info &type) {
    const char *name = gTypeNameFunction ? gTypeNameFunction(type) : nullptr;
    // A null from the installed function also falls back to the compiler's name.
    return name ? name : type.name();
}

void *PoolAllocOutside(size_t size) { return ::operator new(size); }

void PoolFreeOutside(void *object) { ::operator delete(object); }

void ReportPoolFull(const std::type_info &type) {
    if (ConsoleBase *console = ConsoleFor())
        *console << "Pool<" << PoolTypeName(type) << "> is full!\n";
}
