#pragma once
// The steps the vertex programs of the shader catalogue share, as ARB assembly text: skinning, vertex
// light, the environment coordinates and the bump light's tangent frame. Each step takes the registers
// that hold the position and the normal (the vertex's own, or the skinned P and N), so that the rigid
// and the skinned programs of a family use the same step.
#include <string>

class VertexProgramText {
public:
    // "DP3 R.w, R, R; RSQ R.w, R.w; MUL R.xyz, R, R.w;": R made unit length, its inverse length kept in R.w.
    static std::string Normalize(const char *reg);
    // result.position from c0-c3 (world x view x projection) and the position.
    static std::string TransformPosition(const char *position);
    // P and N (and the tangent T when asked) blended from three bone matrices of the palette at c24,
    // chosen by the colour-encoded indices (c21 scales them to registers), weighted by attribute 6.
    static std::string SkinThreeBones(bool withTangent);
    // col: two point lights (c10-c13) fading out towards their maximum distance, the directional light
    // (c14, c15) unclamped, the ambient (c9); halved and clamped. withBumpStrength also leaves the bump
    // strength in s.x (c8, c23).
    static std::string VertexLight(const char *position, const char *normal, bool withBumpStrength);
    // The alpha from the brightest channel of col scaled by the reflectivity in c[reflectivity].w.
    static std::string Reflectivity(int reflectivity);
    // u: the first texture coordinates through the texture transform in c4-c7.
    static std::string TransformTexture();
    // Stage 3's coordinates: the view direction from the eye c[eye] reflected about the normal, seen
    // in the environment frame c[frame], c[frame + 1].
    static std::string EnvironmentCoordinates(const char *position, const char *normal, int eye, int frame);
    // Stage 1's coordinates: the direction to the bump light (c22) in the tangent frame; its strength
    // (s.x, where the light faces the surface) as the alpha.
    static std::string BumpLightInTangentFrame(const char *position, const char *normal, const char *tangent);

private:
    static const char *const kAxes[4];
    // One bone's rows (from A0.x) applied to source: four rows into dest for a position, three for a
    // direction.
    static std::string BoneRows(const char *dest, const char *source, int rows);
    // The fading light at c[light] (its colour and maximum distance in c[light + 1]) into temp.z.
    static std::string PointLight(int light, const char *temp, const char *position, const char *normal);
};
