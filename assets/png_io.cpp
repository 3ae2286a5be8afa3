// PNG files. libpng does the coding; its reads and writes go through callbacks on a
// vfile. Every reader turns the file into one fixed layout with libpng's transforms:
// textures become 8-bit RGB or RGBA (palettes, low-bit grey and tRNS transparency
// expanded, 16-bit samples stripped to their high byte, grey widened to RGB); height
// maps become 16-bit grey in host (little-endian) order, 8-bit grey widened as v x 257.
// After the transforms are set the reader checks that libpng's rows are exactly the
// rows it allocated, so no image type can write past them.
//
// libpng reports an error by jumping back to a recovery point. Each image's recovery
// point is set before the first libpng call that can fail, in a function that holds
// nothing with a destructor; everything allocated for that image hangs off one job
// record on the heap, so the jump back frees it all and closes the stream. The error
// text itself is printed in our words, naming the file. Width and height are limited
// through libpng's user limits before the header is read.
//
// Writers write "<name>.part" and rename it over the name only once all of it is
// written, so a failed write keeps the old file and leaves no temporary behind.
//
// A texture's info text is the text of its tEXt/zTXt chunks (image info, then end
// info) followed by the bytes of "<name>.info" when that file exists. "[mip_max_alpha]"
// makes coarser levels keep the largest alpha of their block; "[mip_custom]" means the
// image holds its own coarser levels below and to the right of the base level.
#include "assets/png_io.h"
#include "assets/mip_chain.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/search_roots.h"
#include "core/vfile.h"
#include "platform/tova_log.h"

#include <png.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Everything one image holds while libpng works on it.
struct png_job {
    const char *name;
    vfile *file;
    png_structp png;
    png_infop info;
    png_infop end_info;
    int writing;
    uint8_t *pixels;
    png_bytep *rows;
    char *info_text;
    size_t info_length;
    char *part_name;  // the file written before it is renamed into place; removed on failure
};

// A failed write leaves nothing behind. A game-data name was written under root 0, as
// vfile_rename takes it, and it passed the open's check of game-data names.
static void discard_part_file(char *part_name)
{
    if (part_name[0] != '@') {
        remove(part_name);
    } else {
        char *path = join_path(get_search_root(0), part_name + 1);
        if (path)
            remove(path);
        tracked_free(path);
    }
    tracked_free(part_name);
}

static void png_error_handler(png_structp png, png_const_charp message)
{
    png_job *job = (png_job *)png_get_error_ptr(png);
    console_printf("Can't %s PNG '%.900s': %s", job->writing ? "write" : "read", job->name, message);
    png_longjmp(png, 1);
}

static void png_warning_handler(png_structp png, png_const_charp message)
{
    png_job *job = (png_job *)png_get_error_ptr(png);
    tova_log("PNG warning in '%.900s': %s\n", job->name, message);
}

static void png_read_callback(png_structp png, png_bytep data, size_t length)
{
    vfile *file = (vfile *)png_get_io_ptr(png);
    size_t got = vfile_read(file, data, length);
    if (vfile_error(file))
        png_error(png, "the file is damaged");
    if (got != length)
        png_error(png, "the file ends early");
}

static void png_write_callback(png_structp png, png_bytep data, size_t length)
{
    vfile *file = (vfile *)png_get_io_ptr(png);
    if (vfile_write(file, data, length) != length)
        png_error(png, "the file can't be written");
}

static void png_flush_callback(png_structp png)
{
    vfile_flush((vfile *)png_get_io_ptr(png));
}

// Frees everything the job holds (the pixels too, unless handed out) and the job.
static void png_job_end(png_job *job)
{
    if (job->png) {
        if (job->writing)
            png_destroy_write_struct(&job->png, &job->info);
        else
            png_destroy_read_struct(&job->png, job->info ? &job->info : NULL, job->end_info ? &job->end_info : NULL);
    }
    if (job->file)
        vfile_close(job->file);
    if (job->part_name)
        discard_part_file(job->part_name);
    tracked_free(job->pixels);
    tracked_free(job->rows);
    tracked_free(job->info_text);
    tracked_free(job);
}

// Opens the file, checks the signature and makes the read structures. Null when any
// of that fails (the file is closed again).
static png_job *png_job_begin_read(const char *name)
{
    vfile *file = vfile_open(name, "rb");
    if (!file)
        return NULL;
    png_byte signature[8];
    if (vfile_read(file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        vfile_close(file);
        return NULL;
    }
    png_job *job = (png_job *)tracked_calloc(1, sizeof(png_job));
    if (!job) {
        vfile_close(file);
        return NULL;
    }
    job->name = name;
    job->file = file;
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, png_error_handler, png_warning_handler);
    if (job->png)
        job->info = png_create_info_struct(job->png);
    if (job->info)
        job->end_info = png_create_info_struct(job->png);
    if (!job->end_info) {
        console_printf("Can't read PNG '%.900s': libpng could not start", name);
        png_job_end(job);
        return NULL;
    }
    return job;
}

// The common steps after the recovery point: the stream, the limits and the header.
static void png_job_read_header(png_job *job, png_uint_32 *width, png_uint_32 *height, int *bit_depth,
                                int *colour_type)
{
    png_set_user_limits(job->png, image_max_side, image_max_side);
    png_set_read_fn(job->png, job->file, png_read_callback);
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, width, height, bit_depth, colour_type, NULL, NULL, NULL);
    if (!image_sides_ok((int)*width, (int)*height))
        png_error(job->png, "image size out of range");
}

static void append_info_text(png_job *job, const char *text, size_t length)
{
    char *grown = (char *)tracked_realloc(job->info_text, job->info_length + length + 1);
    if (!grown)
        fatal_out_of_memory();
    memcpy(grown + job->info_length, text, length);
    job->info_length += length;
    grown[job->info_length] = 0;
    job->info_text = grown;
}

static void gather_chunk_text(png_job *job, png_infop info)
{
    png_textp text;
    int count = 0;
    if (png_get_text(job->png, info, &text, &count) > 0)
        for (int i = 0; i < count; i++)
            if (text[i].text)
                append_info_text(job, text[i].text, strlen(text[i].text));
}

static void gather_side_file_text(png_job *job)
{
    size_t name_length = strlen(job->name);
    char *side_name = (char *)xmalloc(name_length + 6);
    memcpy(side_name, job->name, name_length);
    memcpy(side_name + name_length, ".info", 6);
    vfile *side = vfile_open(side_name, "rb");
    tracked_free(side_name);
    if (!side)
        return;
    char block[4096];
    size_t got;
    while ((got = vfile_read(side, block, sizeof block)) > 0)
        append_info_text(job, block, got);
    vfile_close(side);
}

static int custom_levels_fit(int width, int height, int base_height)
{
    int x = 0, y = base_height, lw = width, lh = base_height;
    while (lw > 1 || lh > 1) {
        lw = mip_next_side(lw);
        lh = mip_next_side(lh);
        if (x + lw > width || y + lh > height)
            return 0;
        if (y + lh >= height)
            x += lw;
        else
            y += lh;
    }
    return 1;
}

// Cuts the levels the image holds out of it into a new chain (width x base_height).
static uint8_t *cut_custom_levels(const uint8_t *image, int width, int height, int depth)
{
    int base_height = 2 * height / 3;
    uint8_t *chain = (uint8_t *)xmalloc(mip_chain_size(width, base_height, depth));
    size_t image_row = (size_t)width * depth;
    memcpy(chain, image, image_row * base_height);
    uint8_t *out = chain + image_row * base_height;
    int x = 0, y = base_height, lw = width, lh = base_height;
    while (lw > 1 || lh > 1) {
        lw = mip_next_side(lw);
        lh = mip_next_side(lh);
        for (int row = 0; row < lh; row++) {
            memcpy(out, image + (size_t)(y + row) * image_row + (size_t)x * depth, (size_t)lw * depth);
            out += (size_t)lw * depth;
        }
        if (y + lh >= height)
            x += lw;
        else
            y += lh;
    }
    return chain;
}

int png_read_texture(const char *name, uint8_t **pixels, int *width, int *height, int *depth, char **info_text)
{
    png_job *job = png_job_begin_read(name);
    if (!job)
        return 0;
    if (setjmp(png_jmpbuf(job->png))) {
        png_job_end(job);
        return 0;
    }
    png_uint_32 w, h;
    int bit_depth, colour_type;
    png_job_read_header(job, &w, &h, &bit_depth, &colour_type);

    int image_depth = (colour_type & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(job->png);
        image_depth = 4;
    }
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    if (bit_depth == 16)
        png_set_strip_16(job->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    if (png_get_rowbytes(job->png, job->info) != (size_t)w * image_depth)
        png_error(job->png, "unexpected row layout");

    job->pixels = (uint8_t *)tracked_malloc(mip_chain_size((int)w, (int)h, image_depth));
    job->rows = (png_bytep *)tracked_malloc(sizeof(png_bytep) * h);
    if (!job->pixels || !job->rows)
        png_error(job->png, "not enough memory for the image");
    for (png_uint_32 r = 0; r < h; r++)
        job->rows[r] = job->pixels + (size_t)r * w * image_depth;
    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->end_info);
    // The stream's last check (a gzip trailer) may fail after libpng has all it needs.
    if (vfile_error(job->file))
        png_error(job->png, "the file is damaged");

    gather_chunk_text(job, job->info);
    gather_chunk_text(job, job->end_info);
    gather_side_file_text(job);
    int option = 0, custom = 0;
    if (job->info_text) {
        if (strstr(job->info_text, "[mip_max_alpha]"))
            option |= mip_option_max_alpha;
        if (strstr(job->info_text, "[mip_custom]"))
            custom = 1;
    }

    // The pixels and the text leave the job; the rest goes.
    uint8_t *image = job->pixels;
    char *text = job->info_text;
    job->pixels = NULL;
    job->info_text = NULL;
    png_job_end(job);

    int out_width = (int)w, out_height = (int)h;
    if (custom && (h % 3 != 0 || !custom_levels_fit(out_width, out_height, 2 * out_height / 3))) {
        if (h % 3 != 0)
            console_printf("Warning: Invalid height for custom MIP map in '%.950s'", name);
        else
            console_printf("Warning: Custom MIP levels don't fit in '%.950s'", name);
        custom = 0;
    }
    if (custom) {
        uint8_t *chain = cut_custom_levels(image, out_width, out_height, image_depth);
        tracked_free(image);
        image = chain;
        out_height = 2 * out_height / 3;
    } else {
        mip_build(image, out_width, out_height, image_depth, option);
    }
    *pixels = image;
    *width = out_width;
    *height = out_height;
    *depth = image_depth;
    *info_text = text;
    return 1;
}

int png_read_grey16(const char *name, uint16_t **samples, int *width, int *height)
{
    png_job *job = png_job_begin_read(name);
    if (!job)
        return 0;
    if (setjmp(png_jmpbuf(job->png))) {
        png_job_end(job);
        return 0;
    }
    png_uint_32 w, h;
    int bit_depth, colour_type;
    png_job_read_header(job, &w, &h, &bit_depth, &colour_type);

    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    if (bit_depth == 16)
        png_set_swap(job->png);
    // Expanding a palette expands its tRNS to alpha as well: strip that too.
    if ((colour_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(job->png, job->info, PNG_INFO_tRNS))
        png_set_strip_alpha(job->png);
    // Palette images are colour too: without this they would come out as RGB rows.
    if (colour_type & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    int wide = bit_depth == 16;
    if (png_get_channels(job->png, job->info) != 1 || png_get_rowbytes(job->png, job->info) != (size_t)w * (wide ? 2 : 1))
        png_error(job->png, "unexpected row layout");

    job->pixels = (uint8_t *)tracked_malloc((size_t)w * h * 2);
    job->rows = (png_bytep *)tracked_malloc(sizeof(png_bytep) * h);
    if (!job->pixels || !job->rows)
        png_error(job->png, "not enough memory for the image");
    for (png_uint_32 r = 0; r < h; r++)
        job->rows[r] = job->pixels + (size_t)r * w * 2;
    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->end_info);
    // The stream's last check (a gzip trailer) may fail after libpng has all it needs.
    if (vfile_error(job->file))
        png_error(job->png, "the file is damaged");

    int result = vfile_is_scrambled(job->file) ? 2 : 1;
    uint16_t *out = (uint16_t *)job->pixels;
    job->pixels = NULL;
    png_job_end(job);
    if (!wide) {
        // Each row holds w bytes at its start: widen from the last to the first.
        for (png_uint_32 r = 0; r < h; r++) {
            uint8_t *bytes = (uint8_t *)(out + (size_t)r * w);
            uint16_t *row = out + (size_t)r * w;
            for (png_uint_32 i = w; i-- > 0;)
                row[i] = (uint16_t)(bytes[i] * 257);
        }
    }
    *samples = out;
    *width = (int)w;
    *height = (int)h;
    return result;
}

// Writes height rows through libpng; the rows come from the caller's table.
static int png_write_rows(const char *name, int width, int height, int bit_depth, int colour_type,
                          int transforms, png_bytep *rows)
{
    if (!image_sides_ok(width, height)) {
        console_printf("Can't write PNG '%.900s': size %dx%d is out of range", name, width, height);
        tracked_free(rows);
        return 0;
    }
    // Written beside the file and renamed over it, so a failed write keeps the old one.
    size_t name_length = strlen(name);
    char *part_name = (char *)xmalloc(name_length + 6);
    memcpy(part_name, name, name_length);
    memcpy(part_name + name_length, ".part", 6);
    vfile *file = vfile_open(part_name, "wb");
    if (!file) {
        console_printf("Can't write PNG '%.900s': can't create '%.900s'", name, part_name);
        tracked_free(part_name);
        tracked_free(rows);
        return 0;
    }
    png_job *job = (png_job *)tracked_calloc(1, sizeof(png_job));
    if (!job) {
        vfile_close(file);
        discard_part_file(part_name);
        tracked_free(rows);
        return 0;
    }
    job->name = name;
    job->file = file;
    job->writing = 1;
    job->part_name = part_name;
    job->rows = rows;
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, png_error_handler, png_warning_handler);
    if (job->png)
        job->info = png_create_info_struct(job->png);
    if (!job->info) {
        console_printf("Can't write PNG '%.900s': libpng could not start", name);
        png_job_end(job);
        return 0;
    }
    if (setjmp(png_jmpbuf(job->png))) {
        png_job_end(job);
        return 0;
    }
    png_set_write_fn(job->png, job->file, png_write_callback, png_flush_callback);
    png_set_IHDR(job->png, job->info, (png_uint_32)width, (png_uint_32)height, bit_depth, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(job->png, job->info, job->rows);
    png_write_png(job->png, job->info, transforms, NULL);
    int written = vfile_flush(job->file) == 0 && vfile_end(job->file) == 0;
    tracked_free(job->file);
    job->file = NULL;
    if (written && !vfile_rename(part_name, name)) {
        console_printf("Can't write PNG '%.900s': can't replace it", name);
        written = 0;
    }
    if (written) {
        tracked_free(job->part_name);
        job->part_name = NULL;
    } else {
        console_printf("Can't write PNG '%.900s': the file can't be written", name);
    }
    png_job_end(job);
    return written;
}

int png_write_grey16(const char *name, const uint16_t *samples, int width, int height)
{
    if (width < 1 || height < 1 || height > image_max_side)
        return png_write_rows(name, width, height, 16, PNG_COLOR_TYPE_GRAY, 0, NULL);
    png_bytep *rows = (png_bytep *)xmalloc(sizeof(png_bytep) * height);
    for (int r = 0; r < height; r++)
        rows[r] = (png_bytep)(samples + (size_t)r * width);
    return png_write_rows(name, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_TRANSFORM_SWAP_ENDIAN, rows);
}

int png_write_rgb8(const char *name, const uint8_t *pixels, int width, int height)
{
    if (width < 1 || height < 1 || height > image_max_side)
        return png_write_rows(name, width, height, 8, PNG_COLOR_TYPE_RGB, 0, NULL);
    png_bytep *rows = (png_bytep *)xmalloc(sizeof(png_bytep) * height);
    for (int r = 0; r < height; r++)
        rows[r] = (png_bytep)(pixels + (size_t)(height - 1 - r) * width * 3);
    return png_write_rows(name, width, height, 8, PNG_COLOR_TYPE_RGB, 0, rows);
}
