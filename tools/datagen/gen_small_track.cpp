// A second, small track "pebble" for tests and quick rides: a 256 ft field of level 7
// with the heights stored inside terrain.hf (after a ':'), its tile types in the older
// "texturelist" form, no lighting file (the defaults), a dirt oval with two start
// gates and four checkpoints, a ramp and a fence, and two TV cameras. Its ramp comes
// before its fence, so the identity digest meets the statue shapes in another order
// than on the default track.
#include "tools/datagen/datagen.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const int level = 7;
const int n = (1 << (level + 1)) + 1;  // 257
const int m = 1 << level;              // 128
const double cell = 1.0;
const double centre = 128.0, oval_a = 80.0, oval_b = 60.0, half_width = 8.0;

double height_at(double x, double z)
{
    return 20.0 + 3.0 * sin(x / 40.0) * cos(z / 30.0);
}

// Distance from the oval's centre line, in feet (radial, close enough for this oval).
double oval_distance(double x, double z)
{
    double dx = (x - centre) / oval_a, dz = (z - centre) / oval_b;
    double r = sqrt(dx * dx + dz * dz);
    if (r < 1e-9)
        return oval_b;
    return fabs(r - 1.0) * hypot(x - centre, z - centre) / r;
}

std::string line(const char *pattern, double a, double b, double c, double d)
{
    char text[200];
    snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

}  // namespace

void generate_small_track(datagen_output *out)
{
    const std::string folder = "pebble/";
    double low = 1e30, high = -1e30;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            double h = height_at(x * cell, z * cell);
            low = h < low ? h : low;
            high = h > high ? h : high;
        }
    char header[100];
    snprintf(header, sizeof header, "%d %f %f %f:", level, cell, low, high);
    byte_buffer hf(header, header + strlen(header));
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            double v = (height_at(x * cell, z * cell) - low) / (high - low) * 65535.0 + 0.5;
            unsigned sample = v < 0 ? 0 : v > 65535 ? 65535 : (unsigned)v;
            hf.push_back((unsigned char)(sample & 0xff));
            hf.push_back((unsigned char)(sample >> 8));
        }
    datagen_write_file(out, folder + "terrain.hf", hf);

    std::string shading = "P6\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
    for (int i = 0; i < n * n; i++)
        shading += std::string("\x60\x60\x5c", 3);
    datagen_write_text(out, folder + "shadingx2.ppm", shading);

    byte_buffer tiles((size_t)m * m);
    for (int z = 0; z < m; z++)
        for (int x = 0; x < m; x++)
            tiles[(size_t)z * m + x] = oval_distance((x + 0.5) * 2 * cell, (z + 0.5) * 2 * cell) <= half_width ? 0 : 1;
    datagen_write_file(out, folder + "tilemap", tiles);
    datagen_write_text(out, folder + "texturelist", "1.05 0.4 12 tiles/dirt-repeat.png\n0.85 1 20 tiles/grass-repeat.png\n");

    // Round the oval with t increasing; the start on its north side heading towards -x.
    // Gates head back along the travel (rows stand behind them, facing on); the second
    // gate names its files: a gate painted like the fences.
    std::string gates = "startinggate:\n";
    gates += line("[%f %f %f] %f\n", centre + 4, 0.0, centre + oval_b - 2.5, M_PI / 2);
    gates += line("[%f %f %f] %f @startgate.qb @statues/fence.ppm @startgate.shp\n", centre + 4, 0.0,
                  centre + oval_b + 2.5, M_PI / 2);
    gates += "checkpoints:\n";
    for (int k = 0; k < 4; k++) {
        double t = M_PI / 2 + (k + 1) * M_PI / 2;
        double dx = -oval_a * sin(t), dz = oval_b * cos(t), length = hypot(dx, dz);
        char text[200];
        snprintf(text, sizeof text, "%f [%f %f %f] [%f %f %f]\n", 12.0, centre + oval_a * cos(t), 20.0,
                 centre + oval_b * sin(t), dx / length, 0.0, dz / length);
        gates += text;
    }
    gates += "firstlap:\n0 1 2 3 \nnormallap:\n0 1 2 3 \n";
    datagen_write_text(out, folder + "timing_gates", gates);

    std::string statues;
    statues += line("[%f %f %f] %f @statues/ramp.qb @statues/ramp.ppm @statues/ramp.shp\n", centre, 0.0,
                    centre - oval_b, -M_PI / 2);
    statues += line("[%f %f %f] %f @statues/fence.qb @statues/fence.ppm @statues/fence.shp\n", centre,
                    0.0, centre + oval_b + 14, 0.0);
    // A bale stood upright whatever the slope: an angle of -4 pi + 0.5 is heading 0.5, upright.
    statues += line("[%f %f %f] %f @statues/haybale.qb @statues/fence.ppm null\n", centre + oval_a + 18, 0.0,
                    centre, -4 * M_PI + 0.5);
    datagen_write_text(out, folder + "statues", statues);

    std::string cameras = "fov 80\n";
    cameras += line("gate 3\naddcamera %f %f %f\n", centre + 40, 6.0, centre + oval_b + 25, 0);
    cameras += line("gate 1\naddcamera %f %f %f\n", centre - 40, 6.0, centre - oval_b - 25, 0);
    datagen_write_text(out, folder + "cameras", cameras);
    datagen_write_text(out, folder + "desc", "Pebble Oval\n");
}
