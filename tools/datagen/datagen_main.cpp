// vk_datagen <data folder> <digests source>
// Writes the default game data, then a C++ source with the digests the program checks
// at start-up, rewritten only when its text changes so nothing relinks for nothing.
#include "tools/datagen/datagen.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>

// Runs every generator into one data folder, then turns the digests gathered in the shared output
// record into C++ source. The generators must all come before that text is built, because it lists
// whatever digests the record holds by then. A file that can't be read comes back as empty text,
// which never equals the new source, so a first run writes it.
static std::string read_whole_file(const char *path)
{
    std::string text;
    FILE *file = fopen(path, "rb");
    if (!file)
        return text;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    fclose(file);
    return text;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vk_datagen <data folder> <digests source>\n");
        return 2;
    }
    datagen_output out;
    out.data_dir = argv[1];
    // Paths are made by plain joining, so "data" has to become "data/" or "tt/x" would land in
    // "datatt/x".
    if (out.data_dir.empty() || out.data_dir.back() != '/')
        out.data_dir += "/";

    generate_main_archive(&out);
    generate_textures(&out);
    generate_fonts(&out);
    generate_models(&out);
    generate_bike_textures(&out);
    generate_track(&out);
    generate_track_objects(&out);
    generate_small_track(&out);
    generate_points_series(&out);
    generate_shapes(&out);
    generate_racing_lines(&out);
    generate_part_maps(&out);
    generate_engine_sounds(&out);
    generate_demos(&out);

    std::string source = "// Written by vk_datagen: digests of the generated game data.\n";
    // The "extern" matters: a const array at namespace scope is otherwise local to its own source
    // file in C++.
    for (const auto &digest : out.digests)
        source += "extern const char " + digest.first + "[] = \"" + digest.second + "\";\n";
    if (read_whole_file(argv[2]) != source) {
        FILE *file = fopen(argv[2], "wb");
        if (!file || fwrite(source.data(), 1, source.size(), file) != source.size() || fclose(file) != 0) {
            fprintf(stderr, "vk_datagen: can't write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
