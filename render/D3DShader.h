#pragma once
// A named vertex shader: one vertex declaration and one device vertex shader made from a program,
// and the knowledge of which constant registers to fill for one draw. Each class exists once; all
// live objects stand on one global list in creation order, made with the device and kept across
// device re-creation (only their device parts are released and made again).
//
// Constant registers, one plan for every shader: c0-c3 world x view x projection, transposed;
// c4-c7 the diffuse texture's coordinate transform; c8 the bump-strength selector; c9 the ambient
// colour; c10-c13 two point lights; c14-c15 the directional light; c16-c19 the world matrix (or the
// environment frame of the skinned environment shader); c20 (1, 0, 0.5, 255 or 1); c21 the
// bone-index scale or the camera position; c22-c23 environment axes or the bump light; c24 upward
// the bone matrices, four registers each. Registers keep their values from draw to draw.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"

class Agent;
class ShaderParams;

class D3DShader : public ListNode<D3DShader> {
public:
    // The flag bits of SetLightConstants.
    enum : uint32_t {
        eLightAmbient = 1,
        eLightPoint = 2,
        eLightDirectional = 4,
        eLightBump = 8,
        eLightMark = 16,
    };

    D3DShader();
    virtual ~D3DShader();
    D3DShader(const D3DShader &) = delete;
    D3DShader &operator=(const D3DShader &) = delete;

    // Builds the declaration and compiles the class's program; true when the device shader exists.
    virtual bool Create() = 0;
    // Fills the constant registers and sets the alpha mode for one draw of the agent (null for
    // billboards); markLights asks the light constants to mark the lights they chose.
    virtual void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) = 0;

    // Deletes the device shader and the declaration.
    void Release();

    // The shader of exactly that name (case matters); null, with a console line, when none.
    static D3DShader *FindShader(const String &name);
    // After the device is created or re-created: the first time makes the fourteen shaders, later
    // times make the device parts of the existing ones again.
    static void CreateAll();
    // Before the device is reset or re-created.
    static void ReleaseAll();
    // At the render device's shutdown: deletes every shader.
    static void DeleteAll();
    static const LinkedList<D3DShader> &GetShaderList();

    // Chooses the lights for the drawn object and writes them into c8-c15 and c21-c23.
    static void SetLightConstants(Ptr<Agent> &agent, const ShaderParams &params, uint32_t flags);

    String mName;
    uint32_t mHandle = 0;
    uint32_t *mpDeclaration = nullptr;

protected:
    // Takes a fresh copy of the declaration (count tokens, the end token included) and compiles
    // the source: a program text or the name of a file in "vtx_programs/".
    bool CreateFrom(const uint32_t *declaration, int32_t count, const char *source);

    // The steps the classes share.
    static void WriteConstant(int32_t reg, float x, float y, float z, float w);
    static void WriteConstant(int32_t reg, const Vector3 &v, float w) { WriteConstant(reg, v.x, v.y, v.z, w); }
    // c0-c3: the device's world x (view x projection), transposed.
    static void WriteWorldViewProjection();
    // c16-c19: the device's world matrix, transposed.
    static void WriteWorld();
    // c20 = (1, 0, 0.5, w).
    static void WriteUnitConstants(float w);
    // c21 = 256 in every component: the scale from colour-encoded bone indices to registers.
    static void WriteBoneIndexScale();
    // c9 = the material's ambient plus the scene's ambient, alpha included.
    static void WriteAmbient(Agent *agent, const ShaderParams &params);
    // The light constants with the marking bit added when asked for.
    static void WriteLights(Ptr<Agent> &agent, const ShaderParams &params, uint32_t flags, bool markLights);
    // The bump family's light: c0-c3, c20 for colour-encoded values, the material's alpha mode, the
    // ambient, and the ambient, point, directional and bump lights.
    static void WriteBumpLighting(Ptr<Agent> &agent, const ShaderParams &params, bool markLights);
    // Three registers from the first: the camera position, the world x axis with the
    // reflectivity clamped to [0, 1] (not a number counts as 1), the world y axis with 1; all in
    // the agent's object space.
    static void WriteEnvironmentFrame(int32_t firstRegister, Agent *agent, const ShaderParams &params);

    // A world point or direction expressed relative to the agent's node (no scale).
    static Vector3 PointToObjectSpace(Agent *agent, const Vector3 &point);
    static Vector3 DirectionToObjectSpace(Agent *agent, const Vector3 &direction);
};

// Assembles the program and creates the device shader into the shader's handle; a failure is
// reported on the console and leaves the handle as it was. True when the handle is non-zero.
bool CompileVertexShader(D3DShader *shader, const char *source);
