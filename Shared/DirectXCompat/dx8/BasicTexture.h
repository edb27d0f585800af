#pragma once
// The OpenGL texture object behind every emulated texture: its name (one number in every context),
// its target, the scale of its texture matrix and the contexts it already exists in. A texture is
// made in GL lazily, the first time it is bound in a group of contexts that share objects.
#include "Shared/RenderStuff/Basics.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdint>

class BasicTexture {
public:
    BasicTexture() = default;
    // Deletes the GL texture in every context it was made in.
    virtual ~BasicTexture();
    BasicTexture(const BasicTexture &) = delete;
    BasicTexture &operator=(const BasicTexture &) = delete;

    // Makes the GL texture and its images in the current context; this base throws.
    virtual void upload(const GLContextRef &context);
    // Sends changed pixels to an existing GL texture; this base does nothing.
    virtual void refresh(const GLContextRef &context);

    // Takes the next number of the process-wide name counter when the texture has none.
    void AllocateName();
    // A rectangle texture, addressed in texels: the texture matrix scales by (width, height).
    void UseRectangle(uint32_t width, uint32_t height);
    void SetScale(uint32_t usedWidth, uint32_t usedHeight, uint32_t width, uint32_t height);

    // Binds the texture in the current context: refreshed where it exists, uploaded (and the context
    // recorded) where it does not; a failed upload leaves the context unrecorded.
    void BindInContext(const GLContextRef &context);
    // For an upload: the class's own part runs in a context that shares with none; in a context that
    // shares with another, the texture is bound in that one instead.
    template <typename MakeHere> void UploadFollowingShares(const GLContextRef &context, MakeHere &&makeHere);

    GLuint GLName() const { return mName; }
    GLenum GLTarget() const { return mTarget; }
    float ScaleS() const { return mScaleS; }
    float ScaleT() const { return mScaleT; }
    bool IsRectangle() const { return mTarget == GL_TEXTURE_RECTANGLE_ARB; }
    GLContextMap &Contexts() { return mContexts; }

protected:
    // Takes over another texture's GL object (the updated texture shows its current buffer's).
    void CopyGLObjectOf(const BasicTexture &other);

    GLuint mName = 0;
    GLenum mTarget = GL_TEXTURE_2D;
    float mScaleS = 1.0f;
    float mScaleT = 1.0f;
    GLContextMap mContexts;
};

template <typename MakeHere> void BasicTexture::UploadFollowingShares(const GLContextRef &context, MakeHere &&makeHere) {
    const GLContextRef shared = GLShareMap().Lookup(context);
    if (shared.IsNull()) {
        makeHere();
        return;
    }
    EnsureGLContextCurrent(shared);
    BindInContext(shared);
    EnsureGLContextCurrent(context);
}

// The smallest power of two at least n; 0 below 1.
uint32_t NextPowerOfTwo(int64_t n);
// Loads the texture's scale into the GL texture matrix.
void UpdateGLTextureMatrix(const BasicTexture &texture);
// Whether a proxy image of that size and format fits.
bool TextureSizeFits(GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format,
                     GLenum type, GLenum target);
// Whether the card offers rectangle textures.
bool HasTextureRectangle();
// Drops what HasTextureRectangle learned, so the next device's context is asked again.
void ForgetTextureRectangleSupport();
