// Textures: the shared white texture, a few tile textures, an animation, an alias and
// samples of every image format the texture manager reads. Pictures are made from
// formulas and a fixed seed, PNGs are written with libpng without time stamps, so the
// bytes are the same on every run.
#include "core/random.h"
#include "tools/datagen/datagen.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// An 8-bit image: depth 1 (grey), 3 (RGB) or 4 (RGBA), rows top first.
struct generated_image {
    int width;
    int height;
    int depth;
    byte_buffer pixels;
};

static generated_image new_image(int width, int height, int depth)
{
    generated_image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.pixels.assign((size_t)width * height * depth, 0);
    return image;
}

static unsigned char *texel(generated_image *image, int x, int y)
{
    return &image->pixels[((size_t)y * image->width + x) * image->depth];
}

// The Z6 (RGB) / Z7 (RGBA) body: width and height, one separator byte, then per
// channel the difference from the gradient prediction, modulo 256.
static std::string encode_predictive_body(const generated_image &image)
{
    std::string body = std::to_string(image.width) + "\n" + std::to_string(image.height) + "\n";
    int d = image.depth;
    auto at = [&](int x, int y, int c) { return (int)image.pixels[((size_t)y * image.width + x) * d + c]; };
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            for (int c = 0; c < d; c++) {
                int prediction;
                if (x == 0 && y == 0)
                    prediction = 0;
                else if (y == 0)
                    prediction = at(x - 1, y, c);
                else if (x == 0)
                    prediction = at(x, y - 1, c);
                else {
                    prediction = at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c);
                    prediction = prediction < 0 ? 0 : prediction > 255 ? 255 : prediction;
                }
                body += (char)(unsigned char)(at(x, y, c) - prediction);
            }
    return body;
}

static std::string encode_predictive(const generated_image &image, const char *comment)
{
    std::string file = image.depth == 4 ? "Z7\n" : "Z6\n";
    file += std::string("# ") + comment + "\n";
    return file + encode_predictive_body(image);
}

static std::string encode_netpbm_binary(const generated_image &image, const char *comment)
{
    std::string file = image.depth == 1 ? "P5\n" : "P6\n";
    file += std::string("# ") + comment + "\n";
    file += std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    file.append(image.pixels.begin(), image.pixels.end());
    return file;
}

static std::string encode_ppm_text(const generated_image &image, const char *comment)
{
    std::string file = std::string("P3\n# ") + comment + "\n" + std::to_string(image.width) + " " +
                       std::to_string(image.height) + "\n255\n";
    for (size_t i = 0; i < image.pixels.size(); i++)
        file += std::to_string(image.pixels[i]) + ((i % 12) == 11 ? "\n" : " ");
    return file + "\n";
}

static void write_png(datagen_output *out, const std::string &name, const generated_image &image,
                      const char *text = NULL)
{
    datagen_write_file(out, name, datagen_png_encode(image.pixels.data(), image.width, image.height, image.depth, 8, text));
}

static int noise_byte(void)
{
    return (int)(random_next() >> 24);
}

// A tile that repeats seamlessly: a base colour with a low-frequency wave and grain.
static generated_image tile_texture(int red, int green, int blue, int grain, int seed)
{
    generated_image image = new_image(64, 64, 3);
    random_seed((unsigned)seed);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int wave = ((x * 3 + y * 5) % 64 < 32 ? 1 : -1) * 6;
            int noise = noise_byte() * grain / 255 - grain / 2;
            int base[3] = {red, green, blue};
            for (int c = 0; c < 3; c++) {
                int value = base[c] + wave + noise;
                texel(&image, x, y)[c] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    return image;
}

// A tile whose four corners show one of two materials: corner bit k set shows other. Bit 0
// is the (+x, +z) corner, bit 1 (-x, +z), bit 2 (+x, -z), bit 3 (-x, -z); image columns
// run along x and rows along z. The edge between the materials is ragged by a little noise.
static generated_image transition_texture(const generated_image &base, const generated_image &other, int pattern)
{
    generated_image image = new_image(base.width, base.height, 3);
    random_seed(700u + (unsigned)pattern);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height;
            double weight = (pattern & 1) * u * v + (pattern >> 1 & 1) * (1 - u) * v + (pattern >> 2 & 1) * u * (1 - v) +
                            (pattern >> 3 & 1) * (1 - u) * (1 - v);
            double ragged = (noise_byte() - 127.5) / 255.0 * 0.2;
            const generated_image &from = weight + ragged > 0.5 ? other : base;
            memcpy(texel(&image, x, y), &from.pixels[((size_t)y * from.width + x) * from.depth], 3);
        }
    return image;
}

// prefix followed by the pattern's four corner digits, bit 3 first, and ".png".
std::string transition_tile_name(const char *prefix, int pattern)
{
    char digits[8];
    snprintf(digits, sizeof digits, "%d%d%d%d", pattern >> 3 & 1, pattern >> 2 & 1, pattern >> 1 & 1, pattern & 1);
    return std::string(prefix) + digits + ".png";
}

// A water frame: bands that move down two rows per frame, a little redder each frame.
static generated_image water_frame(int frame, int depth)
{
    generated_image image = new_image(32, 32, depth);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            unsigned char *t = texel(&image, x, y);
            int band = ((y + frame * 2) / 4) & 1;
            t[0] = (unsigned char)(20 + band * 30 + frame * 60);
            t[1] = (unsigned char)(60 + band * 40 + x);
            t[2] = (unsigned char)(160 + band * 60);
            if (depth == 4)
                t[3] = 200;
        }
    return image;
}

// One face of the sky box as a binary PPM: row 0 at the top of the face. The side faces
// run from deep blue overhead to a pale haze at the horizon (the middle row) and stay
// hazy below it; the up face is the deep blue of the side faces' top rows.
static byte_buffer sky_face_ppm(int up)
{
    const int side = 128;
    std::string header = "P6\n128 128\n255\n";
    byte_buffer data(header.begin(), header.end());
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            float t = up ? 0.0f : (y < side / 2 ? (float)y / (side / 2) : 1.0f);
            data.push_back((unsigned char)(60 + t * 120));
            data.push_back((unsigned char)(110 + t * 95));
            data.push_back((unsigned char)(200 + t * 35));
        }
    return data;
}

// The HUD's images, drawn over the race: the tachometer dial, the gear indicator's
// background and the pit board. Transparent where the scene shows through.
static void write_hud_images(datagen_output *out)
{
    // The dial: a dark face with a light rim and a scale of 270 degrees, 0 to 16 thousand
    // rpm from 135 degrees left of straight up to 135 degrees right, a mark per thousand.
    generated_image tach = new_image(128, 128, 4);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            double dx = x - 63.5, dy = 63.5 - y, r = sqrt(dx * dx + dy * dy);
            unsigned char *t = texel(&tach, x, y);
            if (r > 63)
                continue;
            double clockwise = atan2(dx, dy) * 180 / M_PI;  // from straight up
            double thousands = (clockwise + 135) / 16.875;
            bool on_scale = fabs(clockwise) <= 135.5;
            bool mark = on_scale && r > 48 && r < 58 && fabs(thousands - floor(thousands + 0.5)) * 16.875 * r * M_PI / 180 < 1.2;
            bool arc = on_scale && r >= 57 && r < 59;
            int shade = r > 59 ? 230 : mark || arc ? 250 : 30;
            t[0] = t[1] = t[2] = (unsigned char)shade;
            t[3] = 220;
        }
    write_png(out, "tach.png", tach);

    // The gear cells: a 3 x 3 grid, the digits 1 to 6 in cells 0 to 5 (gear g at column
    // g mod 3, row g div 3, from the top left), drawn as seven-segment digits.
    static const unsigned char segments[6] = {0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d};  // 1..6: gfedcba
    generated_image shifter = new_image(96, 96, 4);
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 96; x++) {
            unsigned char *t = texel(&shifter, x, y);
            int column = x / 32, row = y / 32, u = x % 32, v = y % 32, cell = row * 3 + column;
            bool frame = u < 2 || v < 2 || u > 29 || v > 29;
            bool lit = false;
            if (cell < 6) {
                unsigned bits = segments[cell];
                bool left = u >= 9 && u < 12, right = u >= 20 && u < 23, across = u >= 9 && u < 23;
                bool top = v >= 6 && v < 9, middle = v >= 15 && v < 18, bottom = v >= 24 && v < 27;
                bool upper = v >= 6 && v < 18, lower = v >= 15 && v < 27;
                lit = ((bits & 1) && top && across) || ((bits & 2) && right && upper) ||
                      ((bits & 4) && right && lower) || ((bits & 8) && bottom && across) ||
                      ((bits & 16) && left && lower) || ((bits & 32) && left && upper) ||
                      ((bits & 64) && middle && across);
            }
            t[0] = t[1] = t[2] = (unsigned char)(lit ? 255 : frame ? 220 : 40);
            t[3] = lit ? 255 : 200;
        }
    write_png(out, "shifter.png", shifter);

    generated_image board = new_image(128, 64, 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) {
            unsigned char *t = texel(&board, x, y);
            bool frame = x < 4 || y < 4 || x > 123 || y > 59;
            // A light board, so the black lines written on it read.
            t[0] = (unsigned char)(frame ? 40 : 235);
            t[1] = (unsigned char)(frame ? 40 : 235);
            t[2] = (unsigned char)(frame ? 50 : 225);
            t[3] = 255;
        }
    write_png(out, "pitboard.png", board);
}

void generate_textures(datagen_output *out)
{
    static const char *const sky_names[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
    for (int face = 0; face < 5; face++)
        datagen_write_file(out, sky_names[face], sky_face_ppm(face == 4));

    generated_image white = new_image(8, 8, 3);
    std::fill(white.pixels.begin(), white.pixels.end(), 255);
    write_png(out, "colors/white.png", white);

    // The title shown while loading: a dusk sky over a dark hill line.
    generated_image title = new_image(256, 128, 3);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 256; x++) {
            unsigned char *t = texel(&title, x, y);
            int ridge = 90 + (x * 7 % 40) / 4;
            t[0] = (unsigned char)(y < ridge ? 240 - y : 40);
            t[1] = (unsigned char)(y < ridge ? 150 - y / 2 : 30);
            t[2] = (unsigned char)(y < ridge ? 90 + y : 20);
        }
    write_png(out, "title.png", title);
    write_hud_images(out);

    generated_image dirt = tile_texture(140, 100, 60, 40, 601), grass = tile_texture(70, 130, 50, 50, 602);
    write_png(out, "tiles/dirt-repeat.png", dirt);
    write_png(out, "tiles/grass-repeat.png", grass);
    // The same two under names that transition tiles can refer to, and the transitions.
    write_png(out, "tiles/dirt.png", dirt);
    write_png(out, "tiles/grass.png", grass);
    for (int pattern = 1; pattern < 15; pattern++)
        write_png(out, transition_tile_name("tiles/dirt-grass-", pattern), transition_texture(dirt, grass, pattern));
    write_png(out, "tiles/rock-repeat.png", tile_texture(120, 120, 115, 70, 603));
    // Mud is dirt by another name.
    datagen_write_text(out, "tiles/mud-repeat.png", "LINK\n  @tiles/dirt-repeat.png \n");

    // Water: two frames inline in Z7, the third a PNG of its own, shown 0 1 2 1.
    std::string sequence = "ANIM1\n4 3 16 1\n0 1 2 1\n";
    sequence += "Z7\n# frame 0\n" + encode_predictive_body(water_frame(0, 4));
    sequence += "\nZ7\n" + encode_predictive_body(water_frame(1, 4));
    sequence += "\nPNG @tiles/water-frame2.png\n";
    write_png(out, "tiles/water-frame2.png", water_frame(2, 4));
    datagen_write_text(out, "tiles/water.seq", sequence);

    // One sample of each format, for the readers and their tests.
    generated_image gradient = new_image(48, 32, 3);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 48; x++) {
            unsigned char *t = texel(&gradient, x, y);
            t[0] = (unsigned char)(x * 5);
            t[1] = (unsigned char)(y * 8);
            t[2] = (unsigned char)(255 - x * 5);
        }
    datagen_write_text(out, "samples/gradient.z6", encode_predictive(gradient, "48 x 32 gradient"));
    generated_image cutout = new_image(32, 32, 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            unsigned char *t = texel(&cutout, x, y);
            int inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 144;
            t[0] = 250;
            t[1] = (unsigned char)(inside ? 200 : 0);
            t[2] = 10;
            t[3] = (unsigned char)(inside ? 255 : 0);
        }
    datagen_write_text(out, "samples/cutout.z7", encode_predictive(cutout, "a disc"));
    generated_image shade = new_image(16, 16, 3);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            memset(texel(&shade, x, y), 128 + x * 4 - y * 4, 3);
    datagen_write_text(out, "samples/shade.ppm", encode_netpbm_binary(shade, "binary"));
    generated_image tiny = new_image(2, 2, 3);
    const unsigned char tiny_pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    memcpy(tiny.pixels.data(), tiny_pixels, sizeof tiny_pixels);
    datagen_write_text(out, "samples/tiny.ppm", encode_ppm_text(tiny, "text"));
    generated_image shadow = new_image(16, 8, 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++)
            *texel(&shadow, x, y) = (unsigned char)(x < 8 ? 255 : 96);
    datagen_write_text(out, "samples/shadow.pgm", encode_netpbm_binary(shadow, "grey"));

    // A cut-out PNG whose side file asks for maximum alpha and compression.
    generated_image fence = new_image(16, 16, 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            unsigned char *t = texel(&fence, x, y);
            int post = x % 4 == 0;
            t[0] = 110;
            t[1] = 80;
            t[2] = 50;
            t[3] = (unsigned char)(post ? 255 : 0);
        }
    write_png(out, "samples/fence.png", fence, "[numberbackground:0.1,0.2,0.3]");
    datagen_write_text(out, "samples/fence.png.info", "[mip_max_alpha]\n[compress]\n");

    // One colour over 256 x 256 carries no detail beyond 16 x 16; noise carries all of it.
    generated_image flat = new_image(256, 256, 3);
    for (size_t i = 0; i < flat.pixels.size(); i += 3) {
        flat.pixels[i] = 30;
        flat.pixels[i + 1] = 140;
        flat.pixels[i + 2] = 220;
    }
    write_png(out, "samples/flat.png", flat);
    generated_image noise = new_image(256, 256, 3);
    random_seed(604);
    for (unsigned char &byte : noise.pixels)
        byte = (unsigned char)noise_byte();
    write_png(out, "samples/noise.png", noise);
    datagen_write_text(out, "samples/lost-link.png", "LINK @samples/no-such-texture.png\n");
}
