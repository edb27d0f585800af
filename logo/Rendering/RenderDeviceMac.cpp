/*
 * Draws into the caller's context with fixed-function GL and records which texture target it has
 * enabled on each of eight units. SetContext comes first, because SetTexture prepares textures for
 * mContext and Present tests it. The record in mUnits lets SetTexture switch off what an earlier
 * call switched on without asking GL.
 */
#include "logo/Rendering/RenderDeviceMac.h"

#include "logo/Rendering/GL.h"
#include "logo/Rendering/Texture.h"

void LogoRenderDevice::SetContext(const GLContextRef &context) {
    mContext = context;
    SetMainGLContext(context);
    // What an earlier context offered says nothing of this one: the next texture asks again.
    Tovik::Texture::ForgetTextureExtensions();
    EnsureGLContextCurrent(mContext);
}

void LogoRenderDevice::SetClearColor(const ByteColor &colour) {
    mClearColour = colour;
    // GL takes each channel as 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
}

void LogoRenderDevice::Clear(bool colour, bool depth, bool stencil) {
    glClear((colour ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0) |
            (stencil ? GL_STENCIL_BUFFER_BIT : 0));
}

void LogoRenderDevice::SetTexture(Tovik::Texture *texture, uint32_t unit) {
    if (unit >= 8)
        return;
    uint32_t &recorded = mUnits.targets[unit];
    // Binding and enabling act on the active unit, so it is selected before either.
    glActiveTexture(GL_TEXTURE0 + unit);
    if (texture) {
        // With several targets enabled on one unit, fixed-function GL samples by its own
        // precedence, not by the latest bind. The old target is switched off first so that it
        // cannot hide the new texture.
        if (recorded != 0 && recorded != texture->GetTarget()) {
            glBindTexture(recorded, 0);
            glDisable(recorded);
            recorded = 0;
        }
        if (texture->EnsureInContext(mContext, true)) {
            texture->Bind();
            glEnable(texture->GetTarget());
            recorded = texture->GetTarget();
        }
    } else if (recorded != 0) {
        glBindTexture(recorded, 0);
        glDisable(recorded);
        recorded = 0;
    }
    glActiveTexture(GL_TEXTURE0);
}

void LogoRenderDevice::DrawArrays(int32_t count, const float *positions, const float *normals, const float *texCoords,
                                  const uint8_t *colours) {
    if (positions) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 12, positions);
    }
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 12, normals);
    }
    if (colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 4, colours);
    }
    if (texCoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 8, texCoords);
    }
    // GL reads the client arrays during this call, so they must hold count vertices each but need
    // not outlive it.
    glDrawArrays(GL_POLYGON, 0, count);
    if (positions)
        glDisableClientState(GL_VERTEX_ARRAY);
    if (normals)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (colours)
        glDisableClientState(GL_COLOR_ARRAY);
    if (texCoords)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void LogoRenderDevice::Present() {
    if (mContext.mNSContext)
        SwapCurrentGLBuffers();
}
