#pragma once
// A GL texture of the logo library: its name, its target and the GL contexts in which the name
// exists. Names come from glGenTextures, so the library never takes a name the game uses.
#include "logo/Rendering/GLContext.h"

#include <vector>

class BasicTexture {
public:
    BasicTexture() = default;
    BasicTexture(const BasicTexture &) = delete;
    BasicTexture &operator=(const BasicTexture &) = delete;
    // Deletes the name in the contexts where it exists.
    virtual ~BasicTexture();

    // Creates the GL texture in the current context.
    virtual void upload(const GLContextRef &context) = 0;
    // Brings the GL texture of a context where it exists up to date.
    virtual void update(const GLContextRef &) {}

    uint32_t GetName() const { return mName; }
    uint32_t GetTarget() const { return mTarget; }
    // A name of GL's when the texture has none; false when GL gives none.
    bool GenName();
    void Bind() const;
    // True when the texture is ready in the context: update where it exists, else (when create is
    // set) upload, recording the context; an exception from upload gives false.
    bool EnsureInContext(const GLContextRef &context, bool create);

protected:
    uint32_t mName = 0;
    uint32_t mTarget = 0x0DE1; // GL_TEXTURE_2D
    float mScaleS = 1.0f;
    float mScaleT = 1.0f;

private:
    std::vector<GLContextRef> mContexts;
};
