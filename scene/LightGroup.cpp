/*
 * Finds the lights that matter at a position by walking the group's list, once for each kind of
 * light. SelectLights runs the three queries and then reorders the point lights around the bump
 * light. Results go through the caller's pointers: the bump query clears its own first, while the
 * other two write only when a light qualifies.
 */
#include "scene/LightGroup.h"

#include "core/ConsoleBase.h"
#include "scene/Agent.h"
#include "scene/LightInstance.h"

namespace {

constexpr float kFarthestSelected = 1000000.0f;
// The bump query compares squared lengths, so this is 100,000,000 squared.
constexpr float kFarthestBumpSquared = 1e16f;

} // namespace

LightGroup::~LightGroup() {
    mLights.clear();
}

void LightGroup::AddLight(Ptr<LightInstance> light) {
    mLights.push_back(light);
}

void LightGroup::RemoveLight(Ptr<LightInstance> light) {
    const size_t before = mLights.size();
    mLights.remove(light);
    // An unchanged size means that no entry matched.
    if (mLights.size() == before || !gpConsole)
        return;
    gpConsole->mMessageLevel = 1;
    gpConsole->mChannel = nullptr;
    gpConsole->mSeverity = ConsoleBase::kUnrated;
    *gpConsole << "RemoveLight"
               << ":" << (light->mpAgent ? light->mpAgent->GetName() : String()) << "\n";
}

void LightGroup::GetNearestPointLights(const Vector3 &position, LightInstance *&first,
                                       LightInstance *&second) const {
    float nearest = kFarthestSelected;
    float secondNearest = kFarthestSelected;
    for (LightInstance *light : mLights) {
        if (light->mLightType.mLightType != LightType::ePoint)
            continue;
        const float distance = Length(position - light->GetPosition());
        // Written as a negation, the test also skips a distance that is not a number. On a tie the
        // earlier light stays.
        if (!(distance < secondNearest))
            continue;
        if (distance < nearest) {
            // Point lights at 5, 3 and 4, in list order: 5 becomes first, 3 pushes it to second,
            // and 4 then replaces 5, leaving 3 and 4. The first light found pushes the caller's
            // own value into second, so a lone light gives a null second only if first came in
            // null. A light held twice can fill both places.
            second = first;
            first = light;
            secondNearest = nearest;
            nearest = distance;
        } else {
            second = light;
            secondNearest = distance;
        }
    }
}

void LightGroup::GetNearestDirectionalLight(const Vector3 &position, LightInstance *&result) const {
    float best = kFarthestSelected;
    for (LightInstance *light : mLights) {
        if (light->mLightType.mLightType != LightType::eDirectional)
            continue;
        const float distance = Length(position - light->GetPosition());
        if (distance < best) {
            result = light;
            best = distance;
        }
    }
}

void LightGroup::GetNearestBumpLight(const Vector3 &position, LightInstance *&result) const {
    result = nullptr;
    LightInstance *point = nullptr;
    LightInstance *directional = nullptr;
    float bestPoint = kFarthestBumpSquared;
    float bestDirectional = kFarthestBumpSquared;
    for (LightInstance *light : mLights) {
        if (!light->mbBumpLight)
            continue;
        const float distance = LengthSquared(position - light->GetPosition());
        if (light->mLightType.mLightType == LightType::ePoint && distance < bestPoint) {
            point = light;
            bestPoint = distance;
        } else if (light->mLightType.mLightType == LightType::eDirectional && distance < bestDirectional) {
            directional = light;
            bestDirectional = distance;
        }
    }
    // Distance does not decide between the kinds: a point light at 50 beats a directional one at
    // 2.
    result = point ? point : directional;
}

void LightGroup::SelectLights(const Vector3 &position, LightInstance *&first, LightInstance *&second,
                              LightInstance *&directional, LightInstance *&bump) const {
    GetNearestPointLights(position, first, second);
    GetNearestDirectionalLight(position, directional);
    GetNearestBumpLight(position, bump);
    // Without the null test, a missing bump light would equal a missing second light, and the only
    // point light would move to second, leaving first null.
    if (bump && bump == second) {
        second = first;
        first = bump;
    }
}
