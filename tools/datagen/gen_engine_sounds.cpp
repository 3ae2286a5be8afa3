// Engine sounds: three sound tables of recorded-style firings, the class default
// ".braap" files and one ".braap" beside each bike graphics stem.
//
// Each table is 3 rows of engine speed by 2 columns of load (0 and 1). A cell's raw file
// holds 4 firings, each exactly one firing period long at its row's engine speed, so a
// cell plays at its own pitch there. A firing is a decaying tone with a little noise
// from a fixed seed, louder and brighter at full load, its peak held within +-0.9. The
// stems tr125, gx125, sq125 and vz125 get no file of their own: the class-50 bikes
// share those graphics and would sound like 125s.
#include "tools/datagen/datagen.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

struct gen_table {
    const char *name;  // "@engines/<name>.table"
    float firings_per_rev;
    int rows_rpm[3];
    bool remap;  // the cells carry the remap list 0 2 1 3
};

const gen_table tables[] = {
    {"four_stroke", 0.5f, {3000, 7000, 11000}, false},
    {"two_stroke", 1.0f, {4000, 8000, 12000}, true},
    {"fifty", 1.0f, {5000, 9000, 13000}, false},
};

struct gen_class {
    const char *name;
    const gen_table *table;
    const char *pipe;         // the built-in pipe line of the class
    const char *low_torque;
    const char *high_torque;  // 0.9 of the class's peak open-throttle torque
};

const gen_class classes[] = {
    {"450f", &tables[0], "pipe 5.0 0.918 -0.85 0 15", "-6", "30.58"},
    {"250f", &tables[0], "pipe 5.0 0.918 -0.85 0 15", "-6", "17.42"},
    {"250", &tables[1], "pipe 1.75 0.3 -0.75 0 15", "-6", "26.91"},
    {"125", &tables[1], "pipe 1.75 0.3 -0.75 0 15", "-6", "14.27"},
    {"50", &tables[2], "pipe 1.75 0.3 -0.75 0 15", "-3", "3.88"},
};

struct gen_stem {
    const char *stem;
    const char *bike_class;
};

// Every graphics stem of the catalogue with the class of the bikes that wear it.
const gen_stem stems[] = {
    {"450nxfv2016", "450f"}, {"trf450v2017", "450f"}, {"hc450v2016", "450f"},  {"gx450fv2016", "450f"},
    {"sqz450", "450f"},      {"vz450fv2014", "450f"}, {"trf450v2013", "450f"}, {"gx450f", "450f"},
    {"vz450f", "450f"},      {"450nxfv2013", "450f"}, {"trf450", "450f"},      {"450nxf", "450f"},
    {"350nxf", "450f"},      {"350nxfv2016", "250f"}, {"350nxfv2013", "250f"}, {"trf250v2018", "250f"},
    {"hc250v2016", "250f"},  {"gx250fv2017", "250f"}, {"sqz250v2010", "250f"}, {"vz250fv2014", "250f"},
    {"250nxfv2016", "250f"}, {"trf250v2014", "250f"}, {"gx250fv2013", "250f"}, {"vz250fv2010", "250f"},
    {"250nxfv2013", "250f"}, {"trf250v2010", "250f"}, {"trf250", "250f"},      {"gx250f", "250f"},
    {"sqz250", "250f"},      {"vz250f", "250f"},      {"250nxf", "250f"},      {"vz250f_se", "250f"},
    {"250nx", "250"},        {"tr250", "250"},        {"gx250", "250"},        {"sq250", "250"},
    {"vz250", "250"},        {"125nx", "125"},
};

// A small deterministic generator: the same seed gives the same noise everywhere.
struct noise_source {
    uint32_t state;
    double next()  // -1..1
    {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / 8388608.0 - 1.0;
    }
};

uint32_t name_seed(const std::string &text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

int firing_samples(const gen_table &table, int rpm)
{
    return (int)lround(44100.0 * 60.0 / (rpm * table.firings_per_rev));
}

// Four firings of one cell as 16-bit little-endian samples.
byte_buffer cell_samples(const gen_table &table, int row, int column)
{
    int period = firing_samples(table, table.rows_rpm[row]);
    bool full = column == 1;
    noise_source noise = {name_seed(table.name) + (uint32_t)(row * 2 + column) * 7919u};
    std::vector<double> wave((size_t)period * 4);
    double peak = 0;
    for (int firing = 0; firing < 4; firing++) {
        double strength = 1.0 - 0.06 * ((firing * 3) % 4);
        for (int m = 0; m < period; m++) {
            double x = (double)m / period;
            double tone = sin(2 * M_PI * 3 * x) * exp(-5 * x);
            if (full)
                tone += 0.5 * sin(2 * M_PI * 8 * x) * exp(-8 * x);
            double hiss = (full ? 0.12 : 0.05) * noise.next() * exp(-3 * x);
            double value = strength * (tone + hiss);
            wave[(size_t)firing * period + m] = value;
            peak = fmax(peak, fabs(value));
        }
    }
    double target = full ? 0.85 : 0.4;
    byte_buffer bytes;
    for (double value : wave) {
        long sample = lround(value / peak * target * 32768.0);
        uint16_t word = (uint16_t)(int16_t)sample;
        bytes.push_back((unsigned char)(word & 0xFF));
        bytes.push_back((unsigned char)(word >> 8));
    }
    return bytes;
}

std::string cell_name(const gen_table &table, int row, int column)
{
    return std::string("engines/") + table.name + "_" + std::to_string(row) + "_" + std::to_string(column) + ".raw";
}

void write_table(datagen_output *out, const gen_table &table)
{
    std::string text = "SOUNDTABLE 3 2\n";
    for (int rpm : table.rows_rpm)
        text += std::to_string(rpm) + " ";
    text += "\n0 1\n";
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 2; column++) {
            text += table.remap ? "0 2 1 3 -1 " : "-1 ";
            text += "4 @" + cell_name(table, row, column) + "\n";
            datagen_write_file(out, cell_name(table, row, column), cell_samples(table, row, column));
        }
    datagen_write_text(out, std::string("engines/") + table.name + ".table", text);
}

const gen_class &class_named(const char *name)
{
    for (const gen_class &entry : classes)
        if (std::string(entry.name) == name)
            return entry;
    return classes[0];
}

std::string class_lines(const gen_class &entry)
{
    return std::string("soundtable @engines/") + entry.table->name + ".table\n" + "lowtorque " + entry.low_torque +
           "\nhightorque " + entry.high_torque + "\n";
}

// A maker's pipe: a little longer or shorter than the class's, by the stem's prefix.
std::string stem_pipe(const std::string &stem, const gen_class &entry)
{
    static const struct {
        const char *prefix;
        double length_change, gain_change;
    } makers[] = {{"trf", 0.15, 0.02}, {"tr", 0.15, 0.02},  {"gx", -0.1, -0.03}, {"sq", 0.05, 0.04},
                  {"vz", -0.15, 0.0},  {"hc", 0.1, -0.02}};
    double length_change = 0.05, gain_change = 0.01;  // the "nx" models
    for (const auto &maker : makers)
        if (stem.compare(0, std::string(maker.prefix).size(), maker.prefix) == 0) {
            length_change = maker.length_change, gain_change = maker.gain_change;
            break;
        }
    bool four_stroke = entry.table == &tables[0];
    double length = four_stroke ? 5.0 + length_change : 1.75 + 0.35 * length_change;
    double spread = four_stroke ? 0.918 : 0.3;
    double gain = (four_stroke ? -0.85 : -0.75) + gain_change;
    char line[96];
    snprintf(line, sizeof line, "pipe %.3f %.3f %.3f 0 15\n", length, spread, gain);
    return line;
}

std::string stem_variations(const std::string &stem)
{
    noise_source noise = {name_seed(stem)};
    char text[160];
    int used = snprintf(text, sizeof text, "bias");
    for (int i = 0; i < 4; i++)
        used += snprintf(text + used, sizeof text - used, " %.1f", 60.0 * noise.next());
    used += snprintf(text + used, sizeof text - used, "\nscale");
    for (int i = 0; i < 3; i++)
        used += snprintf(text + used, sizeof text - used, " %.4f", 1.0 + 0.015 * noise.next());
    snprintf(text + used, sizeof text - used, "\n");
    return text;
}

}  // namespace

void generate_engine_sounds(datagen_output *out)
{
    for (const gen_table &table : tables)
        write_table(out, table);
    for (const gen_class &entry : classes)
        datagen_write_text(out, std::string("default") + entry.name + ".braap",
                           std::string("# The ") + entry.name + " class's engine\n" + class_lines(entry) + entry.pipe +
                               "\n");
    for (const gen_stem &stem : stems) {
        const gen_class &entry = class_named(stem.bike_class);
        datagen_write_text(out, std::string(stem.stem) + ".braap",
                           "# " + std::string(stem.stem) + "\n" + class_lines(entry) + stem_pipe(stem.stem, entry) +
                               stem_variations(stem.stem));
    }
}
