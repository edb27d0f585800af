/*
 * Declares the table type by expanding one macro list: each row holds a return type, a name
 * without its gl prefix and a parenthesised parameter list, and a macro passed in as X decides
 * what a row becomes. Here a row becomes a function pointer member; the loading code turns the
 * same row into a stub assignment and into a name lookup. Because all of these come from the same
 * rows, a member cannot exist without its stub and its lookup. The GLInert templates at the end
 * derive a matching stub from the type of a member, so a new row needs no handwritten one.
 */
#pragma once
// Every OpenGL entry point the Direct3D emulation calls, reached through one table that is filled
// from the display's GL library when the first context becomes current. Until then (and headless)
// every entry does nothing and answers 0, so no drawing path needs a context to be safe. Tests put
// recorders into the table.
#include <GL/gl.h>
#include <GL/glext.h>

#include <type_traits>

// The entries of buffers, primitive drawing, display lists, ARB programs and vertex-array ranges.
#define GL_DRAWING_FUNCTION_LIST(X)                                                                    \
    X(void, Begin, (GLenum))                                                                           \
    X(void, End, ())                                                                                   \
    X(void, Vertex2f, (GLfloat, GLfloat))                                                              \
    X(void, Vertex3f, (GLfloat, GLfloat, GLfloat))                                                     \
    X(void, Normal3f, (GLfloat, GLfloat, GLfloat))                                                     \
    X(void, TexCoord2f, (GLfloat, GLfloat))                                                            \
    X(void, Color3f, (GLfloat, GLfloat, GLfloat))                                                      \
    X(void, Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))                                             \
    X(void, MultiTexCoord2fARB, (GLenum, GLfloat, GLfloat))                                            \
    X(void, VertexAttrib1fARB, (GLuint, GLfloat))                                                      \
    X(void, VertexAttrib2fARB, (GLuint, GLfloat, GLfloat))                                             \
    X(void, VertexAttrib3fARB, (GLuint, GLfloat, GLfloat, GLfloat))                                    \
    X(void, VertexAttrib4fARB, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                           \
    X(void, EnableClientState, (GLenum))                                                               \
    X(void, DisableClientState, (GLenum))                                                              \
    X(void, ClientActiveTextureARB, (GLenum))                                                          \
    X(void, VertexPointer, (GLint, GLenum, GLsizei, const void *))                                     \
    X(void, NormalPointer, (GLenum, GLsizei, const void *))                                            \
    X(void, ColorPointer, (GLint, GLenum, GLsizei, const void *))                                      \
    X(void, TexCoordPointer, (GLint, GLenum, GLsizei, const void *))                                   \
    X(void, VertexAttribPointerARB, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void *))         \
    X(void, EnableVertexAttribArrayARB, (GLuint))                                                      \
    X(void, DisableVertexAttribArrayARB, (GLuint))                                                     \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                      \
    X(void, DrawRangeElements, (GLenum, GLuint, GLuint, GLsizei, GLenum, const void *))                \
    X(GLuint, GenLists, (GLsizei))                                                                     \
    X(void, DeleteLists, (GLuint, GLsizei))                                                            \
    X(void, NewList, (GLuint, GLenum))                                                                 \
    X(void, EndList, ())                                                                               \
    X(void, CallList, (GLuint))                                                                        \
    X(void, GenProgramsARB, (GLsizei, GLuint *))                                                       \
    X(void, DeleteProgramsARB, (GLsizei, const GLuint *))                                              \
    X(void, BindProgramARB, (GLenum, GLuint))                                                          \
    X(void, ProgramStringARB, (GLenum, GLenum, GLsizei, const void *))                                 \
    X(void, ProgramEnvParameter4fvARB, (GLenum, GLuint, const GLfloat *))                              \
    X(void, BindVertexArrayAPPLE, (GLuint))                                                            \
    X(void, DeleteVertexArraysAPPLE, (GLsizei, const GLuint *))                                        \
    X(void, VertexArrayRangeAPPLE, (GLsizei, void *))                                                  \
    X(void, FlushVertexArrayRangeAPPLE, (GLsizei, void *))                                             \
    X(void, VertexArrayParameteriAPPLE, (GLenum, GLint))

// The full list: its own rows first, then those of GL_DRAWING_FUNCTION_LIST, which the last line
// expands with the same X. A row reaches X as three arguments, because the preprocessor does not
// split at commas inside parentheses; a return type with a bare comma would break its row. The
// order of the rows sets the order of the members. Each line but the last needs its trailing
// backslash, or the list ends early. The types in a row must match the library function, since the
// looked-up address is cast to them without a check and a wrong one would surface only when
// called.
#define GL_FUNCTION_LIST(X)                                                                            \
    X(GLenum, GetError, ())                                                                            \
    X(const GLubyte *, GetString, (GLenum))                                                            \
    X(void, GetIntegerv, (GLenum, GLint *))                                                            \
    X(void, GetFloatv, (GLenum, GLfloat *))                                                            \
    X(GLboolean, IsEnabled, (GLenum))                                                                  \
    X(void, Enable, (GLenum))                                                                          \
    X(void, Disable, (GLenum))                                                                         \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                          \
    X(void, ClearDepth, (GLclampd))                                                                    \
    X(void, ClearStencil, (GLint))                                                                     \
    X(void, Clear, (GLbitfield))                                                                       \
    X(void, StencilMask, (GLuint))                                                                     \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                                \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                                 \
    X(void, PolygonMode, (GLenum, GLenum))                                                             \
    X(void, ShadeModel, (GLenum))                                                                      \
    X(void, DepthMask, (GLboolean))                                                                    \
    X(void, DepthFunc, (GLenum))                                                                       \
    X(void, CullFace, (GLenum))                                                                        \
    X(void, BlendFunc, (GLenum, GLenum))                                                               \
    X(void, AlphaFunc, (GLenum, GLclampf))                                                             \
    X(void, StencilOp, (GLenum, GLenum, GLenum))                                                       \
    X(void, StencilFunc, (GLenum, GLint, GLuint))                                                      \
    X(void, Fogfv, (GLenum, const GLfloat *))                                                          \
    X(void, Fogf, (GLenum, GLfloat))                                                                   \
    X(void, Fogi, (GLenum, GLint))                                                                     \
    X(void, PointSize, (GLfloat))                                                                      \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                   \
    X(void, MatrixMode, (GLenum))                                                                      \
    X(void, LoadMatrixf, (const GLfloat *))                                                            \
    X(void, MultMatrixf, (const GLfloat *))                                                            \
    X(void, LoadIdentity, ())                                                                          \
    X(void, PushMatrix, ())                                                                            \
    X(void, PopMatrix, ())                                                                             \
    X(void, Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                       \
    X(void, Frustum, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                     \
    X(void, PushAttrib, (GLbitfield))                                                                  \
    X(void, PopAttrib, ())                                                                             \
    X(void, TexEnvi, (GLenum, GLenum, GLint))                                                          \
    X(void, TexEnvfv, (GLenum, GLenum, const GLfloat *))                                               \
    X(void, BindTexture, (GLenum, GLuint))                                                             \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *)) \
    X(void, GetTexLevelParameteriv, (GLenum, GLint, GLenum, GLint *))                                  \
    X(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *))\
    X(void, CompressedTexImage2D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void *))\
    X(void, CompressedTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void *))\
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                                    \
    X(void, TexEnvf, (GLenum, GLenum, GLfloat))                                                        \
    X(void, PixelStorei, (GLenum, GLint))                                                              \
    X(void, DeleteTextures, (GLsizei, const GLuint *))                                                 \
    X(void, GenFramebuffers, (GLsizei, GLuint *))                                                      \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint *))                                             \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                         \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                             \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                                        \
    X(void, GenRenderbuffers, (GLsizei, GLuint *))                                                     \
    X(void, DeleteRenderbuffers, (GLsizei, const GLuint *))                                            \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                                        \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                   \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                 \
    X(void, Lightfv, (GLenum, GLenum, const GLfloat *))                                                \
    X(void, Lightf, (GLenum, GLenum, GLfloat))                                                         \
    X(void, LightModelfv, (GLenum, const GLfloat *))                                                   \
    X(void, Materialfv, (GLenum, GLenum, const GLfloat *))                                             \
    X(void, Materialf, (GLenum, GLenum, GLfloat))                                                      \
    X(void, ColorMaterial, (GLenum, GLenum))                                                           \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *))                      \
    X(void, Finish, ())                                                                                \
    X(void, Flush, ())                                                                                 \
    X(void, ActiveTextureARB, (GLenum))                                                                \
    X(void, BlendEquation, (GLenum))                                                                   \
    X(GLsync, FenceSync, (GLenum, GLbitfield))                                                         \
    X(GLenum, ClientWaitSync, (GLsync, GLbitfield, GLuint64))                                          \
    X(void, DeleteSync, (GLsync))                                                                      \
    GL_DRAWING_FUNCTION_LIST(X)

// One plain function pointer per row of the list, so a call such as gGL.Clear(mask) goes through
// whatever the member holds at that moment. The members have no initialisers: a table made with
// empty braces holds null pointers until GLInert::Set has run on them, and calling a null member
// is undefined behaviour. Copying the struct copies nothing but pointers, which is why a whole
// table can be replaced by plain assignment. Two rows with the same name would declare one member
// twice and fail to compile.
struct GLFunctions {
// The params argument brings its own parentheses, so none are added here: X(void, Clear,
// (GLbitfield)) becomes void(*Clear)(GLbitfield); and X(GLenum, GetError, ()) becomes
// GLenum(*GetError)();. The semicolon belongs to this macro because nothing separates the rows in
// the list. The macro is undefined again after use, so it does not leak into the files that
// include this header.
#define GL_FUNCTION_SLOT(ret, name, params) ret(*name) params;
    // The macro is passed by its bare name; the list puts that name in place of X, and the rows
    // are expanded when the result is scanned again. The same name travels on into
    // GL_DRAWING_FUNCTION_LIST, so the drawing entries become members of this struct too, placed
    // after DeleteSync, the last row of the outer list.
    GL_FUNCTION_LIST(GL_FUNCTION_SLOT)
#undef GL_FUNCTION_SLOT
};

// The table every GL call of the emulation goes through.
extern GLFunctions gGL;

// Fills the table from the GL library of the current context; entries the library lacks stay
// inert. Runs once; later calls do nothing. False when no context is current.
bool LoadGLFunctions();

// Puts every entry back to doing nothing (and lets LoadGLFunctions run again).
void ResetGLFunctions();

// True once the table holds the library's entries.
bool GLFunctionsLoaded();

namespace GLInert {
// The inert entry of a signature: does nothing, answers a zero value.
template <typename R, typename... A> R Call(A...) {
    // The test is made at compile time, so for a void signature the return is dropped and the body
    // is empty. Otherwise R{} gives a zero value: GetError answers 0, which is GL_NO_ERROR,
    // GetString and FenceSync answer a null pointer, and CheckFramebufferStatus answers 0, which
    // is not GL_FRAMEBUFFER_COMPLETE. The arguments are unnamed and never read, so output
    // parameters stay as they were: after GetIntegerv(name, &value), value still holds what the
    // caller put there. Callers therefore have to initialise such variables before the call.
    if constexpr (!std::is_void_v<R>)
        return R{};
}
// The slot is taken as a reference to a function pointer, so R and A are deduced from the member's
// declared type and the caller names neither: for GenLists they become GLuint and GLsizei, and for
// End the pack is empty. Only plain function pointers fit this parameter; a member of another type
// would fail to compile here.
template <typename R, typename... A> void Set(R (*&slot)(A...)) {
    // Naming Call<R, A...> instantiates one stub for each distinct signature. Entries with equal
    // signatures, such as Enable and Disable, therefore hold the same address, and comparing
    // pointers cannot tell one inert entry from another. No cast is needed, because the slot has
    // exactly the stub's type; should the two ever differ, the compiler would reject the
    // assignment.
    slot = &Call<R, A...>;
}
} // namespace GLInert
