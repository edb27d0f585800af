!!ARBvp1.0
# Text. The glyphs in the text colour (c9), their coordinates unchanged.
PARAM c[] = { program.env[0..95] };
DP4 result.position.x, c[0], vertex.position;
DP4 result.position.y, c[1], vertex.position;
DP4 result.position.z, c[2], vertex.position;
DP4 result.position.w, c[3], vertex.position;
MOV result.color, c[9];
MOV result.texcoord[0], vertex.texcoord[0];
END
