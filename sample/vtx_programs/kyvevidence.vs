!!ARBvp1.0
# Evidence. Vertex light as the simple family; alpha from the per-vertex alpha stream
# (v6) that scripts change.
PARAM c[] = { program.env[0..95] };
TEMP L, d, e, col, u;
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
MOV result.color.w, vertex.attrib[6].x;
DP4 u.x, c[4], vertex.texcoord[0];
DP4 u.y, c[5], vertex.texcoord[0];
DP4 u.z, c[6], vertex.texcoord[0];
DP4 u.w, c[7], vertex.texcoord[0];
MOV result.texcoord[0], u;
END
