#pragma once
// The parameters of a queued command, shared by the thread that queued it and the thread that runs
// it: reference counted, deleted by the Release that drops the count to 0.
#include <atomic>
#include <cstdint>

namespace Tovik {

class ElementaryParamBlock {
public:
    ElementaryParamBlock() = default;
    ElementaryParamBlock(const ElementaryParamBlock &) = delete;
    ElementaryParamBlock &operator=(const ElementaryParamBlock &) = delete;

    int32_t AddRef() { return ++mRefCount; }
    int32_t Release() {
        const int32_t count = --mRefCount;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    virtual ~ElementaryParamBlock() = default;

private:
    std::atomic<int32_t> mRefCount{1};
};

} // namespace Tovik
