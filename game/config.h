// The configuration file "config" in the per-user folder: read once at start-up after
// the defaults, written whole at an orderly shut-down; and the bike setup block it
// shares with the console's setup files.
#pragma once

struct vfile;

// Reads "@config" into the settings; a missing file leaves every default.
void config_read(void);
// Writes every setting to a temporary file renamed over "config": 1, or 0 with
// "Can't write 'config'" on the console and the old file kept.
int config_write(void);
// Splits a "key=value" line in place: the value with its trailing carriage returns and
// line feeds removed, the key ending at the first "="; null for a line without "=".
char *config_split_line(char *line);
// 1 when the key is one of the bike setup block's (its value applied), else 0.
int setup_read_key(const char *key, const char *value);
// The setup block's lines, in the file's order; the file stays open.
void setup_write_block(vfile *file);
