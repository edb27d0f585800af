#include "resource/ResourceRequester.h"

namespace {
// The innermost requester of the thread; each Scope keeps the one it replaced.
thread_local const ResourceRequester *tCurrentRequester = nullptr;

class OptionalRequester final : public ResourceRequester {
public:
    void Describe(std::string &) const override {}
};

const OptionalRequester kOptionalRequester{};
} // namespace

const ResourceRequester *ResourceRequester::Current() {
    return tCurrentRequester;
}

const ResourceRequester &ResourceRequester::Optional() {
    return kOptionalRequester;
}

ResourceRequester::Scope::Scope(const ResourceRequester &requester) : mPrevious(tCurrentRequester) {
    tCurrentRequester = &requester;
}

ResourceRequester::Scope::~Scope() {
    tCurrentRequester = mPrevious;
}
