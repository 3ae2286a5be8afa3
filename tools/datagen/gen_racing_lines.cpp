// The robots' racing lines of "rabbithill", one file per skill, made by riding paths
// round the loop analytically and recording them the way a rider's pass is recorded in
// the game: one sample every 32 ticks (1/128 s), a checkpoint crossed at the first tick
// the front wheel (2.5 ft ahead of the frame) is within its radius and past its centre
// line, and a line's times taken from the crossing ticks of the line-splitting gates.
// Interval s holds the samples taken after gate s - 1 up to gate s; its ticks to middle
// run from gate s - 1 to gate s and its segment ticks on to gate s + 1, from race tick 0
// for s = 0. Rides start from rest at the gate drop (tick 1792).
//
// Every ride keeps to one of four lanes, 5 and 10 ft either side of the centre line
// (the centre carries the ramp). Its speed is the skill's top speed, held below what
// the bend allows (0.45 g sideways) and eased in and out at +10 / -12 ft/s^2 along the
// path; its lean balances the bend (every bend turns right, a right lean is negative).
// Segment 0 gets the start rides from the first 40 grid places (8 gates, rows 0-4; a row
// stands 10 ft behind the one before), each leaving its gate and blending over 150 ft
// into the nearest lane; segments 1-11 get one line per lane from a ride of two laps
// out of that lane's first gate. Nothing in them is tested yet.
#include "tools/datagen/datagen.h"
#include "tools/datagen/loop_geometry.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const double tick = 1.0 / 128;
const int drop_tick = 1792;
const double front_wheel_ahead = 2.5;
const double blend_length = 150.0;
const double path_step = 0.5;          // ft between path points, about
const double lane_offsets[4] = {-10, -5, 5, 10};
const double top_speeds[3] = {35, 40, 45};
const char *const file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
const int lap_entries[7] = {0, 1, 2, 100006, 3, 4, 5};  // both laps

struct path_point {
    double x, z;
    double s;          // ft from the start
    double curvature;  // 1/ft, positive in a right-hand bend
    double speed;
    double time;       // s after the drop
};

struct sample {
    float x, y, z, speed, lean;
};

struct ride {
    std::vector<std::vector<sample>> intervals;  // samples per line interval
    std::vector<int> split_ticks;                // crossing tick of each line-splitting gate
};

double smooth(double u)
{
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    return u * u * (3 - 2 * u);
}

int nearest_lane(double offset)
{
    int best = 0;
    for (int i = 1; i < 4; i++)
        if (fabs(lane_offsets[i] - offset) < fabs(lane_offsets[best] - offset))
            best = i;
    return best;
}

// The path from grid place (gate, row) out of the gate and along the loop to t_end:
// straight to the gate, then along the loop while the sideways offset and the small
// step from the gate to the loop's own point blend away over 150 ft.
std::vector<path_point> build_path(int gate, int row, double lane, double t_end)
{
    double gx, gz, dx, dz;
    loop_start_gate(gate, &gx, &gz);
    loop_direction(loop_start_t, &dx, &dz);
    double back = 10 * (row + 0.0625);
    std::vector<path_point> path;
    for (double u = 0; u < back; u += path_step)
        path.push_back({gx - dx * (back - u), gz - dz * (back - u), 0, 0, 0, 0});
    double gate_offset = loop_start_gate_offset(gate);
    double t0 = loop_start_t - 6.0 / loop_a;
    double cx, cz;
    loop_side_point(t0, gate_offset, &cx, &cz);
    double step_x = gx - cx, step_z = gz - cz;
    double along = 0, last_x = gx, last_z = gz;
    for (double t = t0; t <= t_end; t += path_step / loop_a) {
        double b = smooth(along / blend_length);
        double x, z;
        loop_side_point(t, gate_offset + (lane - gate_offset) * b, &x, &z);
        x += step_x * (1 - b);
        z += step_z * (1 - b);
        along += hypot(x - last_x, z - last_z);
        last_x = x;
        last_z = z;
        path.push_back({x, z, 0, 0, 0, 0});
    }
    for (size_t i = 1; i < path.size(); i++)
        path[i].s = path[i - 1].s + hypot(path[i].x - path[i - 1].x, path[i].z - path[i - 1].z);
    // Curvature from the circle through points about 5 ft either side.
    const size_t k = 10;
    for (size_t i = k; i + k < path.size(); i++) {
        const path_point &a = path[i - k], &b = path[i], &c = path[i + k];
        double cross = (b.x - a.x) * (c.z - b.z) - (b.z - a.z) * (c.x - b.x);
        double ab = hypot(b.x - a.x, b.z - a.z), bc = hypot(c.x - b.x, c.z - b.z), ac = hypot(c.x - a.x, c.z - a.z);
        path[i].curvature = ab * bc * ac > 1e-9 ? 2 * cross / (ab * bc * ac) : 0;
    }
    return path;
}

void plan_speeds(std::vector<path_point> *path, double top_speed)
{
    std::vector<path_point> &p = *path;
    for (path_point &q : p) {
        double limit = top_speed;
        if (fabs(q.curvature) > 1e-9)
            limit = fmin(limit, sqrt(0.45 * 32 / fabs(q.curvature)));
        q.speed = limit;
    }
    p[0].speed = 0;
    for (size_t i = 1; i < p.size(); i++)
        p[i].speed = fmin(p[i].speed, sqrt(p[i - 1].speed * p[i - 1].speed + 2 * 10 * (p[i].s - p[i - 1].s)));
    for (size_t i = p.size() - 1; i-- > 0;)
        p[i].speed = fmin(p[i].speed, sqrt(p[i + 1].speed * p[i + 1].speed + 2 * 12 * (p[i + 1].s - p[i].s)));
    p[0].time = 0;
    for (size_t i = 1; i < p.size(); i++)
        p[i].time = p[i - 1].time + 2 * (p[i].s - p[i - 1].s) / (p[i].speed + p[i - 1].speed);
}

struct checkpoint_line {
    double x, z, dx, dz;
};

checkpoint_line checkpoint_of(int entry)
{
    checkpoint_line c;
    double t = loop_checkpoint_t(entry % 100000);
    loop_point(t, 1.0, &c.x, &c.z);
    loop_direction(t, &c.dx, &c.dz);
    return c;
}

bool crosses(const checkpoint_line &c, double x, double z)
{
    double ox = x - c.x, oz = z - c.z;
    return ox * ox + oz * oz <= loop_checkpoint_radius * loop_checkpoint_radius && ox * c.dx + oz * c.dz >= 0;
}

// Rides the path tick by tick until the given number of line-splitting gates is crossed.
ride ride_path(const std::vector<path_point> &path, int splits_wanted)
{
    ride r;
    r.intervals.resize(splits_wanted + 1);
    int position = 0;
    size_t i = 0;
    for (int t = drop_tick; (int)r.split_ticks.size() < splits_wanted; t++) {
        double elapsed = (t - drop_tick) * tick;
        while (i + 2 < path.size() && path[i + 1].time <= elapsed)
            i++;
        if (i + 2 >= path.size()) {
            fprintf(stderr, "vk_datagen: a racing-line ride ran off its path\n");
            exit(1);
        }
        const path_point &a = path[i], &b = path[i + 1];
        double u = (elapsed - a.time) / (b.time - a.time);
        u = u < 0 ? 0 : u > 1 ? 1 : u;
        double x = a.x + (b.x - a.x) * u, z = a.z + (b.z - a.z) * u;
        double speed = a.speed + (b.speed - a.speed) * u;
        double curvature = a.curvature + (b.curvature - a.curvature) * u;
        if ((t & 31) == 0) {
            sample q = {(float)x, (float)(loop_ground_height(x, z) + 2.0), (float)z, (float)speed,
                        (float)-atan(speed * speed * curvature / 32)};
            r.intervals[r.split_ticks.size()].push_back(q);
        }
        double length = hypot(b.x - a.x, b.z - a.z);
        double fx = x + (b.x - a.x) / length * front_wheel_ahead, fz = z + (b.z - a.z) / length * front_wheel_ahead;
        int entry = lap_entries[position % 7];
        if (crosses(checkpoint_of(entry), fx, fz)) {
            if (entry < 100000)
                r.split_ticks.push_back(t);
            position++;
        }
    }
    return r;
}

// One slot of the file: interval s of a ride, timed as the recorder times it.
std::string line_text(const ride &r, int s)
{
    const std::vector<sample> &samples = r.intervals[s];
    int from = s == 0 ? 0 : r.split_ticks[s - 1];
    char text[200];
    snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d\n", (int)samples.size(), r.split_ticks[s] - from,
             r.split_ticks[s + 1] - from, 0, 1000000, 1000000, 0, 0, 0);
    std::string out = text;
    for (const sample &q : samples) {
        snprintf(text, sizeof text, "[%f %f %f] %f %f\n", q.x, q.y, q.z, q.speed, q.lean);
        out += text;
    }
    return out;
}

std::string lines_file(double top_speed)
{
    const int segments = 12;
    std::vector<std::string> slots[segments];
    double one_lap = 2 * M_PI;
    for (int place = 0; place < 40; place++) {
        int gate = place % loop_start_gates, row = place / loop_start_gates;
        double lane = lane_offsets[nearest_lane(loop_start_gate_offset(gate))];
        std::vector<path_point> path = build_path(gate, row, lane, loop_checkpoint_t(1) + 0.3);
        plan_speeds(&path, top_speed);
        slots[0].push_back(line_text(ride_path(path, 2), 0));
    }
    for (int lane = 0; lane < 4; lane++) {
        std::vector<path_point> path =
            build_path(2 * lane, 0, lane_offsets[lane], loop_checkpoint_t(0) + 2 * one_lap + 0.3);
        plan_speeds(&path, top_speed);
        ride r = ride_path(path, segments + 1);
        for (int s = 1; s < segments; s++)
            slots[s].push_back(line_text(r, s));
    }
    std::string text = "ct03 12\n";
    for (int s = 0; s < segments; s++) {
        text += std::to_string(slots[s].size()) + "\n";
        for (const std::string &slot : slots[s])
            text += slot;
    }
    return text;
}

}  // namespace

void generate_racing_lines(datagen_output *out)
{
    for (int skill = 0; skill < 3; skill++)
        datagen_write_text(out, std::string("rabbithill/") + file_names[skill], lines_file(top_speeds[skill]));
}
