// The bike textures: one graphics texture per model stem in its maker's colour, whose
// text names the number-plate colours; the wheels, riding gear and helmet; the default
// model's normal and specular maps (PPM, so the PNG-only lists leave them out); one
// graphics variant with its own part models; the alternatives the setup pages list; and
// the robot riders' alternative graphics.
#include "datagen.h"

#include <math.h>
#include <stdio.h>

namespace {

const int side = 64;

// Plastics in the colour with a darker stripe band, the same on every run.
std::vector<unsigned char> plastics(const double colour[3], double stripe)
{
    std::vector<unsigned char> pixels((size_t)side * side * 3);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double shade = (y / 8) % 4 == 1 ? stripe : 1.0;
            for (int c = 0; c < 3; c++)
                pixels[((size_t)y * side + x) * 3 + c] = (unsigned char)lround(255 * colour[c] * shade);
        }
    return pixels;
}

// The plate in the bike's colour, the digits black or white, whichever reads better.
std::string plate_text(const double colour[3])
{
    double luminance = 0.3 * colour[0] + 0.59 * colour[1] + 0.11 * colour[2];
    int ink = luminance > 0.5 ? 0 : 1;
    char text[160];
    snprintf(text, sizeof text, "[numberbackground:%.3f,%.3f,%.3f]\n[numberforeground:%d,%d,%d]\n", colour[0],
             colour[1], colour[2], ink, ink, ink);
    return text;
}

void write_graphics(datagen_output *out, const std::string &name, const double colour[3], double stripe)
{
    std::vector<unsigned char> pixels = plastics(colour, stripe);
    datagen_write_file(out, name, datagen_png_encode(pixels.data(), side, side, 3, 8, plate_text(colour).c_str()));
}

void write_plain(datagen_output *out, const std::string &name, const double colour[3], double stripe)
{
    std::vector<unsigned char> pixels = plastics(colour, stripe);
    datagen_write_file(out, name, datagen_png_encode(pixels.data(), side, side, 3));
}

// A plain-text PPM of one colour.
void write_ppm(datagen_output *out, const std::string &name, int r, int g, int b)
{
    std::string text = "P3\n8 8\n255\n";
    for (int i = 0; i < 64; i++)
        text += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    datagen_write_text(out, name, text);
}

}  // namespace

void generate_bike_textures(datagen_output *out)
{
    double colour[3];
    for (const char *stem : bike_stems) {
        stem_colour(stem, colour);
        write_graphics(out, std::string(stem) + ".png", colour, 0.6);
    }
    stem_colour("vz250f", colour);
    write_graphics(out, "vz250f_se.png", colour, 0.3);

    const double works[3] = {0.1, 0.1, 0.12};
    write_graphics(out, "vz250fv2014-works-1.png", works, 0.5);
    write_ppm(out, "vz250fv2014_norm.ppm", 128, 128, 255);
    write_ppm(out, "vz250fv2014_spec.ppm", 64, 64, 64);

    const double rubber[3] = {0.12, 0.12, 0.12}, gear[3] = {0.2, 0.25, 0.6}, helmet[3] = {0.9, 0.9, 0.9};
    write_plain(out, "wheels.png", rubber, 0.8);
    write_plain(out, "rider_body.png", gear, 0.7);
    write_plain(out, "rider_head.png", helmet, 0.5);

    // What the setup pages' appearance choices offer beside "default": three riding gears
    // and helmets, two wheels and two more liveries of the start-up model.
    for (int n = 1; n <= 3; n++) {
        const double gear_alt[3] = {0.2 + 0.2 * n, 0.25, 0.6 - 0.15 * n}, helmet_alt[3] = {0.9, 0.3 * n, 0.2};
        write_plain(out, "rider_body-alt" + std::to_string(n) + ".png", gear_alt, 0.7);
        write_plain(out, "rider_head-alt" + std::to_string(n) + ".png", helmet_alt, 0.5);
    }
    for (int n = 1; n <= 2; n++) {
        const double rim[3] = {0.12 + 0.3 * n, 0.12, 0.12};
        write_plain(out, "wheels-alt" + std::to_string(n) + ".png", rim, 0.8);
    }
    const double red[3] = {0.8, 0.1, 0.1}, blue[3] = {0.1, 0.2, 0.8};
    write_graphics(out, "vz250fv2014-red.png", red, 0.5);
    write_graphics(out, "vz250fv2014-blue.png", blue, 0.5);

    // The robot riders' graphics: each roster model in two darker liveries.
    static const char *const roster_models[] = {"gx125",  "vz125",  "tr125",  "sq125",          "trf250",
                                                "gx250f", "sqz250", "vz250f", "vz250f_se(2006)"};
    for (const char *model : roster_models) {
        stem_colour(model, colour);
        for (int n = 1; n <= 2; n++) {
            double alt[3] = {colour[0] * (1 - 0.3 * n), colour[1] * (1 - 0.3 * n), colour[2] * (1 - 0.3 * n)};
            write_graphics(out, std::string(model) + "-alt" + std::to_string(n) + ".png", alt, 0.5);
        }
    }
}
