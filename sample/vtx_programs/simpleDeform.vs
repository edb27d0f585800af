!!ARBvp1.0
# Simple family, skinned. Vertex light as the rigid one, positions and normals blended from
# three bone matrices.
PARAM c[] = { program.env[0..95] };
ADDRESS A0;
TEMP idx, P, N, L, d, e, col, t, u;
# Skinning. Three bone matrices from c24 on, chosen by the colour-encoded indices (a byte of
# four times the palette entry), blended by the weights.
MUL idx, vertex.color, c[21];
ARL A0.x, idx.z;
DP4 P.x, c[A0.x + 24], vertex.position;
DP4 P.y, c[A0.x + 25], vertex.position;
DP4 P.z, c[A0.x + 26], vertex.position;
DP4 P.w, c[A0.x + 27], vertex.position;
MUL P, P, vertex.attrib[6].x;
DP3 N.x, c[A0.x + 24], vertex.normal;
DP3 N.y, c[A0.x + 25], vertex.normal;
DP3 N.z, c[A0.x + 26], vertex.normal;
MUL N.xyz, N, vertex.attrib[6].x;
ARL A0.x, idx.y;
DP4 t.x, c[A0.x + 24], vertex.position;
DP4 t.y, c[A0.x + 25], vertex.position;
DP4 t.z, c[A0.x + 26], vertex.position;
DP4 t.w, c[A0.x + 27], vertex.position;
MAD P, t, vertex.attrib[6].y, P;
DP3 t.x, c[A0.x + 24], vertex.normal;
DP3 t.y, c[A0.x + 25], vertex.normal;
DP3 t.z, c[A0.x + 26], vertex.normal;
MAD N.xyz, t, vertex.attrib[6].y, N;
ARL A0.x, idx.x;
DP4 t.x, c[A0.x + 24], vertex.position;
DP4 t.y, c[A0.x + 25], vertex.position;
DP4 t.z, c[A0.x + 26], vertex.position;
DP4 t.w, c[A0.x + 27], vertex.position;
MAD P, t, vertex.attrib[6].z, P;
DP3 t.x, c[A0.x + 24], vertex.normal;
DP3 t.y, c[A0.x + 25], vertex.normal;
DP3 t.z, c[A0.x + 26], vertex.normal;
MAD N.xyz, t, vertex.attrib[6].z, N;
DP4 result.position.x, c[0], P;
DP4 result.position.y, c[1], P;
DP4 result.position.z, c[2], P;
DP4 result.position.w, c[3], P;
# Vertex light. Two point lights fading out towards their maximum distance, the directional
# light unclamped, the ambient; halved and clamped.
SUB L, c[10], P;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 d.x, N, L;
MAX d.x, d.x, c[20].y;
MUL d.y, L.w, c[11].w;
RCP d.y, d.y;
MIN d.y, d.y, c[20].x;
MAD d.y, -d.y, d.y, c[20].x;
MUL d.z, d.x, d.y;
MUL d.z, d.z, c[10].w;
MUL col.xyz, c[11], d.z;
SUB L, c[12], P;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 e.x, N, L;
MAX e.x, e.x, c[20].y;
MUL e.y, L.w, c[13].w;
RCP e.y, e.y;
MIN e.y, e.y, c[20].x;
MAD e.y, -e.y, e.y, c[20].x;
MUL e.z, e.x, e.y;
MUL e.z, e.z, c[12].w;
MAD col.xyz, c[13], e.z, col;
DP3 e.x, N, c[14];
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
END
