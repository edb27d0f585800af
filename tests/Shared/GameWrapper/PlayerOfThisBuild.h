#pragma once
// The game program of the build that linked this test program. The file that says it is compiled in
// each build, while the rest of the program's code may be another build's of the same sources (the
// PowerPC models share their test programs' objects).

// The program's file.
const char *PlayerOfThisBuild();
