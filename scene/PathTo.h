#pragma once
// The path-to settings of an agent whose properties inherit "module_path_to.prop": its walk
// radius, the longest distance it walks along one path and its use direction, kept in step with
// the agent's keys through key callbacks. It is the agent's unnamed object data.
#include "core/Ptr.h"
#include "core/Vector3.h"

class Agent;
class MetaClassDescription;

class PathTo {
public:
    PathTo() = default;
    // Drops the key callbacks bound to this component.
    ~PathTo();
    PathTo(const PathTo &) = delete;
    PathTo &operator=(const PathTo &) = delete;

    // The path-to module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_path_to.prop" with the three keys and their defaults.
    static void CreateModuleProperties();

    // Binds the component to the agent's keys and runs their callbacks at once.
    void SetAgent(Ptr<Agent> agent);
    // Key callbacks.
    void SetRadius(const float &radius) { mRadius = radius; }
    void SetMaxPathLength(const float &length) { mMaxPathLength = length; }
    void SetUseDir(const Vector3 &direction) { mUseDir = direction; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    float mRadius = 0.0f;
    float mMaxPathLength = 0.0f;
    Vector3 mUseDir;
};
