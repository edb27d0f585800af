/*
 * Composes ARB vertex program source by joining instruction strings; nothing is assembled or run
 * here. The steps talk to each other through fixed temporaries: skinning leaves P, N and T, the
 * vertex light leaves col and s.x, and later steps read those. L, V, R, B and t are scratch that
 * several steps overwrite, so a value needed later must not be left in them. The formulas read
 * c[20] as 1, 0 and 0.5 in x, y and z.
 */
#include "render/VertexProgramText.h"

// The register must be a writable temporary, since its w is overwritten. PointLight depends on
// that w to get the distance without another square root.
std::string VertexProgramText::Normalize(const char *reg) {
    const std::string r = reg;
    return "DP3 " + r + ".w, " + r + ", " + r + ";\nRSQ " + r + ".w, " + r + ".w;\nMUL " + r + ".xyz, " + r +
           ", " + r + ".w;\n";
}

const char *const VertexProgramText::kAxes[4] = {"x", "y", "z", "w"};

std::string VertexProgramText::TransformPosition(const char *position) {
    std::string text;
    for (int row = 0; row < 4; ++row)
        text += std::string("DP4 result.position.") + kAxes[row] + ", c[" + std::to_string(row) + "], " +
                position + ";\n";
    return text;
}

// The row number picks both the written component and the constant: with A0.x at 8, row 1 reads
// c[33]. DP4 brings in the matrix's translation, which a direction must not receive, hence DP3 for
// three rows.
std::string VertexProgramText::BoneRows(const char *dest, const char *source, int rows) {
    std::string text;
    for (int row = 0; row < rows; ++row)
        text += std::string(rows == 4 ? "DP4 " : "DP3 ") + dest + "." + kAxes[row] + ", c[A0.x + " +
                std::to_string(24 + row) + "], " + source + ";\n";
    return text;
}

std::string VertexProgramText::SkinThreeBones(bool withTangent) {
    std::string text =
        "# Skinning. Three bone matrices from c24 on, chosen by the colour-encoded indices (a byte of\n"
        "# four times the palette entry), blended by the weights.\n"
        "MUL idx, vertex.color, c[21];\n";
    // A D3DCOLOR's lowest byte arrives in z, so the index order z, y, x pairs the first stored
    // byte with the first weight.
    static const char *const kIndex[] = {"z", "y", "x"};
    static const char *const kWeight[] = {"x", "y", "z"};
    for (int bone = 0; bone < 3; ++bone) {
        const std::string weight = std::string("vertex.attrib[6].") + kWeight[bone];
        const bool first = bone == 0;
        text += std::string("ARL A0.x, idx.") + kIndex[bone] + ";\n";
        text += BoneRows(first ? "P" : "t", "vertex.position", 4);
        // The first bone starts the sum in P itself; the later ones go through t and are added.
        // P.w is weighted too, so the weights must add up to 1 for the position to keep its scale.
        text += first ? "MUL P, P, " + weight + ";\n" : "MAD P, t, " + weight + ", P;\n";
        text += BoneRows(first ? "N" : "t", "vertex.normal", 3);
        // The mask keeps to xyz because three rows never write N.w. The blended normal is not made
        // unit length again here.
        text += first ? "MUL N.xyz, N, " + weight + ";\n" : "MAD N.xyz, t, " + weight + ", N;\n";
        if (withTangent) {
            text += BoneRows(first ? "T" : "t", "vertex.attrib[7]", 3);
            text += first ? "MUL T.xyz, T, " + weight + ";\n" : "MAD T.xyz, t, " + weight + ", T;\n";
        }
    }
    return text;
}

// Leaves in temp.z the clamped cosine times 1 - (distance / maximum)^2 times c[light].w. Normalize
// must come before L.w is read: at distance 5 with maximum 10, L.w is 0.2, the product 2, its
// reciprocal 0.5 and the fade 0.75. Beyond the maximum the ratio is held at 1, so the fade is 0.
std::string VertexProgramText::PointLight(int light, const char *temp, const char *position,
                                          const char *normal) {
    const std::string t = temp;
    const std::string here = "c[" + std::to_string(light) + "]";
    const std::string colour = "c[" + std::to_string(light + 1) + "]";
    return "SUB L, " + here + ", " + position + ";\n" + Normalize("L") + "DP3 " + t + ".x, " + normal +
           ", L;\n"
           "MAX " +
           t + ".x, " + t +
           ".x, c[20].y;\n"
           "MUL " +
           t + ".y, L.w, " + colour +
           ".w;\n"
           "RCP " +
           t + ".y, " + t +
           ".y;\n"
           "MIN " +
           t + ".y, " + t +
           ".y, c[20].x;\n"
           "MAD " +
           t + ".y, -" + t + ".y, " + t +
           ".y, c[20].x;\n"
           "MUL " +
           t + ".z, " + t + ".x, " + t +
           ".y;\n"
           "MUL " +
           t + ".z, " + t + ".z, " + here + ".w;\n";
}

std::string VertexProgramText::VertexLight(const char *position, const char *normal, bool withBumpStrength) {
    std::string text =
        "# Vertex light. Two point lights fading out towards their maximum distance, the directional\n"
        "# light unclamped, the ambient; halved and clamped.\n";
    text += PointLight(10, "d", position, normal);
    text += "MUL col.xyz, c[11], d.z;\n";
    // Must follow the first PointLight, whose d.z it reads. BumpLightInTangentFrame needs the s.x
    // left here.
    if (withBumpStrength)
        text += "# Bump strength, following the first point light when c8 says so.\n"
                "MAD s.x, d.z, c[8].w, c[8].x;\n"
                "MUL s.x, s.x, c[23].x;\n";
    text += PointLight(12, "e", position, normal);
    text += "MAD col.xyz, c[13], e.z, col;\n";
    // Reuses e.x once e.z has been added to col. A negative cosine darkens the sum, and the
    // closing MAX stops it at 0.
    text += std::string("DP3 e.x, ") + normal + ", c[14];\n";
    text += "MAD col.xyz, c[15], e.x, col;\n"
            "ADD col.xyz, col, c[9];\n"
            "MUL col.xyz, col, c[20].z;\n"
            "MAX col.xyz, col, c[20].y;\n"
            "MIN col.xyz, col, c[20].x;\n";
    return text;
}

// Needs col from VertexLight, and overwrites t.x. It writes the same output alpha as
// BumpLightInTangentFrame.
std::string VertexProgramText::Reflectivity(int reflectivity) {
    return "MAX t.x, col.x, col.y;\n"
           "MAX t.x, t.x, col.z;\n"
           "MUL result.color.w, t.x, c[" +
           std::to_string(reflectivity) + "].w;\n";
}

std::string VertexProgramText::TransformTexture() {
    return "DP4 u.x, c[4], vertex.texcoord[0];\n"
           "DP4 u.y, c[5], vertex.texcoord[0];\n"
           "DP4 u.z, c[6], vertex.texcoord[0];\n"
           "DP4 u.w, c[7], vertex.texcoord[0];\n";
}

// R is V - 2(N.V)N, which holds for a unit normal: V (0, 0, -1) and N (0, 0, 1) give R (0, 0, 1).
// The negated t maps 1 to 0 and -1 to 1, and the swizzle sets z to 0 and w to 1.
std::string VertexProgramText::EnvironmentCoordinates(const char *position, const char *normal, int eye,
                                                      int frame) {
    return "# Environment coordinates from the view direction reflected about the normal.\n"
           "SUB V, " +
           std::string(position) + ", c[" + std::to_string(eye) + "];\n" + Normalize("V") + "DP3 t.x, V, " +
           normal +
           ";\n"
           "ADD t.x, t.x, t.x;\n"
           "MAD R.xyz, -t.x, " +
           normal + ", V;\n" + Normalize("R") + "DP3 t.x, c[" + std::to_string(frame) +
           "], R;\n"
           "DP3 t.y, c[" +
           std::to_string(frame + 1) +
           "], R;\n"
           "MAD result.texcoord[3].xy, -t, c[20].z, c[20].z;\n"
           "MOV result.texcoord[3].zw, c[20].yyyx;\n";
}

// B is normal x tangent, so swapping the two would flip t.y. The SGE factor is 0 when the light is
// behind the surface; otherwise the alpha is half of s.x, so 0.8 gives 0.4.
std::string VertexProgramText::BumpLightInTangentFrame(const char *position, const char *normal,
                                                       const char *tangent) {
    return "# The direction to the bump light in the tangent frame.\n"
           "XPD B.xyz, " +
           std::string(normal) + ", " + tangent + ";\n" + Normalize("B") + "SUB L, c[22], " + position +
           ";\n" + Normalize("L") + "DP3 t.x, " + tangent +
           ", L;\n"
           "DP3 t.y, B, L;\n"
           "DP3 t.z, " +
           normal +
           ", L;\n"
           "MAD result.texcoord[1].xy, t, c[20].z, c[20].z;\n"
           "MOV result.texcoord[1].zw, c[20].yyyx;\n"
           "SGE t.w, t.z, c[20].y;\n"
           "MUL t.w, t.w, s.x;\n"
           "MUL result.color.w, t.w, c[20].z;\n";
}
