// The command line: options that tune one run over the configuration (without changing
// it), and at most one file argument, the demo to play. The parse fills the variables of
// the modules that read them and returns what main must do; main prints and exits.
#pragma once

struct option_cursor {
    int remaining;  // arguments not yet looked at
    char **next;
    int ended;      // "--" was seen: every later argument is a file
};

// 1 when the next argument is the option name (the cursor then stands after it and its
// value), else 0 with the cursor unchanged, except that a value option consumes "--" and
// ends the options. value null: a flag option; else *value is the text or null when the
// option stood last.
int match_option(option_cursor *cursor, const char *name, const char **value);

struct options_outcome {
    int exit_status;     // -1: the run goes on
    int open_home;       // "--open-home": open the per-user folder, then exit 0
    const char *file;    // the file argument, or null
    char messages[512];  // for standard error, in the order they arose
};

// Parses argv[1..argc-1] in order; later options of the same variable win.
void options_parse(int argc, char **argv, options_outcome *outcome);
