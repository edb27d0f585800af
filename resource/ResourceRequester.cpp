/*
 * Holds one constant requester whose Describe appends nothing; Optional hands out that same object
 * each time.
 */
#include "resource/ResourceRequester.h"

namespace {
class OptionalRequester final : public ResourceRequester {
public:
    void Describe(std::string &) const override {}
};

const OptionalRequester kOptionalRequester{};
} // namespace

const ResourceRequester &ResourceRequester::Optional() {
    return kOptionalRequester;
}
