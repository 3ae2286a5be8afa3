// File streams. A vfile reads through at most three layers stacked over one stdio file:
// the raw file, which never yields more than the handle's read limit (an archive
// member's size, or 0x7fffffff for a plain file); the scrambled stream, which decrypts
// it; and the gzip layer, which parses the gzip header itself, inflates raw deflate data
// through a 1,024-byte window and checks the trailer's CRC-32 and length at the end. A
// file of several gzip members (as concatenated files are) reads as all of them in turn,
// each checked against its own trailer. A gzip layer over a scrambled stream takes its
// compressed input from that stream.
//
// One byte of look-ahead sits above the layers: the pushed-back byte, which peekc and
// the formatted input leave behind and which every read delivers first. The position
// counts bytes taken from the layer below, so the pushed-back byte is already counted.
// Output never passes through a layer: it goes straight to the stdio file.
//
// Damage is not end of data: a truncated or corrupt gzip stream, a failed trailer check
// or a read error logs a line naming the file and sets the handle's error flag. Reads
// then return what was decodable and end, and vfile_error tells the caller.
//
// Only regular files open (a folder, a device or a pipe does not), and a game-data name
// must stay inside the roots: one with a ".." part or a leading "/" is refused.
#include "core/vfile.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/scram.h"
#include "core/search_roots.h"
#include "platform/tova_log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

enum { gzip_input_size = 16384, gzip_window_size = 1024, longest_path = 1024, longest_game_path = 512 };

struct vfile_gzip {
    uint32_t compressed_total;
    uint32_t compressed_read;
    int end_of_stream;
    z_stream inflater;
    uint32_t crc;
    uint32_t decoded_total;
    unsigned char *cursor;  // next decoded byte not yet delivered; the rest waits up to next_out
    unsigned char input[gzip_input_size];
    unsigned char output[gzip_window_size];
};

static int is_read_only(const char *mode)
{
    return strchr(mode, 'r') && !strchr(mode, '+');
}

// A copy of a name safe to print: control characters become "?".
static char *printable_copy(const char *text)
{
    size_t length = strlen(text);
    if (length > 1000)
        length = 1000;
    char *copy = (char *)tracked_malloc(length + 1);
    if (!copy)
        return NULL;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        copy[i] = c < 32 || c == 127 ? '?' : (char)c;
    }
    copy[length] = 0;
    return copy;
}

static const char *handle_name(const vfile *handle)
{
    return handle->name ? handle->name : "?";
}

static void stream_damaged(vfile *handle, const char *what)
{
    if (!handle->error)
        tova_log("Damaged file '%.600s': %.200s\n", handle_name(handle), what);
    handle->error = 1;
}

void make_folders(const char *path)
{
    size_t length = strlen(path);
    if (length >= longest_path)
        return;
    char folder[longest_path];
    for (size_t i = 1; i <= length; i++) {
        if (path[i] == '/' || path[i] == 0) {
            if (path[i - 1] == '/')
                continue;
            memcpy(folder, path, i);
            folder[i] = 0;
            mkdir(folder, 0777);
        }
    }
}

static void make_parent_folders(const char *path)
{
    const char *slash = strrchr(path, '/');
    size_t length = slash ? (size_t)(slash - path) : 0;
    if (length == 0 || strlen(path) >= longest_path)
        return;
    char folder[longest_path];
    memcpy(folder, path, length);
    folder[length] = 0;
    make_folders(folder);
}

// fopen for regular files only. Reads open without blocking so a pipe cannot hang us.
static FILE *open_regular_file(const char *path, const char *mode)
{
    FILE *file;
    if (is_read_only(mode)) {
        int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return NULL;
        struct stat status;
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(descriptor);
            return NULL;
        }
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        file = fdopen(descriptor, mode);
        if (!file)
            close(descriptor);
        return file;
    }
    // Something other than a file in the way (a pipe would block the open) is refused.
    struct stat status;
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode))
        return NULL;
    file = fopen(path, mode);
    if (!file)
        return NULL;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        fclose(file);
        return NULL;
    }
    return file;
}

static int copy_file(const char *from, const char *to)
{
    FILE *source = open_regular_file(from, "rb");
    if (!source)
        return 0;
    FILE *target = fopen(to, "wb");
    if (!target) {
        fclose(source);
        return 0;
    }
    static unsigned char block[65536];
    int ok = 1;
    size_t got;
    while ((got = fread(block, 1, sizeof block, source)) > 0)
        if (fwrite(block, 1, got, target) != got) {
            ok = 0;
            break;
        }
    if (ferror(source))
        ok = 0;
    fclose(source);
    if (fclose(target) != 0)
        ok = 0;
    return ok;
}

// The "~" modes: an existing file is first copied to the first free "<path>.~N~".
static int keep_backup(const char *path)
{
    struct stat status;
    if (strlen(path) > 1000 || stat(path, &status) != 0)
        return 1;
    char backup[longest_path + 16];
    for (int number = 1; number <= 9999; number++) {
        snprintf(backup, sizeof backup, "%s.~%d~", path, number);
        if (stat(backup, &status) != 0)
            return copy_file(path, backup);
    }
    return 0;
}

// ---- The layer below: raw file, scrambled stream, gzip ----

static size_t gzip_fill(vfile *handle, unsigned char *buffer, size_t wanted)
{
    vfile_gzip *gzip = handle->gzip;
    uint32_t left = gzip->compressed_total - gzip->compressed_read;
    if (wanted > left)
        wanted = left;
    if (wanted == 0)
        return 0;
    size_t got;
    if (handle->scrambled_flag) {
        got = scram_read(handle->scram, buffer, wanted);
    } else {
        got = fread(buffer, 1, wanted, handle->file);
        if (got < wanted && ferror(handle->file))
            stream_damaged(handle, "read error");
    }
    gzip->compressed_read += (uint32_t)got;
    return got;
}

static uint32_t little_endian_32(const unsigned char *bytes)
{
    return bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

// The RFC 1952 header, within the first block read. The result is where the deflate
// data starts, or -1.
static long gzip_parse_header(const unsigned char *block, size_t length)
{
    if (length < 4 || block[0] != 0x1F || block[1] != 0x8B || block[2] != 8)
        return -1;
    unsigned flags = block[3];
    if (flags & 0xE0)
        return -1;
    size_t at = 4 + 6;  // modification time, extra flags, operating system
    if (at > length)
        at = length;
    if (flags & 4) {
        if (at + 2 > length)
            return -1;
        size_t extra = block[at] | (size_t)block[at + 1] << 8;
        at += 2;
        if (at + extra > length)
            return -1;
        at += extra;
    }
    for (unsigned text_flag = 8; text_flag <= 16; text_flag <<= 1)
        if (flags & text_flag) {
            while (at < length && block[at])
                at++;
            if (at < length)
                at++;
        }
    if (flags & 2) {
        if (at + 2 > length)
            return -1;
        at += 2;
    }
    return (long)at;
}

static int gzip_begin(vfile *handle)
{
    vfile_gzip *gzip = (vfile_gzip *)tracked_calloc(1, sizeof *gzip);
    if (!gzip)
        return 0;
    handle->gzip = gzip;
    gzip->compressed_total = handle->read_limit;
    handle->read_limit = vfile_no_limit;
    size_t got = gzip_fill(handle, gzip->input, sizeof gzip->input);
    long start = gzip_parse_header(gzip->input, got);
    if (start < 0) {
        tova_log("Bad gzip header in '%.600s'\n", handle_name(handle));
        tracked_free(gzip);
        handle->gzip = NULL;
        return 0;
    }
    gzip->inflater.next_in = gzip->input + start;
    gzip->inflater.avail_in = (uInt)(got - (size_t)start);
    if (inflateInit2(&gzip->inflater, -15) != Z_OK) {
        tracked_free(gzip);
        handle->gzip = NULL;
        return 0;
    }
    gzip->cursor = gzip->output;
    gzip->inflater.next_out = gzip->output;
    gzip->inflater.avail_out = sizeof gzip->output;
    gzip->crc = (uint32_t)crc32(0, NULL, 0);
    return 1;
}

static void gzip_end(vfile *handle)
{
    if (!handle->gzip)
        return;
    inflateEnd(&handle->gzip->inflater);
    tracked_free(handle->gzip);
    handle->gzip = NULL;
}

// The eight trailer bytes after the deflate data: CRC-32 and length of what was decoded.
static int gzip_check_trailer(vfile *handle)
{
    vfile_gzip *gzip = handle->gzip;
    unsigned char trailer[8];
    size_t have = gzip->inflater.avail_in < 8 ? gzip->inflater.avail_in : 8;
    memcpy(trailer, gzip->inflater.next_in, have);
    gzip->inflater.next_in += have;
    gzip->inflater.avail_in -= (uInt)have;
    while (have < 8) {
        size_t got = gzip_fill(handle, trailer + have, 8 - have);
        if (got == 0)
            break;
        have += got;
    }
    if (have < 8) {
        stream_damaged(handle, "compressed data cut short");
        return 0;
    }
    if (little_endian_32(trailer) != gzip->crc || little_endian_32(trailer + 4) != gzip->decoded_total) {
        stream_damaged(handle, "compressed data fails its check");
        return 0;
    }
    return 1;
}

// After a member's trailer: the end of the stream, or the header of the next member,
// which starts afresh with its own check. Anything else after a member is damage.
static int gzip_next_member(vfile *handle)
{
    vfile_gzip *gzip = handle->gzip;
    z_stream *inflater = &gzip->inflater;
    size_t have = inflater->avail_in;
    memmove(gzip->input, inflater->next_in, have);
    for (;;) {
        size_t got = gzip_fill(handle, gzip->input + have, sizeof gzip->input - have);
        if (got == 0)
            break;
        have += got;
    }
    if (have == 0)
        return 0;
    long start = gzip_parse_header(gzip->input, have);
    if (start < 0 || inflateReset(inflater) != Z_OK) {
        stream_damaged(handle, "data after the compressed data");
        return 0;
    }
    inflater->next_in = gzip->input + start;
    inflater->avail_in = (uInt)(have - (size_t)start);
    gzip->crc = (uint32_t)crc32(0, NULL, 0);
    gzip->decoded_total = 0;
    return 1;
}

// Inflates into the window until it is full or the stream ends.
static void gzip_inflate_window(vfile *handle)
{
    vfile_gzip *gzip = handle->gzip;
    z_stream *inflater = &gzip->inflater;
    while (inflater->avail_out > 0 && !gzip->end_of_stream) {
        if (inflater->avail_in == 0) {
            size_t got = gzip_fill(handle, gzip->input, sizeof gzip->input);
            if (got == 0) {
                stream_damaged(handle, "compressed data cut short");
                gzip->end_of_stream = 1;
                break;
            }
            inflater->next_in = gzip->input;
            inflater->avail_in = (uInt)got;
        }
        unsigned char *before = inflater->next_out;
        int result = inflate(inflater, Z_NO_FLUSH);
        uInt decoded = (uInt)(inflater->next_out - before);
        gzip->crc = (uint32_t)crc32(gzip->crc, before, decoded);
        gzip->decoded_total += decoded;
        if (result == Z_STREAM_END) {
            if (!gzip_check_trailer(handle)) {
                gzip->end_of_stream = 1;
                gzip->cursor = inflater->next_out;  // withhold the last window: it is suspect
            } else if (!gzip_next_member(handle)) {
                gzip->end_of_stream = 1;
            }
        } else if (result != Z_OK && !(result == Z_BUF_ERROR && inflater->avail_in == 0)) {
            stream_damaged(handle, inflater->msg ? inflater->msg : "bad compressed data");
            gzip->end_of_stream = 1;
        }
    }
}

static size_t gzip_read(vfile *handle, unsigned char *buffer, size_t count)
{
    vfile_gzip *gzip = handle->gzip;
    size_t delivered = 0;
    for (;;) {
        size_t waiting = (size_t)(gzip->inflater.next_out - gzip->cursor);
        if (waiting > count - delivered)
            waiting = count - delivered;
        memcpy(buffer + delivered, gzip->cursor, waiting);
        gzip->cursor += waiting;
        delivered += waiting;
        if (delivered == count || gzip->end_of_stream)
            return delivered;
        if (gzip->inflater.avail_out == 0) {
            gzip->cursor = gzip->output;
            gzip->inflater.next_out = gzip->output;
            gzip->inflater.avail_out = sizeof gzip->output;
        }
        gzip_inflate_window(handle);
    }
}

static size_t read_below(vfile *handle, void *buffer, size_t count)
{
    size_t got;
    if (handle->gzip_flag) {
        got = gzip_read(handle, (unsigned char *)buffer, count);
    } else if (handle->scrambled_flag) {
        got = scram_read(handle->scram, buffer, count);
    } else {
        if (handle->position >= handle->read_limit)
            return 0;
        if (count > handle->read_limit - handle->position)
            count = handle->read_limit - handle->position;
        got = fread(buffer, 1, count, handle->file);
        if (got < count && ferror(handle->file))
            stream_damaged(handle, "read error");
    }
    handle->position += (uint32_t)got;
    return got;
}

// ---- Opening ----

static void fill_handle(vfile *handle, FILE *file, long base_offset, uint32_t read_limit, int gzip_flag,
                        int scrambled_flag)
{
    handle->file = file;
    handle->base_offset = base_offset;
    handle->read_limit = read_limit;
    handle->position = 0;
    handle->pushed_back = -1;
    handle->gzip_flag = gzip_flag;
    handle->scrambled_flag = scrambled_flag;
    handle->gzip = NULL;
    handle->scram = NULL;
    handle->error = 0;
}

// Opens happen on closed handles, so whatever the name field holds is not ours to free.
static void set_handle_name(vfile *handle, const char *name)
{
    handle->name = printable_copy(name);
}

// Starts the scrambled stream and the gzip layer the flags ask for; on failure closes
// what was opened, the file included.
static int start_layers(vfile *handle)
{
    int started = 1;
    if (handle->scrambled_flag) {
        handle->scram = scram_open(handle->file, handle->read_limit);
        if (!handle->scram) {
            tova_log("Can't read scrambled file '%.600s'\n", handle_name(handle));
            started = 0;
        }
    }
    if (started && handle->gzip_flag && !gzip_begin(handle))
        started = 0;
    if (!started) {
        if (handle->scram)
            scram_close(handle->scram);
        handle->scram = NULL;
        fclose(handle->file);
        handle->file = NULL;
        tracked_free(handle->name);
        handle->name = NULL;
    }
    return started;
}

int open_path(vfile *handle, const char *path, const char *mode)
{
    if (!handle || !path || !mode)
        return 0;
    int reading = is_read_only(mode);
    if (!reading)
        make_parent_folders(path);
    if (mode[0] == '~') {
        if (!keep_backup(path))
            return 0;
        mode++;
    }
    FILE *file = open_regular_file(path, mode);
    int gzip_flag = 0, scrambled_flag = 0;
    char longer[longest_path];
    const char *opened = path;
    if (!file && reading) {
        static const struct {
            const char *suffix;
            int gzip, scrambled;
        } forms[] = {{".gz", 1, 0}, {".scram", 0, 1}, {".gz.scram", 1, 1}};
        for (const auto &form : forms) {
            if (strlen(path) + strlen(form.suffix) >= sizeof longer)
                continue;
            snprintf(longer, sizeof longer, "%s%s", path, form.suffix);
            file = open_regular_file(longer, mode);
            if (file) {
                gzip_flag = form.gzip;
                scrambled_flag = form.scrambled;
                opened = longer;
                break;
            }
        }
    }
    if (!file)
        return 0;
    fill_handle(handle, file, 0, vfile_no_limit, gzip_flag, scrambled_flag);
    set_handle_name(handle, opened);
    return start_layers(handle);
}

// A game-data name (without its "@") must stay inside the roots.
static int game_data_name_is_safe(const char *name)
{
    if (name[0] == '/' || name[0] == '\\')
        return 0;
    const char *part = name;
    for (;;) {
        size_t length = strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        if (!part[length])
            return 1;
        part += length + 1;
    }
}

int game_data_name_acceptable(const char *name)
{
    return name && name[0] == '@' && game_data_name_is_safe(name + 1);
}

static void refuse_game_data_name(const char *name)
{
    char *shown = printable_copy(name);
    tova_log("Refusing game-data name '%.600s': it leaves the game data\n", shown ? shown : "?");
    tracked_free(shown);
}

static int open_index_entry(vfile *handle, const file_index_entry *entry, int gzip_flag, int scrambled_flag)
{
    if (entry->size < 0 || entry->size > vfile_no_limit || entry->data_offset < 0)
        return 0;
    FILE *file = open_regular_file(entry->container, "rb");
    if (!file)
        return 0;
    if (fseek(file, entry->data_offset, SEEK_SET) != 0) {
        fclose(file);
        return 0;
    }
    fill_handle(handle, file, entry->data_offset, (uint32_t)entry->size, gzip_flag, scrambled_flag);
    if (entry->precedence < search_root_count()) {
        set_handle_name(handle, entry->container);
    } else {
        char described[longest_path];
        snprintf(described, sizeof described, "%s:%s", entry->container, entry->lookup_name);
        set_handle_name(handle, described);
    }
    return start_layers(handle);
}

int resolve_and_open(vfile *handle, const char *name, const char *mode)
{
    if (!handle || !name || !mode)
        return 0;
    if (name[0] != '@')
        return open_path(handle, name, mode);
    const char *rest = name + 1;
    if (!game_data_name_is_safe(rest)) {
        refuse_game_data_name(rest);
        return 0;
    }
    build_file_index();
    char path[longest_game_path];
    for (int i = 0; get_search_root(i); i++) {
        const char *root = get_search_root(i);
        size_t root_length = strlen(root), rest_length = strlen(rest);
        if (root_length + rest_length >= sizeof path)
            continue;  // cutting the name would name another file
        memcpy(path, root, root_length);
        memcpy(path + root_length, rest, rest_length + 1);
        if (open_path(handle, path, mode))
            return 1;
    }
    if (!is_read_only(mode))
        return 0;

    static const struct {
        const char *suffix;
        int gzip, scrambled;
    } forms[] = {{"", 0, 0}, {".gz", 1, 0}, {".scram", 0, 1}, {".gz.scram", 1, 1}};
    const growable_array *index = file_index_get();
    const file_index_entry *chosen = NULL;
    int chosen_form = 0;
    for (int f = 0; f < 4; f++) {
        size_t length = strlen(rest) + strlen(forms[f].suffix);
        char *candidate = (char *)xmalloc(length + 1);
        snprintf(candidate, length + 1, "%s%s", rest, forms[f].suffix);
        int position = file_index_find(index, candidate);
        tracked_free(candidate);
        const file_index_entry *entry = position >= 0 ? file_index_entry_at(position) : NULL;
        if (entry && (!chosen || entry->precedence < chosen->precedence)) {
            chosen = entry;
            chosen_form = f;
        }
    }
    if (!chosen)
        return 0;
    return open_index_entry(handle, chosen, forms[chosen_form].gzip, forms[chosen_form].scrambled);
}

vfile *vfile_open(const char *name, const char *mode)
{
    vfile *handle = (vfile *)tracked_calloc(1, sizeof *handle);
    if (!handle)
        return NULL;
    handle->pushed_back = -1;
    if (!resolve_and_open(handle, name, mode)) {
        tracked_free(handle->name);
        tracked_free(handle);
        return NULL;
    }
    return handle;
}

int vfile_end(vfile *handle)
{
    if (!handle)
        return EOF;
    gzip_end(handle);
    if (handle->scram)
        scram_close(handle->scram);
    handle->scram = NULL;
    int result = 0;
    if (handle->file)
        result = fclose(handle->file);
    handle->file = NULL;
    tracked_free(handle->name);
    handle->name = NULL;
    return result;
}

void vfile_close(vfile *handle)
{
    if (!handle)
        return;
    vfile_end(handle);
    tracked_free(handle);
}

// ---- Reads ----

int vfile_getc(vfile *handle)
{
    if (handle->pushed_back >= 0) {
        int byte = handle->pushed_back;
        handle->pushed_back = -1;
        return byte;
    }
    unsigned char byte;
    return read_below(handle, &byte, 1) == 1 ? byte : -1;
}

int vfile_peekc(vfile *handle)
{
    if (handle->pushed_back < 0)
        handle->pushed_back = vfile_getc(handle);
    return handle->pushed_back;
}

int vfile_ungetc(vfile *handle, int byte)
{
    if (byte < 0 || handle->pushed_back >= 0 || handle->position == 0)
        return 0;
    handle->pushed_back = byte & 255;
    return 1;
}

char *vfile_gets(vfile *handle, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return NULL;
    int length = 0;
    while (length < size - 1) {
        int byte = vfile_getc(handle);
        if (byte < 0)
            break;
        buffer[length++] = (char)byte;
        if (byte == '\n')
            break;
    }
    buffer[length] = 0;
    return length == 0 && size > 1 ? NULL : buffer;
}

size_t vfile_read(vfile *handle, void *buffer, size_t count)
{
    if (count == 0)
        return 0;
    unsigned char *out = (unsigned char *)buffer;
    size_t delivered = 0;
    if (handle->pushed_back >= 0) {
        out[0] = (unsigned char)handle->pushed_back;
        handle->pushed_back = -1;
        delivered = 1;
    }
    if (delivered < count)
        delivered += read_below(handle, out + delivered, count - delivered);
    return delivered;
}

int vfile_error(const vfile *handle)
{
    return handle->error;
}

// ---- Writes ----

int vfile_putc(vfile *handle, int byte)
{
    return fputc(byte, handle->file) != EOF;
}

int vfile_puts(vfile *handle, const char *text)
{
    return fputs(text, handle->file);
}

size_t vfile_write(vfile *handle, const void *buffer, size_t count)
{
    return fwrite(buffer, 1, count, handle->file);
}

int vfile_vprintf(vfile *handle, const char *format, va_list arguments)
{
    return vfprintf(handle->file, format, arguments);
}

int vfile_printf(vfile *handle, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int written = vfile_vprintf(handle, format, arguments);
    va_end(arguments);
    return written;
}

int vfile_flush(vfile *handle)
{
    return fflush(handle->file);
}

// ---- Position ----

int vfile_seek(vfile *handle, uint32_t offset)
{
    if (handle->gzip_flag || handle->scrambled_flag || offset >= handle->read_limit)
        return 0;
    handle->pushed_back = -1;
    handle->position = offset;
    return fseek(handle->file, handle->base_offset + (long)offset, SEEK_SET) == 0;
}

uint32_t vfile_tell(const vfile *handle)
{
    return handle->position - (handle->pushed_back >= 0 && handle->position > 0 ? 1 : 0);
}

FILE *vfile_stdio(vfile *handle)
{
    return handle->file;
}

int vfile_is_scrambled(const vfile *handle)
{
    return handle->scrambled_flag;
}

// ---- Renaming ----

// "@" names stand for root 0 and must stay inside it; 0 when the name cannot be formed.
static int rename_path(const char *name, char *path, size_t size)
{
    const char *root = "";
    if (name[0] == '@') {
        name++;
        if (!game_data_name_is_safe(name)) {
            refuse_game_data_name(name);
            return 0;
        }
        root = get_search_root(0);
        if (!root)
            return 0;
    }
    size_t root_length = strlen(root), name_length = strlen(name);
    if (root_length + name_length >= size)
        return 0;
    memcpy(path, root, root_length);
    memcpy(path + root_length, name, name_length + 1);
    return 1;
}

int vfile_rename(const char *from, const char *to)
{
    char source[longest_game_path], target[longest_game_path];
    if (!from || !to || !rename_path(from, source, sizeof source) || !rename_path(to, target, sizeof target))
        return 0;
    // rename() replaces the destination in one step, so a failure keeps the old file.
    return rename(source, target) == 0;
}

int vfile_write_replacing(const char *name, int (*write)(vfile *file, void *context), void *context)
{
    char temporary[longest_game_path + 8];
    if (!name || snprintf(temporary, sizeof temporary, "%s.part", name) >= (int)sizeof temporary)
        return 0;
    vfile *file = vfile_open(temporary, "wb");
    if (!file)
        return 0;
    int ok = write(file, context);
    ok = vfile_flush(file) == 0 && ok;
    ok = vfile_end(file) == 0 && ok;
    tracked_free(file);
    if (ok && vfile_rename(temporary, name))
        return 1;
    vfile_remove(temporary);
    return 0;
}

int vfile_remove(const char *name)
{
    char path[longest_game_path];
    return name && rename_path(name, path, sizeof path) && remove(path) == 0;
}

int vfile_copy(const char *from, const char *to)
{
    // The copy is written in root 0 only: a write that fell through to another root would
    // land in the game data.
    char target[longest_game_path], temporary[longest_game_path + 8];
    if (!from || !to || !rename_path(to, target, sizeof target))
        return 0;
    snprintf(temporary, sizeof temporary, "%s.part", target);
    vfile *source = vfile_open(from, "rb");
    if (!source)
        return 0;
    vfile *copy = vfile_open(temporary, "wb");
    int whole = copy != NULL;
    unsigned char block[1024];
    size_t count;
    while (whole && (count = vfile_read(source, block, sizeof block)) > 0)
        whole = vfile_write(copy, block, count) == count;
    whole = whole && !vfile_error(source);
    vfile_close(source);
    if (copy) {
        whole = vfile_flush(copy) == 0 && whole;
        whole = vfile_end(copy) == 0 && whole;
        tracked_free(copy);
    }
    if (whole && rename(temporary, target) == 0)
        return 1;
    if (copy)
        remove(temporary);
    console_printf("Can't copy '%.400s' to '%.400s'\n", from, to);
    return 0;
}
