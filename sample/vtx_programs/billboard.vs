!!ARBvp1.0
# Billboard. The unit quad scaled (c11) and placed (c10) in screen pixels, projected by
# c0-c3, in the colour c12.
PARAM c[] = { program.env[0..95] };
TEMP p;
MAD p, vertex.position, c[11], c[10];
MOV p.w, c[20].x;
DP4 result.position.x, c[0], p;
DP4 result.position.y, c[1], p;
DP4 result.position.z, c[2], p;
DP4 result.position.w, c[3], p;
MOV result.color, c[12];
# The coordinates through unit 0's texture matrix, which holds the scale of a texture addressed
# in texels.
DP4 result.texcoord[0].x, state.matrix.texture[0].row[0], vertex.texcoord[0];
DP4 result.texcoord[0].y, state.matrix.texture[0].row[1], vertex.texcoord[0];
DP4 result.texcoord[0].z, state.matrix.texture[0].row[2], vertex.texcoord[0];
DP4 result.texcoord[0].w, state.matrix.texture[0].row[3], vertex.texcoord[0];
END
