// Small helpers shared by the tests: temporary folders, files and environment variables.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
struct temp_folder {
    std::string path;  // ends in "/"
    temp_folder();
    ~temp_folder();
    std::string file(const std::string &relative) const { return path + relative; }
};

// Sets (or, with null, unsets) an environment variable for the life of the object.
struct scoped_env {
    std::string name;
    std::string old_value;
    bool had_value;
    scoped_env(const char *name, const char *value);
    ~scoped_env();
};

void write_bytes(const std::string &path, const std::string &bytes);
// A gzip member of the data, with the optional header fields the flags ask for
// (2 header CRC, 4 extra, 8 name, 16 comment).
std::string gzip_of(const std::string &data, int flags = 0);
// The same member with its CRC spoiled: it decodes, and fails its check at the end.
std::string gzip_failing_check(const std::string &data);
// The same member cut inside its compressed data: all but the last few bytes decode.
std::string gzip_cut_short(const std::string &data);
std::string read_bytes(const std::string &path);
bool file_exists(const std::string &path);

// Runs a program with arguments and extra "NAME=value" environment entries (which
// replace inherited ones); returns
// its exit status, or -1 when it could not be run. Its standard error goes to err_path
// when one is given.
int run_program(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                const std::string &err_path = "");

// Starts the program with its standard output on a pipe: the child's id, or -1; the
// pipe's reading end goes to *output. wait_program then gives its exit status, or -1.
int start_program_piped(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                        int *output);
int wait_program(int child);

// Runs the program until its log at log_path holds the marker, then ends it with SIGTERM
// as a player's Ctrl-C would (or with the signal given); its exit status, or -1.
// was_running tells whether it was still running when the marker appeared (a program
// that exits first is not signalled).
int run_program_until_shown(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                            const std::string &log_path, const std::string &marker, const std::string &err_path = "",
                            bool *was_running = nullptr, int signal_number = 15);

// Runs the program in-process over the generated data with data_home as XDG_DATA_HOME
// and no log file, in a window of the size (the "Windowed" mode, until a configuration
// says otherwise), the hook called each frame: its exit status.
struct tova_frame;
int run_varnak_in_process(const std::string &data_home, const std::vector<std::string> &arguments, int width,
                          int height, void (*hook)(int frame, tova_frame *current));

// Where the build put the generated data and the program.
std::string generated_data_dir();

// A test's own per-user folder (root 0: "Varnak/" under a fresh XDG_DATA_HOME) over the
// generated game data (VK_HOME).
struct game_data_roots {
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
};
std::string varnak_program();

// Registers the functions the world calls in the libraries above it, as the program
// does at start-up; a test of those paths calls it first.
void register_library_hooks(void);

// What the console ring holds: the lines that contain a text, and the newest line.
int console_count(const std::string &text);
bool console_has(const std::string &text);
std::string last_console_line();

// A press and release of the key (an SDL scan code) queued for the window of the current
// OpenGL context, as a player's would be; the program's next poll reads them.
void push_key_tap(int scancode);
