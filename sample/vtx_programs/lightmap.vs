!!ARBvp1.0
# Light map. No dynamic light, a neutral grey colour, the light-map coordinates on stage 0
# and the diffuse texture's on stage 1.
PARAM c[] = { program.env[0..95] };
TEMP u;
DP4 result.position.x, c[0], vertex.position;
DP4 result.position.y, c[1], vertex.position;
DP4 result.position.z, c[2], vertex.position;
DP4 result.position.w, c[3], vertex.position;
MOV result.color, c[20].zzzx;
MOV result.texcoord[0], vertex.texcoord[1];
DP4 u.x, c[4], vertex.texcoord[0];
DP4 u.y, c[5], vertex.texcoord[0];
DP4 u.z, c[6], vertex.texcoord[0];
DP4 u.w, c[7], vertex.texcoord[0];
MOV result.texcoord[1], u;
END
