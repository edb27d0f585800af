!!ARBvp1.0
# The sample game's lit, textured mesh: position, normal and one texture set (vertex inputs of the
# position-normal-texture layout). Constants: 0-3 the transposed world-view-projection matrix,
# 4 the direction towards the light in object space, 5 the light's diffuse colour, 6 the ambient colour.
PARAM mvp[4] = { program.env[0..3] };
PARAM toLight = program.env[4];
PARAM diffuse = program.env[5];
PARAM ambient = program.env[6];
PARAM zero = { 0, 0, 0, 0 };
TEMP lit;
DP4 result.position.x, mvp[0], vertex.position;
DP4 result.position.y, mvp[1], vertex.position;
DP4 result.position.z, mvp[2], vertex.position;
DP4 result.position.w, mvp[3], vertex.position;
DP3 lit.x, vertex.normal, toLight;
MAX lit.x, lit.x, zero.x;
MAD result.color, diffuse, lit.x, ambient;
MOV result.texcoord[0], vertex.texcoord[0];
END
