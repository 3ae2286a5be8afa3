// Normal and specular maps of the bike part textures: "<stem>_norm.png" and
// "<stem>_spec.png" beside a texture "<stem>.png", which the bike loads when GLSL programs
// are in use. Normal maps hold tangent-space normals as colour * 2 - 1 (flat is
// 128, 128, 255), specular maps a grey strength. The wheels get a tread, the riding gear
// stitched panels, the helmet a faint seam; one bike's plastics get a normal map alone,
// so each of the programs with and without a specular map has a texture to draw with.
#include "tools/datagen/datagen.h"

#include <math.h>
#include <string>

namespace {

const int map_size = 64;

// A height field over the map, wrapped; the normal map is its slope.
typedef double (*height_of)(double u, double v);

double tread(double u, double v)
{
    (void)u;
    return 0.5 + 0.5 * cos(v * 2 * M_PI * 16);
}

double stitched_panels(double u, double v)
{
    double su = fabs(fmod(u * 4, 1.0) - 0.5), sv = fabs(fmod(v * 4, 1.0) - 0.5);
    double seam = fmax(su, sv);
    return seam > 0.45 ? 0.0 : 1.0 - seam;
}

double helmet_seam(double u, double v)
{
    (void)v;
    double d = fabs(u - 0.5);
    return d < 0.04 ? d / 0.04 : 1.0;
}

double plastic_ribs(double u, double v)
{
    return 0.5 + 0.5 * sin((u + 0.5 * v) * 2 * M_PI * 6);
}

byte_buffer normal_map(height_of height, double depth)
{
    byte_buffer pixels((size_t)map_size * map_size * 3);
    const double step = 1.0 / map_size;
    for (int y = 0; y < map_size; y++)
        for (int x = 0; x < map_size; x++) {
            double u = (x + 0.5) * step, v = (y + 0.5) * step;
            double du = (height(fmod(u + step, 1.0), v) - height(fmod(u - step + 1.0, 1.0), v)) * depth;
            double dv = (height(u, fmod(v + step, 1.0)) - height(u, fmod(v - step + 1.0, 1.0))) * depth;
            double n[3] = {-du, -dv, 1};
            double l = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            unsigned char *p = &pixels[((size_t)y * map_size + x) * 3];
            for (int c = 0; c < 3; c++)
                p[c] = (unsigned char)lround(127.5 + 127.5 * n[c] / l);
        }
    return pixels;
}

byte_buffer specular_map(height_of height, double low, double high)
{
    byte_buffer pixels((size_t)map_size * map_size * 3);
    for (int y = 0; y < map_size; y++)
        for (int x = 0; x < map_size; x++) {
            double h = height((x + 0.5) / map_size, (y + 0.5) / map_size);
            unsigned char grey = (unsigned char)lround(255 * (low + (high - low) * h));
            unsigned char *p = &pixels[((size_t)y * map_size + x) * 3];
            p[0] = p[1] = p[2] = grey;
        }
    return pixels;
}

void write_map(datagen_output *out, const std::string &name, const byte_buffer &pixels)
{
    datagen_write_file(out, name, datagen_png_encode(pixels.data(), map_size, map_size, 3));
}

}  // namespace

void generate_part_maps(datagen_output *out)
{
    const struct {
        const char *stem;
        height_of height;
        double depth, shine_low, shine_high;
        bool specular;
    } maps[] = {
        {"wheels", tread, 3.0, 0.05, 0.3, true},
        {"rider_body", stitched_panels, 2.0, 0.1, 0.4, true},
        {"rider_head", helmet_seam, 1.5, 0.3, 0.9, true},
        {"trf450v2017", plastic_ribs, 1.0, 0, 0, false},
    };
    for (const auto &m : maps) {
        write_map(out, std::string(m.stem) + "_norm.png", normal_map(m.height, m.depth));
        if (m.specular)
            write_map(out, std::string(m.stem) + "_spec.png", specular_map(m.height, m.shine_low, m.shine_high));
    }
}
