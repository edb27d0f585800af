!!ARBvp1.0
# Bump family, rigid. Vertex light; the specular spot's coordinates on stage 3 and its
# strength as the secondary alpha; the camera is c21.
PARAM c[] = { program.env[0..95] };
PARAM tiny = { 0.000001, 0, 0, 0 };
TEMP L, d, e, col, s, t, u, W, V, M, R, U;
DP4 result.position.x, c[0], vertex.position;
DP4 result.position.y, c[1], vertex.position;
DP4 result.position.z, c[2], vertex.position;
DP4 result.position.w, c[3], vertex.position;
# Vertex light. Two point lights fading out towards their maximum distance, the directional
# light unclamped, the ambient; halved and clamped.
SUB L, c[10], vertex.position;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 d.x, vertex.normal, L;
MAX d.x, d.x, c[20].y;
MUL d.y, L.w, c[11].w;
RCP d.y, d.y;
MIN d.y, d.y, c[20].x;
MAD d.y, -d.y, d.y, c[20].x;
MUL d.z, d.x, d.y;
MUL d.z, d.z, c[10].w;
MUL col.xyz, c[11], d.z;
# Bump strength, following the first point light when c8 says so.
MAD s.x, d.z, c[8].w, c[8].x;
MUL s.x, s.x, c[23].x;
SUB L, c[12], vertex.position;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 e.x, vertex.normal, L;
MAX e.x, e.x, c[20].y;
MUL e.y, L.w, c[13].w;
RCP e.y, e.y;
MIN e.y, e.y, c[20].x;
MAD e.y, -e.y, e.y, c[20].x;
MUL e.z, e.x, e.y;
MUL e.z, e.z, c[12].w;
MAD col.xyz, c[13], e.z, col;
DP3 e.x, vertex.normal, c[14];
MAD col.xyz, c[15], e.x, col;
ADD col.xyz, col, c[9];
MUL col.xyz, col, c[20].z;
MAX col.xyz, col, c[20].y;
MIN col.xyz, col, c[20].x;
MOV result.color.xyz, col;
MOV result.color.w, c[20].x;
DP4 u.x, c[4], vertex.texcoord[0];
DP4 u.y, c[5], vertex.texcoord[0];
DP4 u.z, c[6], vertex.texcoord[0];
DP4 u.w, c[7], vertex.texcoord[0];
MOV result.texcoord[0], u;
MOV result.texcoord[1], vertex.texcoord[1];
MOV result.texcoord[2], u;
# Specular spot. The view direction reflected about the world normal, seen in a frame around
# the direction to the bump light.
DP4 W.x, c[16], vertex.position;
DP4 W.y, c[17], vertex.position;
DP4 W.z, c[18], vertex.position;
DP4 W.w, c[19], vertex.position;
SUB L, c[22], W;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
SUB V, W, c[21];
DP3 V.w, V, V;
RSQ V.w, V.w;
MUL V.xyz, V, V.w;
DP3 M.x, c[16], vertex.normal;
DP3 M.y, c[17], vertex.normal;
DP3 M.z, c[18], vertex.normal;
DP3 t.x, V, M;
ADD t.x, t.x, t.x;
MAD R.xyz, -t.x, M, V;
DP3 R.w, R, R;
RSQ R.w, R.w;
MUL R.xyz, R, R.w;
DP3 t.x, R, L;
SGE t.x, t.x, c[20].y;
MUL result.color.secondary.w, t.x, s.x;
MOV result.color.secondary.xyz, c[20].y;
# The frame is built from the x axis, or from the y axis when the light lies along x.
XPD U.xyz, L, c[20].xyyy;
XPD M.xyz, L, c[20].yxyy;
DP3 t.y, U, U;
SLT t.z, t.y, tiny.x;
SUB M.xyz, M, U;
MAD U.xyz, M, t.z, U;
DP3 U.w, U, U;
RSQ U.w, U.w;
MUL U.xyz, U, U.w;
XPD M.xyz, U, L;
DP3 M.w, M, M;
RSQ M.w, M.w;
MUL M.xyz, M, M.w;
DP3 t.x, M, R;
DP3 t.y, U, R;
MOV t.z, L.z;
MOV t.w, c[20].y;
MAD result.texcoord[3], t, c[20].z, c[20].z;
END
