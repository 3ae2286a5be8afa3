// The default track folder "rabbithill": rolling grass hills with a closed dirt loop
// round the middle. Its ground files are made here from formulas: the height field
// (level 8, 513 x 513 vertices two feet apart, heights in terrain.png), the baked
// lighting for the sun of its "lighting" file, four tile types (dirt, grass, rock, mud)
// with grip, spray and erosion followed by the dirt/grass transitions of every corner
// pattern, the tile map that lays the loop in dirt with two mud patches, two decals, the map image, the display name, and the editor's edinfo with
// two gradients (one of straight segments, one with curves).
//
// The loop is an ellipse round the field's centre, 30 feet wide; across it the ground
// is levelled towards the height of its centre line so that a bike rides it without
// leaning into the hills, and the hills are gentle (slopes under 1 in 5).
#include "tools/datagen/datagen.h"
#include "tools/datagen/loop_geometry.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int track_level = 8;
const int track_n = (1 << (track_level + 1)) + 1;  // 513
const int track_m = 1 << track_level;              // 256
const double track_cell = 2.0;
const double sun[3] = {0.45, 0.8, 0.35};           // before normalising, as in "lighting"
const double sun_colour[3] = {1.0, 0.95, 0.85};
const double ambient[3] = {0.42, 0.45, 0.5};

// The baked shading of one vertex at half intensity, as the game computes it: the sun
// on the vertex normal plus ambient, halved.
void shade(const std::vector<float> &h, int x, int z, unsigned char out[3])
{
    auto at = [&](int vx, int vz) {
        vx = vx < 0 ? 0 : (vx >= track_n ? track_n - 1 : vx);
        vz = vz < 0 ? 0 : (vz >= track_n ? track_n - 1 : vz);
        return (double)h[(size_t)vz * track_n + vx];
    };
    double gx = (at(x + 1, z) - at(x - 1, z)) / (2 * track_cell);
    double gz = (at(x, z + 1) - at(x, z - 1)) / (2 * track_cell);
    double length = sqrt(gx * gx + 1 + gz * gz);
    double normal[3] = {-gx / length, 1 / length, -gz / length};
    double sun_length = sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    double d = (sun[0] * normal[0] + sun[1] * normal[1] + sun[2] * normal[2]) / sun_length;
    d = d < 0 ? 0 : (d > 1 ? 1 : d);
    for (int c = 0; c < 3; c++) {
        double v = 255.0 * ((d * sun_colour[c] + ambient[c]) * 0.5);
        out[c] = (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : (int)v));
    }
}

// Tile types in tileinfo order.
enum { tile_dirt = 0, tile_grass = 1, tile_rock = 2, tile_mud = 3 };

// The mud patches: stretches of the loop, by the loop parameter t (x = a cos t,
// z = b sin t about the centre), half way between the start (t = pi/2) and the ramp
// (t = 3 pi/2) on the west side, and short of the start line mark on the east side.
const double mud_patches[2] = {M_PI, 1.93 * M_PI};
const double mud_half_length = 0.07;  // in t

const char *const dirt_parameters =
    "friction 1.05 10\n"
    "friction 0.95 60\n"
    "roll_resist 0.4 1.2 20\n"
    "roll_resist 0.6 2 80\n"
    "roost texture=@roost.png count=14 dig=1 slip_threshold=3 size=0.3 grow=3 r=150 g=110 b=70 fade_a=-300\n"
    "roost count=4 dig=0.5 size=0.8 grow=5 drag=0.8 r=170 g=140 b=100 a=160 fade_a=-200\n"
    "erode_depth 1\n"
    "erode_radius 3\n"
    "erode_inner_radius 1.5\n"
    "erode_inner_depth 0.15\n"
    "erode_off_speed 8\n"
    "erode_on_speed 14\n"
    "erode_slip_lower 0\n"
    "erode_slip_upper 6\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.75 0.5 0.6\n"
    "erode_limit 1.5 0 0\n";

const char *const grass_parameters =
    "friction 0.85 10\n"
    "friction 0.7 60\n"
    "roll_resist 1 3 20\n"
    "roost texture=@roost.png count=6 dig=0.4 size=0.2 r=80 g=120 b=50 fade_a=-400\n"
    "erode_depth 0.35\n"
    "erode_radius 2.5\n"
    "erode_lower 80\n"
    "erode_upper 220\n"
    "erode_limit 0 1 1\n"
    "erode_limit 0.4 0 0\n";

const char *const rock_parameters =
    "friction 1.2 20\n"
    "roll_resist 0.2 0.6 30\n"
    "roost count=2 dig=0 size=0.15 r=120 g=120 b=115 fade_a=-500\n"
    "erode_depth 0\n"
    "erode_inner_depth 0\n";

const char *const mud_parameters =
    "friction 0.75 10\n"
    "friction 0.6 60\n"
    "roll_resist 1.5 4 20\n"
    "roost texture=@roost.png splash=1 count=3 size=0.35 grow=2 drag=0.6 vscale=0.6 randomize=4 r=90 g=70 b=45"
    " a=230 fade_a=-200\n"
    "roost count=6 dig=1 slip_threshold=3 size=0.25 grow=3 r=95 g=72 b=48 fade_a=-300\n"
    "erode_depth 1.4\n"
    "erode_radius 3\n"
    "erode_inner_radius 1.5\n"
    "erode_inner_depth 0.2\n"
    "erode_off_speed 6\n"
    "erode_on_speed 12\n"
    "erode_slip_lower 0\n"
    "erode_slip_upper 6\n"
    "erode_limit 0 1 1\n"
    "erode_limit 1 0.5 0.6\n"
    "erode_limit 2 0 0\n";

// The tileinfo: packed dirt on the loop, grass around it, rock on the tops, mud; then every
// dirt/grass transition (named base, "-", other, "-" and the corner digits, so the loader
// relates them to dirt and grass), each with the parameters of the material on most of
// its corners (dirt on a tie). The file has no comment lines: the reader has no comments
// and would warn of each one.
std::string tileinfo_text(void)
{
    std::string text;
    const char *const plain[4][2] = {{"@tiles/dirt.png", dirt_parameters},
                                     {"@tiles/grass.png", grass_parameters},
                                     {"@tiles/rock-repeat.png", rock_parameters},
                                     {"@tiles/mud-repeat.png", mud_parameters}};
    for (const auto &tile : plain)
        text += std::string("texture ") + tile[0] + "\n" + tile[1] + "addtile\n";
    for (int pattern = 1; pattern < 15; pattern++) {
        int grass_corners = (pattern & 1) + (pattern >> 1 & 1) + (pattern >> 2 & 1) + (pattern >> 3 & 1);
        text += "texture @" + transition_tile_name("tiles/dirt-grass-", pattern) + "\n" +
                (grass_corners > 2 ? grass_parameters : dirt_parameters) + "addtile\n";
    }
    return text;
}

// 1 when a point of the loop (parameter t) lies in a mud patch.
int in_mud(double t)
{
    for (double centre_t : mud_patches) {
        double d = remainder(t - centre_t, 2 * M_PI);
        if (fabs(d) <= mud_half_length)
            return 1;
    }
    return 0;
}

const char *const lighting_text =
    "sun_vector [ 0.45 0.8 0.35 ]\n"
    "sun_color [ 1 0.95 0.85 ]\n"
    "ambient [ 0.42 0.45 0.5 ]\n"
    "global_ambient [ 0.2 0.2 0.22 ]\n"
    "fog [ 0.72 0.78 0.86 ] 0.0003\n"
    "near_plane 0.5\n"
    "far_plane 6000\n"
    "dynamic_lighting 0\n"
    "flare_element [ 0 1 ] [ 1 0.95 0.8 ] 0.12 @colors/white.png\n"
    "flare_element [ 0 -0.4 ] [ 0.6 0.7 1 ] 0.03 @colors/white.png\n"
    "flare_element [ 0 -1.1 ] [ 1 0.6 0.4 ] 0.05 @colors/white.png\n"
    "flare_vector [ 0.45 0.8 0.35 ]\n";

}  // namespace

void generate_track(datagen_output *out)
{
    const std::string folder = "rabbithill/";
    std::vector<float> heights((size_t)track_n * track_n);
    float min = 1e30f, max = -1e30f;
    for (int z = 0; z < track_n; z++)
        for (int x = 0; x < track_n; x++) {
            float h = (float)loop_ground_height(x * track_cell, z * track_cell);
            heights[(size_t)z * track_n + x] = h;
            min = h < min ? h : min;
            max = h > max ? h : max;
        }

    // terrain.hf holds the header alone; the samples are terrain.png, v = (h - min) / range.
    char header[128];
    snprintf(header, sizeof header, "%d %f %f %f\n", track_level, track_cell, (double)min, (double)max);
    datagen_write_text(out, folder + "terrain.hf", header);
    byte_buffer rows((size_t)track_n * track_n * 2);
    for (size_t k = 0; k < heights.size(); k++) {
        double v = ((double)heights[k] - min) / ((double)max - min) * 65535.0 + 0.5;
        unsigned sample = v < 0 ? 0 : (v > 65535 ? 65535 : (unsigned)v);
        rows[2 * k] = (unsigned char)(sample >> 8);
        rows[2 * k + 1] = (unsigned char)(sample & 0xff);
        // The game reads the samples back, so the heights it sees are these.
        heights[k] = (float)(min + sample * ((double)max - min) * 1.5259021896696422e-5);
    }
    datagen_write_file(out, folder + "terrain.png", datagen_png_encode(rows.data(), track_n, track_n, 1, 16));

    std::string ppm = "P6\n" + std::to_string(track_n) + " " + std::to_string(track_n) + "\n255\n";
    byte_buffer shading(ppm.begin(), ppm.end());
    size_t start = shading.size();
    shading.resize(start + 3 * heights.size());
    for (int z = 0; z < track_n; z++)
        for (int x = 0; x < track_n; x++)
            shade(heights, x, z, &shading[start + 3 * ((size_t)z * track_n + x)]);
    datagen_write_file(out, folder + "shadingx2.ppm", shading);

    // The tile map: a tile-map cell (4 feet) is dirt when its centre lies on the loop
    // (mud in the patches), rock on the higher hill tops away from it, grass elsewhere.
    byte_buffer tiles((size_t)track_m * track_m);
    byte_buffer map_rows((size_t)track_m * track_m * 3);
    for (int tz = 0; tz < track_m; tz++)
        for (int tx = 0; tx < track_m; tx++) {
            double x = (tx + 0.5) * 2 * track_cell, z = (tz + 0.5) * 2 * track_cell;
            double px, pz, distance;
            loop_nearest(x, z, &px, &pz, &distance);
            unsigned char tile = tile_grass;
            if (distance <= loop_half_width)
                tile = in_mud(atan2((z - loop_centre) / loop_b, (x - loop_centre) / loop_a)) ? tile_mud : tile_dirt;
            else if (distance > loop_half_width + 40 && loop_hills(x, z) > 57.0)
                tile = tile_rock;
            tiles[(size_t)tz * track_m + tx] = tile;
            static const unsigned char colours[4][3] = {
                {150, 110, 70}, {80, 135, 60}, {130, 128, 120}, {95, 72, 48}};
            memcpy(&map_rows[3 * ((size_t)tz * track_m + tx)], colours[tile], 3);
        }
    datagen_write_file(out, folder + "tilemap", tiles);
    datagen_write_file(out, folder + "map.png", datagen_png_encode(map_rows.data(), track_m, track_m, 3));

    datagen_write_text(out, folder + "tileinfo", tileinfo_text());
    datagen_write_text(out, folder + "lighting", lighting_text);
    // A start line across the loop where it crosses +x of the centre, and a mark beside it.
    char decals[256];
    snprintf(decals, sizeof decals, "[%f %f] %f %f %f %s\n[%f %f] %f %f %f %s\n", loop_centre + loop_a, loop_centre,
             0.0, 2.0, 15.0, "@colors/white.png", loop_centre + loop_a + 25, loop_centre - 10, 0.5, 6.0, 1.0,
             "@colors/white.png");
    datagen_write_text(out, folder + "decals", decals);
    datagen_write_text(out, folder + "desc", "Rabbit Hill\n");

    // Two gradients inside the loop: a straight ramp across the middle, and a mound
    // whose profile rises and falls on curves. Heights follow the ground at their ends.
    double c = loop_centre;
    double h0 = loop_ground_height(c - 60, c), h1 = loop_ground_height(c + 60, c);
    double k0 = loop_ground_height(c, c - 50), k1 = loop_ground_height(c, c + 50);
    char edinfo[1024];
    snprintf(edinfo, sizeof edinfo,
             "add_gradient %f %f %f %f\nadd_point 0 %f %f\nadd_point 0 %f %f\nadd_point 0 %f %f\n"
             "add_gradient %f %f %f %f\nadd_point 1 %f %f\nadd_point 1 %f %f\nadd_point 0 %f %f\n",
             c - 60, c, c + 60, c, 0.0, h0, 60.0, (h0 + h1) * 0.5 + 2, 120.0, h1, c, c - 50, c, c + 50, 0.0, k0, 50.0,
             (k0 + k1) * 0.5 + 4, 100.0, k1);
    datagen_write_text(out, folder + "edinfo", edinfo);
}
