#pragma once
// A named group of a scene's lights. A mesh names the group that lights it, and the shading asks
// the group for the few lights that matter at a position: the two nearest point lights, the
// nearest directional light and one bump light. The group refers to its lights and owns none; a
// light may stand in it more than once. Queries walk the lights from the front, so of two lights
// at the same distance the one added earlier wins.
#include "core/List.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"

class LightInstance;

class LightGroup : public ListNode<LightGroup> {
public:
    LightGroup() = default;
    ~LightGroup();
    LightGroup(const LightGroup &) = delete;
    LightGroup &operator=(const LightGroup &) = delete;

    // Appends the light, whether or not it is there already.
    void AddLight(Ptr<LightInstance> light);
    // Removes every entry of the light, with the console line "RemoveLight:" and the light agent's
    // name (level 1); a light the group does not hold changes and writes nothing.
    void RemoveLight(Ptr<LightInstance> light);
    void Clear() { mLights.clear(); }

    // Each result keeps what the caller put in it until a light replaces it. Lights at 1,000,000
    // or farther are never chosen.
    void GetNearestPointLights(const Vector3 &position, LightInstance *&first, LightInstance *&second) const;
    void GetNearestDirectionalLight(const Vector3 &position, LightInstance *&result) const;
    // The nearest point light marked as bump light, else the nearest such directional light, else
    // none; only lights nearer than 100,000,000 count.
    void GetNearestBumpLight(const Vector3 &position, LightInstance *&result) const;
    // All three; when the bump light is the second point light, the two point lights change
    // places, so that the bump light comes first.
    void SelectLights(const Vector3 &position, LightInstance *&first, LightInstance *&second,
                      LightInstance *&directional, LightInstance *&bump) const;

    String mName;
    List<Ptr<LightInstance>> mLights;
};
