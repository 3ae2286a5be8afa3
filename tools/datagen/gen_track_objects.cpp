// The objects of the default track "rabbithill" and the shared images its loader asks
// for: timing gates round the dirt loop, trees and spectators, the start gate, fences,
// a ramp and a hay bale, the flaggers with the starter and the lap board, TV cameras,
// and the sky box, roost puff and object textures.
//
// The loop, its checkpoints and the start gates are laid out in loop_geometry.h.
#include "tools/datagen/datagen.h"
#include "tools/datagen/loop_geometry.h"

#include <functional>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// Heading a of an object whose z axis (sin a, cos a) points along (dx, dz).
double heading_of(double dx, double dz)
{
    return atan2(dx, dz);
}

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// A small deterministic generator for jitter (the data must be the same every build).
struct jitter {
    uint32_t state;
    double next()  // 0..1
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

std::string timing_gates_text()
{
    std::string text = "startinggate:\n";
    double dx, dz;
    loop_direction(loop_start_t, &dx, &dz);
    // A bike turned by a gate's heading faces against (sin a, cos a) and its grid rows go
    // along it: so the heading points back along the travel, rows stand behind their
    // gate facing the track, and each gate statue, 3 ft on along the travel, ahead.
    double a = heading_of(-dx, -dz);
    for (int i = 0; i < loop_start_gates; i++) {
        double x, z;
        loop_start_gate(i, &x, &z);
        text += format("[%f %f %f] %f\n", x, 0.0, z, a);
    }
    text += "checkpoints:\n";
    for (int k = 0; k < loop_checkpoints; k++) {
        double x, z;
        double t = loop_checkpoint_t(k);
        loop_point(t, 1.0, &x, &z);
        loop_direction(t, &dx, &dz);
        text += format("%f [%f %f %f] [%f %f %f]\n", loop_checkpoint_radius, x, 40.0, z, dx, 0.0, dz);
    }
    text += "firstlap:\n0 1 2 100006 3 4 5 \n";
    text += "normallap:\n0 1 2 100006 3 4 5 \n";
    return text;
}

std::string billboards_text()
{
    std::string text;
    jitter j{20261219u};
    // Trees outside the loop and in its middle.
    for (int i = 0; i < 48; i++) {
        double t = i * 2 * M_PI / 48 + j.next() * 0.05;
        double scale = i % 3 == 0 ? 0.55 + 0.1 * j.next() : 1.2 + 0.15 * j.next();
        double x, z;
        loop_point(t, scale, &x, &z);
        double size = 18 + 10 * j.next();
        text += format("[%f %f %f] %f %f @billboards/tree.png\n", x, -0.5, z, size, 0.6);
    }
    // Spectators along the outer edge by the start and the ramp, some in coloured shirts.
    static const char *const shirts[] = {"", "#ff4040#", "#4060ff#", "#ffd040#"};
    for (int i = 0; i < 24; i++) {
        double t = (i < 12 ? loop_start_t : loop_start_t + M_PI) - 0.12 + (i % 12) * 0.02;
        double x, z;
        loop_side_point(t, 24 + 3 * j.next(), &x, &z);
        text += format("[%f %f %f] %f %f %s@billboards/spectator.png\n", x, 0.0, z, 5.6, 0.45, shirts[i % 4]);
    }
    return text;
}

std::string statues_text()
{
    std::string text;
    double dx, dz;
    // Fences along the outer edge either side of the start.
    for (int i = -4; i <= 4; i++) {
        double t = loop_start_t + i * 0.035;
        double x, z;
        loop_side_point(t, 19, &x, &z);
        loop_direction(t, &dx, &dz);
        // The fence runs along its x axis, which is the heading turned a quarter.
        double a = heading_of(-dz, dx);
        text += format("[%f %f %f] %f @statues/fence.qb @statues/fence.ppm @statues/fence.shp\n", x, 0.0, z, a);
    }
    // A ramp on the south side: it rises towards its -z, so -z points along the travel.
    double x, z;
    double t = loop_start_t + M_PI;
    loop_point(t, 1.0, &x, &z);
    loop_direction(t, &dx, &dz);
    text += format("[%f %f %f] %f @statues/ramp.qb @statues/ramp.ppm @statues/ramp.shp\n", x, 0.0, z,
                   heading_of(-dx, -dz));
    // Hay bales inside the bends: models only, nothing to hit, turned to face the camera.
    for (int i = 0; i < 2; i++) {
        loop_side_point(i == 0 ? 0.0 : M_PI, -22, &x, &z);
        text += format("[%f %f %f] %f @statues/haybale.qb @statues/fence.ppm null\n", x, 0.0, z, 6.0);
    }
    return text;
}

std::string flaggers_text()
{
    std::string text;
    double x0, z0, x1, z1;
    loop_side_point(loop_start_t, 20, &x0, &z0);
    loop_side_point(loop_start_t, 26, &x1, &z1);
    text += format("[%f %f %f] [%f %f %f] %f %f %f", x0, 0.0, z0, x1, 0.0, z1, 6.0, 0.5, 1.5);
    text += " @flaggers/starter0.png @flaggers/starter1.png @flaggers/starter2.png @flaggers/starter3.png"
            " @flaggers/starter4.png\n";
    double x, z;
    loop_side_point(loop_start_t + 0.03, 21, &x, &z);
    text += format("[%f %f %f] %f %f", x, 2.0, z, 4.0, 1.0);
    text += " @flaggers/lap.png @flaggers/halftime.png @flaggers/lastlap.png @flaggers/finished.png\n";
    for (int k = 0; k < 5; k++) {
        loop_side_point(loop_checkpoint_t(k) - 0.08, 20, &x, &z);
        text += format("[%f %f %f] %f %f %d %d %d %d @flaggers/flagger.png @flaggers/flagger-wave.png\n", x, 0.0, z,
                       5.8, 0.5, k, k == 2 ? 6 : -1, -1, -1);
    }
    return text;
}

std::string cameras_text()
{
    std::string text = "fov 70\nautofovsize 12\n";
    // One camera outside each of the six line-splitting checkpoints' stretches; the
    // camera ahead of a stretch takes over as riders pass the gate before it.
    for (int k = 0; k < 6; k++) {
        double x, z;
        loop_side_point(loop_checkpoint_t(k) - M_PI / 6, 45, &x, &z);
        text += format("gate %d\n", k == 0 ? 5 : k - 1);
        text += format("addcamera %f %f %f\n", x, 9.0, z);
    }
    text += "fov 100\ngate 6\n";
    double x, z;
    loop_point(loop_start_t, 0.0, &x, &z);
    text += format("addcamera %f %f %f\n", x, 30.0, z);
    return text;
}

// Images: binary PPM for the opaque ones, PNG with alpha for the sprites.
std::string ppm(int width, int height, const std::function<void(int, int, unsigned char *)> &pixel)
{
    std::string file = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned char rgb[3];
            pixel(x, y, rgb);
            file.append((const char *)rgb, 3);
        }
    return file;
}

void write_rgba_png(datagen_output *out, const std::string &name, int width, int height,
                    const std::function<void(int, int, unsigned char *)> &pixel)
{
    std::vector<unsigned char> pixels((size_t)width * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixel(x, y, &pixels[((size_t)y * width + x) * 4]);
    datagen_write_file(out, name, datagen_png_encode(pixels.data(), width, height, 4));
}

unsigned char clamp_byte(double v)
{
    return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void write_shared_images(datagen_output *out)
{
    // The sky box: a blue gradient brightening to a hazy horizon, the up face plain.
    static const char *const faces[] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm"};
    for (int f = 0; f < 4; f++)
        datagen_write_text(out, faces[f], ppm(64, 64, [f](int x, int y, unsigned char *rgb) {
                               double h = y / 63.0;  // 0 top, 1 horizon
                               rgb[0] = clamp_byte(70 + 130 * h + 4 * f);
                               rgb[1] = clamp_byte(120 + 100 * h);
                               rgb[2] = clamp_byte(210 + 30 * h - (x % 16 == 0 ? 2 : 0));
                           }));
    datagen_write_text(out, "sky-u.ppm", ppm(32, 32, [](int, int, unsigned char *rgb) {
                           rgb[0] = 70, rgb[1] = 120, rgb[2] = 210;
                       }));
    datagen_write_text(out, "sky-env.ppm", ppm(32, 32, [](int, int y, unsigned char *rgb) {
                           rgb[0] = clamp_byte(90 + 4 * y), rgb[1] = clamp_byte(130 + 3 * y), rgb[2] = 220;
                       }));
    // A soft brown puff of thrown dirt.
    write_rgba_png(out, "roost.png", 16, 16, [](int x, int y, unsigned char *p) {
        double d = hypot(x - 7.5, y - 7.5) / 7.5;
        p[0] = 150, p[1] = 115, p[2] = 80;
        p[3] = clamp_byte(255 * (1 - d * d));
    });
    // The start gate's painted steel, the fence boards and the ramp's planks.
    datagen_write_text(out, "startgate.ppm", ppm(32, 32, [](int x, int y, unsigned char *rgb) {
                           int stripe = ((x + y) / 8) % 2;
                           rgb[0] = stripe ? 230 : 40, rgb[1] = stripe ? 230 : 40, rgb[2] = stripe ? 230 : 45;
                       }));
    datagen_write_text(out, "statues/fence.ppm", ppm(32, 32, [](int x, int y, unsigned char *rgb) {
                           int gap = y % 8 == 0;
                           rgb[0] = gap ? 60 : clamp_byte(170 + (x * 7 % 13)), rgb[1] = gap ? 45 : 130,
                           rgb[2] = gap ? 30 : 80;
                       }));
    datagen_write_text(out, "statues/ramp.ppm", ppm(32, 32, [](int x, int, unsigned char *rgb) {
                           rgb[0] = clamp_byte(150 + (x % 4) * 8), rgb[1] = 110, rgb[2] = 70;
                       }));
    datagen_write_text(out, "statues/ramp_norm.ppm", ppm(8, 8, [](int, int, unsigned char *rgb) {
                           rgb[0] = 128, rgb[1] = 128, rgb[2] = 255;
                       }));

    // Sprites: a fir tree, a spectator (white shirt, tinted per billboard), the marshals
    // and the starter's and lap board's signs.
    write_rgba_png(out, "billboards/tree.png", 32, 64, [](int x, int y, unsigned char *p) {
        double half = (y < 56 ? y / 56.0 : 0.08) * 15.5;
        bool trunk = y >= 56 && fabs(x - 15.5) < 2.5;
        bool crown = y < 56 && fabs(x - 15.5) < half;
        p[0] = trunk ? 90 : 30, p[1] = trunk ? 60 : clamp_byte(90 + (y % 8) * 6), p[2] = trunk ? 40 : 40;
        p[3] = trunk || crown ? 255 : 0;
    });
    write_rgba_png(out, "billboards/spectator.png", 16, 32, [](int x, int y, unsigned char *p) {
        bool head = hypot(x - 7.5, y - 4) < 3.5;
        bool body = y >= 8 && y < 20 && fabs(x - 7.5) < 5;
        bool legs = y >= 20 && (fabs(x - 5) < 1.6 || fabs(x - 10) < 1.6);
        p[0] = head ? 230 : body ? 255 : 50, p[1] = head ? 190 : body ? 255 : 50, p[2] = head ? 160 : body ? 255 : 80;
        p[3] = head || body || legs ? 255 : 0;
    });
    struct sign {
        const char *name;
        unsigned char r, g, b;
    } signs[] = {
        {"flaggers/flagger.png", 240, 200, 40},   {"flaggers/flagger-wave.png", 250, 240, 40},
        {"flaggers/starter0.png", 200, 40, 40},   {"flaggers/starter1.png", 240, 240, 240},
        {"flaggers/starter2.png", 40, 160, 40},   {"flaggers/starter3.png", 40, 40, 200},
        {"flaggers/starter4.png", 20, 20, 20},    {"flaggers/lap.png", 250, 250, 250},
        {"flaggers/halftime.png", 250, 200, 60},  {"flaggers/lastlap.png", 250, 120, 30},
        {"flaggers/finished.png", 30, 30, 30},
    };
    for (const sign &s : signs)
        write_rgba_png(out, s.name, 16, 32, [&s](int x, int y, unsigned char *p) {
            bool person = (hypot(x - 7.5, y - 20) < 3 || (y > 23 && fabs(x - 7.5) < 3.5));
            bool flag = y < 14 && x > 2 && x < 14;
            bool pole = y >= 14 && y < 24 && x == 12;
            p[0] = flag ? s.r : 60, p[1] = flag ? s.g : 60, p[2] = flag ? s.b : 70;
            p[3] = person || flag || pole ? 255 : 0;
        });
}

}  // namespace

void generate_track_objects(datagen_output *out)
{
    const std::string folder = "rabbithill/";
    datagen_write_text(out, folder + "timing_gates", timing_gates_text());
    datagen_write_text(out, folder + "billboards", billboards_text());
    datagen_write_text(out, folder + "statues", statues_text());
    datagen_write_text(out, folder + "flaggers", flaggers_text());
    datagen_write_text(out, folder + "cameras", cameras_text());
    write_shared_images(out);
}
