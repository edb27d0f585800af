!!ARBvp1.0
# Text. The glyphs in the text colour (c9).
PARAM c[] = { program.env[0..95] };
DP4 result.position.x, c[0], vertex.position;
DP4 result.position.y, c[1], vertex.position;
DP4 result.position.z, c[2], vertex.position;
DP4 result.position.w, c[3], vertex.position;
MOV result.color, c[9];
# The coordinates through unit 0's texture matrix, which holds the scale of a texture addressed
# in texels.
DP4 result.texcoord[0].x, state.matrix.texture[0].row[0], vertex.texcoord[0];
DP4 result.texcoord[0].y, state.matrix.texture[0].row[1], vertex.texcoord[0];
DP4 result.texcoord[0].z, state.matrix.texture[0].row[2], vertex.texcoord[0];
DP4 result.texcoord[0].w, state.matrix.texture[0].row[3], vertex.texcoord[0];
END
