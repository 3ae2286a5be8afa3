// Collision shapes (".shp"): the bike parts, the rider and the statues as sets of
// spheres, in feet, each in its own body's frame (x to the right, y up, forward along
// -z). The bike is a 250 cc motocross bike of the default catalogue's layout: front axle
// 1.11 ft and rear axle 6.0 ft behind the frame's front, wheels of 0.83 and 0.75 ft rim
// radius with a 0.33 ft tyre. The digest of the seven bike and rider files, fed in the
// order the start-up check reads them, goes to the program.
#include "tools/datagen/datagen.h"

#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>

struct gen_sphere {
    float x, y, z, radius;
};

// How the parts feel in a collision: friction, spring and damper.
struct gen_surface {
    float friction, spring, damper;
};

static const gen_surface bike_metal = {0.5f, 8000.0f, 300.0f};
static const gen_surface tyre_rubber = {1.0f, 25000.0f, 2500.0f};
static const gen_surface rider_body = {0.7f, 3000.0f, 150.0f};
static const gen_surface statue_wood = {0.6f, 25000.0f, 2500.0f};

static std::string shape_text(const std::vector<gen_sphere> &spheres, const gen_surface &surface)
{
    std::string text = std::to_string(spheres.size()) + "\n";
    for (const gen_sphere &s : spheres) {
        char line[160];
        snprintf(line, sizeof line, "%.4f %.4f %.4f  %.4f %.3f %.1f %.1f\n", s.x, s.y, s.z, s.radius, surface.friction,
                 surface.spring, surface.damper);
        text += line;
    }
    return text;
}

// Spheres around a wheel's rim (axle along x), where the tyre is.
static std::vector<gen_sphere> wheel_ring(float rim, float tyre)
{
    std::vector<gen_sphere> spheres;
    for (int k = 0; k < 12; k++) {
        double a = k * (2.0 * M_PI / 12.0);
        spheres.push_back({0.0f, (float)(rim * sin(a)), (float)(rim * cos(a)), tyre});
    }
    return spheres;
}

// Frame centre (0, 1.98, 3.6): head tube and tank ahead and above, engine below, seat and
// rear fender behind.
static const std::vector<gen_sphere> frame_spheres = {
    {0.0f, 0.55f, -1.05f, 0.35f}, {0.0f, 0.45f, -0.45f, 0.45f}, {0.0f, -0.35f, -0.35f, 0.5f},
    {0.0f, -0.45f, 0.3f, 0.45f},  {0.0f, 0.5f, 0.35f, 0.4f},    {0.0f, 0.55f, 1.05f, 0.35f},
    {0.0f, 0.5f, 1.7f, 0.3f},     {0.0f, -0.85f, -0.1f, 0.3f},
};

// Steering centre (0, 2.9, 2.16): the triple clamps, the bar and its two ends.
static const std::vector<gen_sphere> fork_upper_spheres = {
    {0.0f, -0.2f, -0.1f, 0.35f}, {0.0f, 0.45f, 0.15f, 0.25f}, {-0.75f, 0.5f, 0.2f, 0.2f},
    {0.75f, 0.5f, 0.2f, 0.2f},   {-1.1f, 0.55f, 0.25f, 0.15f}, {1.1f, 0.55f, 0.25f, 0.15f},
};

// Lower fork centre (0, 1.77, 1.59): two legs 0.83 ft apart, raked back towards the top.
static const std::vector<gen_sphere> fork_lower_spheres = {
    {-0.42f, 0.45f, 0.18f, 0.16f}, {0.42f, 0.45f, 0.18f, 0.16f},   {-0.42f, 0.0f, 0.0f, 0.16f},
    {0.42f, 0.0f, 0.0f, 0.16f},    {-0.42f, -0.45f, -0.18f, 0.14f}, {0.42f, -0.45f, -0.18f, 0.14f},
};

// Swingarm centre (0, 1.34, 4.99): from the pivot 0.9 ft ahead to the rear axle 1 ft behind.
static const std::vector<gen_sphere> swingarm_spheres = {
    {0.0f, 0.2f, -0.8f, 0.25f},   {-0.35f, 0.1f, -0.3f, 0.18f}, {0.35f, 0.1f, -0.3f, 0.18f},
    {-0.35f, -0.1f, 0.3f, 0.16f}, {0.35f, -0.1f, 0.3f, 0.16f},  {-0.35f, -0.28f, 0.95f, 0.14f},
    {0.35f, -0.28f, 0.95f, 0.14f},
};

// Rider centre (0, 4.5, 4.12), crouched forward: helmet, shoulders, chest, hips, knees.
static const std::vector<gen_sphere> rider_spheres = {
    {0.0f, 0.81f, -0.94f, 0.45f}, {-0.5f, 0.55f, -0.6f, 0.3f}, {0.5f, 0.55f, -0.6f, 0.3f},
    {0.0f, 0.15f, -0.3f, 0.55f},  {0.0f, -0.5f, 0.6f, 0.5f},   {-0.55f, -0.95f, -0.25f, 0.3f},
    {0.55f, -0.95f, -0.25f, 0.3f},
};

// One rider's gate as it lies once dropped: a plate 3 ft wide flat on the ground,
// reaching 3.2 ft from its hinge toward the riders (+z), in rows of spheres.
static std::vector<gen_sphere> start_gate_spheres(void)
{
    std::vector<gen_sphere> spheres;
    for (int row = 0; row < 8; row++)
        for (int i = 0; i < 7; i++)
            spheres.push_back({-1.5f + 0.5f * i, 0.2f, 0.2f + 0.4f * row, 0.2f});
    return spheres;
}

// A fence section 10 ft long and 3 ft high, two rows of posts and rails.
static std::vector<gen_sphere> fence_spheres(void)
{
    std::vector<gen_sphere> spheres;
    for (int row = 0; row < 2; row++)
        for (int i = 0; i <= 10; i++)
            spheres.push_back({-5.0f + i, 0.8f + 1.4f * row, 0.0f, 0.5f});
    return spheres;
}

// A ramp 8 ft long and 4 ft wide rising to 3 ft towards -z, its face lined with spheres.
static std::vector<gen_sphere> ramp_spheres(void)
{
    std::vector<gen_sphere> spheres;
    const float r = 0.75f;
    for (int along = 0; along < 6; along++)
        for (int across = 0; across < 3; across++) {
            float z = 4.0f - along * 1.6f;
            float top = 3.0f * (4.0f - z) / 8.0f;
            spheres.push_back({-1.3f + 1.3f * across, top - r, z, r});
        }
    return spheres;
}

void generate_shapes(datagen_output *out)
{
    struct named_shape {
        const char *file;
        std::string text;
    };
    // The start-up check's order.
    const named_shape bike[] = {
        {"generic_frame.shp", shape_text(frame_spheres, bike_metal)},
        {"generic_fork_upper.shp", shape_text(fork_upper_spheres, bike_metal)},
        {"generic_fork_lower.shp", shape_text(fork_lower_spheres, bike_metal)},
        {"generic_swingarm.shp", shape_text(swingarm_spheres, bike_metal)},
        {"front_wheel.shp", shape_text(wheel_ring(0.8333333f, 0.3333333f), tyre_rubber)},
        {"rear_wheel.shp", shape_text(wheel_ring(0.75f, 0.3333333f), tyre_rubber)},
        {"generic_rider.shp", shape_text(rider_spheres, rider_body)},
    };
    byte_buffer all;
    for (const named_shape &shape : bike) {
        datagen_write_text(out, shape.file, shape.text);
        all.insert(all.end(), shape.text.begin(), shape.text.end());
    }
    out->digests.push_back({"expected_shapes_digest", datagen_digest_hex(all, all.size())});

    // Statues. The start gate is also written under the name a timing-gates line uses
    // when it names no shape of its own.
    std::string gate = shape_text(start_gate_spheres(), statue_wood);
    datagen_write_text(out, "statues/startgate.shp", gate);
    datagen_write_text(out, "startgate.shp", gate);
    datagen_write_text(out, "statues/fence.shp", shape_text(fence_spheres(), statue_wood));
    datagen_write_text(out, "statues/ramp.shp", shape_text(ramp_spheres(), statue_wood));
}
