#include "scene/CursorModule.h"

#include "core/Color.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"

void CreateCursorModuleProperties() {
    // The keys a scene can hold: "Cursor Texture" (an empty texture handle, last) needs the
    // renderer's texture type, and a writer of the renderer that adds it takes this one's slot.
    PropertySet set;
    set.SetKeyValue("Cursor Size", 32.0f);
    set.SetKeyValue("Cursor Offset X", 0.0f);
    set.SetKeyValue("Cursor Offset Y", 0.0f);
    set.SetKeyValue("Cursor Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Cursor), set);
}

void SetupCursorAgent(Ptr<Agent> &) {}
