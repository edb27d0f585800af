#include "Shared/DirectXCompat/dx8/BasicTexture.h"

#include "Shared/RenderStuff/CardSettings.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <memory>
#include <stdexcept>

namespace {

// Texture names are never taken from glGenTextures and never reused: one number names a texture
// in every context it is made in.
GLuint gNextName = 1;

// Only the two scale elements ever change.
GLfloat gTextureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

BasicTexture::~BasicTexture() {
    if (mName == 0)
        return;
    GLContextRestorer restore;
    mContexts.ForEachKey([this](const GLContextRef &context) {
        EnsureGLContextCurrent(context);
        gGL.DeleteTextures(1, &mName);
    });
    mName = 0;
}

void BasicTexture::upload(const GLContextRef &) {
    throw std::logic_error("upload() Not supported");
}

void BasicTexture::refresh(const GLContextRef &) {}

void BasicTexture::AllocateName() {
    if (mName == 0)
        mName = gNextName++;
}

void BasicTexture::UseRectangle(uint32_t width, uint32_t height) {
    mTarget = GL_TEXTURE_RECTANGLE_ARB;
    // Coordinates 0 to 1 reach the far edge of the last texel, not its near edge, so every texel
    // of a small texture is shown.
    mScaleS = static_cast<float>(width);
    mScaleT = static_cast<float>(height);
}

void BasicTexture::SetScale(uint32_t usedWidth, uint32_t usedHeight, uint32_t width, uint32_t height) {
    mScaleS = static_cast<float>(usedWidth) / static_cast<float>(width);
    mScaleT = static_cast<float>(usedHeight) / static_cast<float>(height);
}

void BasicTexture::BindInContext(const GLContextRef &context) {
    if (mContexts.IsCachedKey(context) || mContexts.Has(context)) {
        refresh(context);
        return;
    }
    try {
        upload(context);
    } catch (...) {
        // The texture simply stays absent in this context.
        return;
    }
    mContexts.Set(context, NullGLContextRef);
}

void BasicTexture::CopyGLObjectOf(const BasicTexture &other) {
    mName = other.mName;
    mTarget = other.mTarget;
    mScaleS = other.mScaleS;
    mScaleT = other.mScaleT;
}

uint32_t NextPowerOfTwo(int64_t n) {
    if (n < 1)
        return 0;
    uint64_t power = 1;
    while (power < static_cast<uint64_t>(n))
        power <<= 1;
    return power > 0x80000000ull ? 0x80000000u : static_cast<uint32_t>(power);
}

void UpdateGLTextureMatrix(const BasicTexture &texture) {
    gTextureMatrix[0] = texture.ScaleS();
    gTextureMatrix[5] = texture.ScaleT();
    gGL.MatrixMode(GL_TEXTURE);
    gGL.LoadMatrixf(gTextureMatrix);
    gGL.MatrixMode(GL_MODELVIEW);
    COUNT_GL_OPERATION("UpdateGLTextureMatrix");
}

bool TextureSizeFits(GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format,
                     GLenum type, GLenum target) {
    const GLenum proxy = target == GL_TEXTURE_RECTANGLE_ARB ? GL_PROXY_TEXTURE_RECTANGLE_ARB : GL_PROXY_TEXTURE_2D;
    gGL.TexImage2D(proxy, level, internalFormat, width, height, border, format, type, nullptr);
    if (gGL.GetError() != GL_NO_ERROR)
        return false;
    GLint answer = 0;
    gGL.GetTexLevelParameteriv(proxy, 0, GL_TEXTURE_INTERNAL_FORMAT, &answer);
    return answer != 0;
}

namespace {
// The settings of the context current when rectangle support was first asked; kept until the device goes.
std::unique_ptr<CardSettings> gTextureRectangleSettings;
} // namespace

bool HasTextureRectangle() {
    std::unique_ptr<CardSettings> &settings = gTextureRectangleSettings;
    if (!settings) {
        settings = std::make_unique<CardSettings>();
        settings->Load(GetCurrentGLContext());
    }
    return settings->Supports("GL_EXT_texture_rectangle") || settings->Supports("GL_ARB_texture_rectangle");
}

void ForgetTextureRectangleSupport() {
    gTextureRectangleSettings.reset();
}
