/*
 * Writes the cursor prototype: a property set with size 32, no offset, opaque white and an empty
 * texture handle as defaults. The set-up step for agents is empty.
 */
#include "scene/CursorModule.h"

#include "core/Color.h"
#include "render/D3DTexture.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"

void CreateCursorModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Cursor Size", 32.0f);
    set.SetKeyValue("Cursor Offset X", 0.0f);
    set.SetKeyValue("Cursor Offset Y", 0.0f);
    set.SetKeyValue("Cursor Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue("Cursor Texture", Handle<D3DTexture>());
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Cursor), set);
}

void SetupCursorAgent(Ptr<Agent> &) {}
