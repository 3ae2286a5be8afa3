// vfile: the one stream type every file is read and written through. A handle reads a
// plain file, a member of a .saf archive, a gzip stream or a scrambled stream, in any
// combination, and writes plain files. Names beginning with "@" are game-data names,
// resolved over the search roots and the file index; other names are plain paths.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct scram_stream;
struct vfile_gzip;

struct vfile {
    FILE *file;
    long base_offset;      // where the data starts in the file (an archive member's offset)
    uint32_t read_limit;   // bytes the raw file may yield for this handle
    uint32_t position;     // bytes taken from the layer below so far
    int pushed_back;       // -1 for none, else the byte 0..255 the next read delivers first
    int gzip_flag;
    int scrambled_flag;
    vfile_gzip *gzip;      // the gzip layer's state while gzip_flag is set
    scram_stream *scram;   // the scrambled stream while scrambled_flag is set
    int error;             // set by a damaged stream or a failed read; stays set
    char *name;            // what was opened, for messages (control characters made "?")
};

enum { vfile_no_limit = 0x7fffffff };

// Opening and closing. Modes are stdio's; a mode with "r" and no "+" reads, others
// write. A writing mode creates the path's folders; a leading "~" first copies an
// existing file to the first free "<path>.~N~". Only regular files open.
vfile *vfile_open(const char *name, const char *mode);
void vfile_close(vfile *handle);
// As vfile_close, but the handle stays allocated (its file cleared): the close result.
int vfile_end(vfile *handle);

// Character, line and block reads; -1 / null / a short count at the end or on an error
// (vfile_error tells the two apart).
int vfile_getc(vfile *handle);
int vfile_peekc(vfile *handle);
// Pushes back one byte that was read, when none is waiting: 1, else 0 (also for -1).
int vfile_ungetc(vfile *handle, int byte);
char *vfile_gets(vfile *handle, char *buffer, int size);
size_t vfile_read(vfile *handle, void *buffer, size_t count);
// 1 once a read met damaged data or a read error.
int vfile_error(const vfile *handle);

// Output goes straight to the stdio file.
int vfile_putc(vfile *handle, int byte);
int vfile_puts(vfile *handle, const char *text);
size_t vfile_write(vfile *handle, const void *buffer, size_t count);
int vfile_printf(vfile *handle, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vfile_vprintf(vfile *handle, const char *format, va_list arguments);
int vfile_flush(vfile *handle);

// Moves to offset bytes from the start of the data: 1/0. Refused on gzip and scrambled
// streams and at or beyond the read limit.
int vfile_seek(vfile *handle, uint32_t offset);
// The offset of the next byte a read delivers.
uint32_t vfile_tell(const vfile *handle);

FILE *vfile_stdio(vfile *handle);
int vfile_is_scrambled(const vfile *handle);

// Formatted input with the file layer's own engine: the number of conversions
// assigned, or -1 when a literal did not match or the input ended before the first
// assignment. The character that ended the last conversion stays pushed back.
// Give every "%s" and "%[" a width: without one they take up to 1,000,000 characters.
int vfile_scanf(vfile *handle, const char *format, ...);
int vfile_vscanf(vfile *handle, const char *format, va_list arguments);
// The next integer read with "%d", or INT32_MIN when none could be read.
int vfile_read_int(vfile *handle);
// Skips white space and lines beginning with "#".
void vfile_skip_comments(vfile *handle);

// Opens a plain path into a closed handle (the fallbacks ".gz", ".scram" and
// ".gz.scram" for reading). 1, or 0 with nothing left open.
int open_path(vfile *handle, const char *path, const char *mode);
// Fills a handle from a game-data name or a plain path: 1, or 0. Game-data names with
// a ".." part or a leading "/" are refused.
int resolve_and_open(vfile *handle, const char *name, const char *mode);

// 1 for a game-data name ("@" first) that stays inside the roots: no ".." part and no
// leading "/" after the "@". Names that come from files, demos or peers must pass it
// before they are opened; no message, the caller says what refused it.
int game_data_name_acceptable(const char *name);

// The distinct lookup names of the file index (built when needed), null-terminated.
const char *const *file_list(void);
// Renames a file; "@" names stand for root 0. The destination is replaced atomically.
int vfile_rename(const char *from, const char *to);
// Writes a file over whole: write fills "<name>.part" (1 when every line went out), which
// is then renamed over name; on any failure the part file goes and the old file stays.
// 1 when the new file is in place. Says nothing: the caller reports in its own words.
int vfile_write_replacing(const char *name, int (*write)(vfile *file, void *context), void *context);
// Removes a file; "@" names stand for root 0. 1 when it was removed.
int vfile_remove(const char *name);
// Copies a file whole ("@" source names are looked up over the roots, "@" target names
// are written in root 0): into "<to>.part", renamed over the target once every byte is
// read and written, so a failed copy leaves the target as it was. 1 when copied; 0 when
// the source does not open (nothing said) or, with "Can't copy '<from>' to '<to>'" on
// the console, when a read, a write or the rename fails.
int vfile_copy(const char *from, const char *to);
// Frees the roots, the file index and the name list. The next use builds them afresh.
void file_system_shutdown(void);

// Makes every folder of a "/"-separated path, the last part included (errors ignored:
// most exist already). Paths of 1024 characters or more are left alone.
void make_folders(const char *path);
