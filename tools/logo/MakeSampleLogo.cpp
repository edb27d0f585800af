// MakeSampleLogo FOLDER: writes the sample game's logo into the folder: the model "pelLogo.ac" (an
// AC3D text model of the objects the logo player draws) and its textures "pelLogo.tga" (32-bit, the
// logo's colours) and "pelLogo2.tga" (24-bit, the overlay that fades out). The logo is 325 x 65
// reference pixels with y growing downward: an accent box with an arrow, and seven block letters.
// Everything is computed here; the same files come out on every run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 325;
constexpr int kHeight = 65;

struct Point {
    float x, y;
};

struct Object {
    std::string name;
    std::vector<Point> vertices;
    std::vector<std::vector<int>> surfaces;

    void AddQuad(float x0, float y0, float x1, float y1) {
        const int base = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        surfaces.push_back({base, base + 1, base + 2, base + 3});
    }
    void AddPolygon(const Point (&corners)[4]) {
        const int base = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), corners, corners + 4);
        surfaces.push_back({base, base + 1, base + 2, base + 3});
    }
    void AddAll(const Object &other) {
        const int base = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
        for (std::vector<int> surface : other.surfaces) {
            for (int &ref : surface)
                ref += base;
            surfaces.push_back(surface);
        }
    }
};

// The arrow inside the box: a chevron pointing up, made of two arms (convex quads).
const Point kArrow[2][4] = {{{10, 44}, {32.5f, 14}, {32.5f, 28}, {17, 50}},
                            {{32.5f, 14}, {55, 44}, {48, 50}, {32.5f, 28}}};

// Seven letters on a grid of 3 x 5 cells, one row of text per string.
const char *const kLetters[7][5] = {
    {"###", "#.#", "#.#", "###", "..#"}, {"#.#", "#.#", "#.#", "#.#", "###"}, {"###", "#.#", "#.#", "#.#", "###"},
    {"##.", "#.#", "##.", "#.#", "#.#"}, {"#.#", "#.#", "#.#", "#.#", ".#."}, {".#.", "#.#", "###", "#.#", "#.#"},
    {"#.#", "###", "###", "###", "#.#"},
};
constexpr float kCell = 9.0f;
constexpr float kLettersLeft = 80.0f;
constexpr float kLetterStep = 35.0f;
constexpr float kLettersTop = 9.0f;

bool WriteModel(const std::string &path, const std::vector<Object> &objects) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "AC3Db\n");
    std::fprintf(file, "MATERIAL \"white\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\n");
    std::fprintf(file, "OBJECT world\nkids %zu\n", objects.size());
    for (const Object &object : objects) {
        std::fprintf(file, "OBJECT poly\nname \"%s\"\nnumvert %zu\n", object.name.c_str(), object.vertices.size());
        for (const Point &p : object.vertices)
            std::fprintf(file, "%g %g 0\n", static_cast<double>(p.x), static_cast<double>(p.y));
        std::fprintf(file, "numsurf %zu\n", object.surfaces.size());
        for (const std::vector<int> &surface : object.surfaces) {
            std::fprintf(file, "SURF 0x10\nmat 0\nrefs %zu\n", surface.size());
            for (int ref : surface) {
                const Point &p = object.vertices[static_cast<size_t>(ref)];
                std::fprintf(file, "%d %g %g\n", ref, static_cast<double>(p.x / kWidth),
                             static_cast<double>(1.0f - p.y / kHeight));
            }
        }
        std::fprintf(file, "kids 0\n");
    }
    return std::fclose(file) == 0;
}

// An uncompressed TGA with its first row at the top; pixels given as r, g, b, a.
bool WriteTga(const std::string &path, int bits, const std::vector<uint8_t> &rgba) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(kWidth & 0xFF), static_cast<uint8_t>(kWidth >> 8),
                                static_cast<uint8_t>(kHeight & 0xFF), static_cast<uint8_t>(kHeight >> 8),
                                static_cast<uint8_t>(bits), static_cast<uint8_t>(0x20 | (bits == 32 ? 8 : 0))};
    std::fwrite(header, 1, sizeof header, file);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t pixel[4] = {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]};
        std::fwrite(pixel, 1, bits / 8, file);
    }
    return std::fclose(file) == 0;
}

bool InConvex(const Point (&corners)[4], float x, float y) {
    bool left = true, right = true;
    for (int i = 0; i < 4; ++i) {
        const Point a = corners[i], b = corners[(i + 1) % 4];
        const float side = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        left = left && side >= 0;
        right = right && side <= 0;
    }
    return left || right;
}

bool InArrow(float x, float y) {
    return InConvex(kArrow[0], x, y) || InConvex(kArrow[1], x, y);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleLogo FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    Object boxStart{"boxStart", {}, {}}, box{"box", {}, {}}, ambientNoTex{"ambientNoTex", {}, {}},
        ambientTex{"ambientTex", {}, {}}, arrow{"arrow", {}, {}};
    boxStart.AddQuad(26, 26, 39, 39);
    box.AddQuad(0, 0, 65, 65);
    ambientNoTex.AddQuad(76, 58, 325, 61);
    ambientTex.AddQuad(76, 2, 325, 5);
    arrow.AddPolygon(kArrow[0]);
    arrow.AddPolygon(kArrow[1]);
    std::vector<Object> letters;
    for (int i = 0; i < 7; ++i) {
        Object letter{"letter" + std::to_string(i + 1), {}, {}};
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if (kLetters[i][row][column] == '#') {
                    const float x = kLettersLeft + i * kLetterStep + column * kCell;
                    const float y = kLettersTop + row * kCell;
                    letter.AddQuad(x, y, x + kCell, y + kCell);
                }
        letters.push_back(letter);
    }
    Object wholeSet{"wholeSet", {}, {}};
    wholeSet.AddAll(box);
    wholeSet.AddAll(arrow);
    wholeSet.AddAll(ambientNoTex);
    wholeSet.AddAll(ambientTex);
    for (const Object &letter : letters)
        wholeSet.AddAll(letter);

    std::vector<Object> objects = {boxStart, box, ambientNoTex, ambientTex, arrow};
    objects.insert(objects.end(), letters.begin(), letters.end());
    objects.push_back(wholeSet);

    // The logo's colours: the accent box with its white arrow, the letters white fading to a cool
    // grey toward their feet.
    std::vector<uint8_t> logo(kWidth * kHeight * 4), overlay(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *p = &logo[(y * kWidth + x) * 4];
            uint8_t *q = &overlay[(y * kWidth + x) * 4];
            const float cx = x + 0.5f, cy = y + 0.5f;
            if (x < 65 && !InArrow(cx, cy)) {
                p[0] = 187, p[1] = 19, p[2] = 0;
            } else {
                p[0] = static_cast<uint8_t>(255 - 50 * y / kHeight);
                p[1] = static_cast<uint8_t>(255 - 40 * y / kHeight);
                p[2] = static_cast<uint8_t>(255 - 25 * y / kHeight);
            }
            p[3] = 255;
            // A warm glow, brightest in a band that runs across the logo.
            const int band = 255 - 3 * ((x - 2 * y + 400) % 100);
            q[0] = 255;
            q[1] = static_cast<uint8_t>(190 + (band > 0 ? band : 0) / 5);
            q[2] = static_cast<uint8_t>(90 + (band > 0 ? band : 0) / 3);
            q[3] = 255;
        }
    }

    if (!WriteModel(folder + "pelLogo.ac", objects) || !WriteTga(folder + "pelLogo.tga", 32, logo) ||
        !WriteTga(folder + "pelLogo2.tga", 24, overlay)) {
        std::fprintf(stderr, "MakeSampleLogo: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
