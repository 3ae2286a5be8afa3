// The game-data generator: every file of the default data folder is made here, from
// code and fixed seeds, so two runs give the same bytes.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

typedef std::vector<unsigned char> byte_buffer;

// One member of a .saf archive: its name (a game-data name without "@") and its bytes.
struct saf_member {
    std::string name;
    byte_buffer data;
};

// Where the generator writes, and what it reports to the build.
struct datagen_output {
    std::string data_dir;  // ends in "/"
    std::vector<std::pair<std::string, std::string>> digests;  // symbol, 40 hex digits
};

// Writes bytes to a file under the data folder, making its folders. Exits on failure:
// a build without its data is no build.
void datagen_write_file(datagen_output *out, const std::string &relative_path, const byte_buffer &data);
void datagen_write_text(datagen_output *out, const std::string &relative_path, const std::string &text);
byte_buffer datagen_text_bytes(const std::string &text);

// The .saf layout: "<size> <name>\n" per member, "-\n", then the members' bytes in order.
byte_buffer saf_pack(const std::vector<saf_member> &members);

// A gzip file (RFC 1952) of the bytes, deflated at the best level, with the stored name
// in its header when one is given (FNAME). Name ".gz" members after what they hold.
byte_buffer gzip_pack(const byte_buffer &data, const std::string &stored_name);

// The scrambled form of the bytes with the default key material; the salt is derived
// from the bytes so the output is the same on every run. Name the file "<name>.scram".
byte_buffer scram_pack(const byte_buffer &data);

// RIPEMD-160 of at most the first max_bytes bytes, as 40 lower-case hexadecimal digits.
std::string datagen_digest_hex(const byte_buffer &data, size_t max_bytes);

// A PNG file of an image with 1 (grey), 3 (RGB) or 4 (RGBA) channels, rows top first.
// Rows are packed; 16-bit samples are big-endian, as PNG stores them. A comment becomes a
// "Comment" text chunk.
byte_buffer datagen_png_encode(const unsigned char *pixels, int width, int height, int channels, int bit_depth = 8,
                               const char *comment = NULL);

// The model stems of the bike catalogue and each stem's plastics colour (0..1).
enum { bike_stem_count = 41 };
extern const char *const bike_stems[bike_stem_count];
void stem_colour(const std::string &stem, double colour[3]);

// The name of a ground transition tile: prefix, the four corner digits of pattern (bit 3
// first), ".png".
std::string transition_tile_name(const char *prefix, int pattern);

// Each family of data has one generator.
void generate_main_archive(datagen_output *out);
void generate_textures(datagen_output *out);
void generate_fonts(datagen_output *out);
void generate_models(datagen_output *out);
void generate_track(datagen_output *out);
void generate_track_objects(datagen_output *out);
void generate_small_track(datagen_output *out);
void generate_points_series(datagen_output *out);
void generate_shapes(datagen_output *out);
void generate_bike_textures(datagen_output *out);
void generate_racing_lines(datagen_output *out);
void generate_part_maps(datagen_output *out);
void generate_engine_sounds(datagen_output *out);
void generate_demos(datagen_output *out);
