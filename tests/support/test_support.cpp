/*
 * Gives tests throw-away folders, environment changes that last one scope, child processes, gzip
 * data and the program run inside the test's own process. The child runners share one spawn helper
 * and one reading of the wait status, in which -1 stands both for a failure to run and for an end
 * by signal. The gzip makers build one sound member, and the two spoiled ones are edits of its
 * last bytes. The in-process run sets the program's globals and environment first, then calls its
 * main function directly.
 */
#include "support/test_support.h"
#include "core/console.h"
#include "editor/editor.h"
#include "game/frame_loop.h"
#include "game/settings.h"
#include "game/startup.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <ftw.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char **environ;

temp_folder::temp_folder()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnak-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminating null.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back(0);
    if (!mkdtemp(text.data()))
        abort();
    path = std::string(text.data()) + "/";
}

static int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

temp_folder::~temp_folder()
{
    // FTW_DEPTH visits a folder after its contents, so remove finds it empty. FTW_PHYS doesn't
    // follow symbolic links: the link goes and its target stays.
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

scoped_env::scoped_env(const char *variable, const char *value) : name(variable)
{
    const char *old = getenv(variable);
    // Unset and empty are kept apart, so the destructor unsets the one and restores the other as
    // empty.
    had_value = old != NULL;
    // Copied before the change below, which may invalidate the pointer getenv gave.
    if (old)
        old_value = old;
    if (value)
        setenv(variable, value, 1);
    else
        unsetenv(variable);
}

scoped_env::~scoped_env()
{
    if (had_value)
        setenv(name.c_str(), old_value.c_str(), 1);
    else
        unsetenv(name.c_str());
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// A file that can't be opened reads as empty, which lets run_program_until_shown poll a log the
// program hasn't created yet.
std::string read_bytes(const std::string &path)
{
    std::string bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    fclose(file);
    return bytes;
}

bool file_exists(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Starts the program with the extra environment entries: its id, or -1.
static pid_t start_program(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                           const std::string &err_path, int out_fd = -1)
{
    // The extra entries replace inherited ones of the same name.
    std::vector<std::string> env_text;
    for (char **entry = environ; *entry; entry++) {
        std::string inherited = *entry;
        std::string name = inherited.substr(0, inherited.find('='));
        bool replaced = false;
        // The "=" is part of the comparison: an extra "PATH_X=1" doesn't replace an inherited
        // PATH, since "PATH_" differs from "PATH=".
        for (const std::string &extra : environment)
            replaced = replaced || extra.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            env_text.push_back(inherited);
    }
    for (const std::string &extra : environment)
        env_text.push_back(extra);
    // These arrays point into the strings of arguments and env_text, so neither vector may change
    // until the spawn is done.
    std::vector<char *> argv, envp;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(NULL);
    for (const std::string &entry : env_text)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(NULL);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!err_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The duplicate on descriptor 1 doesn't inherit close-on-exec, so the child keeps it while
    // both original pipe ends close.
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    pid_t child;
    // posix_spawn returns an error number rather than -1, and takes argv[0] as a path without
    // searching PATH.
    int failed = posix_spawn(&child, argv[0], &actions, NULL, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}

static int exit_status(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The wait reaps the child, so it can succeed only once for each id.
int wait_program(int child)
{
    int status = 0;
    if (waitpid(child, &status, 0) < 0)
        return -1;
    return exit_status(status);
}

int run_program(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                const std::string &err_path)
{
    pid_t child = start_program(arguments, environment, err_path);
    return child < 0 ? -1 : wait_program(child);
}

int start_program_piped(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                        int *output)
{
    // Close-on-exec, so no other child holds an end open.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    pid_t child = start_program(arguments, environment, "", ends[1]);
    // The parent gives up its writing end; otherwise a reader of the pipe would never see end of
    // file after the child exits.
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return -1;
    }
    *output = ends[0];
    return child;
}

int run_program_until_shown(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                            const std::string &log_path, const std::string &marker, const std::string &err_path,
                            bool *was_running, int signal_number)
{
    if (was_running)
        *was_running = false;
    pid_t child = start_program(arguments, environment, err_path);
    if (child < 0)
        return -1;
    int status = 0;
    // At most a minute for the marker: a program that hangs before it fails the test
    // instead of the whole run.
    for (int waited = 0; waited < 3000; waited++) {
        pid_t done = waitpid(child, &status, WNOHANG);
        // The child has been reaped here, so its status is used directly and nothing is signalled.
        if (done == child)
            return exit_status(status);
        // The whole log is read again each round, so a marker written in two pieces is still
        // found. A log left by an earlier run would match at once.
        if (read_bytes(log_path).find(marker) != std::string::npos) {
            if (was_running)
                *was_running = true;
            break;
        }
        usleep(20000);
    }
    // Reached with the marker seen or the time used up; in the latter case *was_running stays
    // false.
    kill(child, signal_number);
    return wait_program(child);
}

std::string generated_data_dir()
{
    return std::string(VK_TEST_DATA_DIR) + "/";
}

std::string varnak_program()
{
    return std::string(VK_TEST_BINARY_DIR) + "/varnak";
}

int console_count(const std::string &text)
{
    int count = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (int i = 0; i < console_ring_lines; i++)
        if (std::string(console_ring.lines[i]).find(text) != std::string::npos)
            count++;
    return count;
}

bool console_has(const std::string &text)
{
    return console_count(text) > 0;
}

std::string last_console_line()
{
    // Adding the ring's size before taking one off keeps the index from going negative: at
    // write_index 0 it gives the last slot.
    return console_ring.lines[(console_ring.write_index + console_ring_lines - 1) % console_ring_lines];
}

static std::string deflate_raw(const std::string &data)
{
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // Negative window bits make zlib emit raw deflate data without its own header and trailer,
    // since gzip_of adds the gzip ones.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single Z_FINISH call complete; the string is then cut to what
    // was written.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = (Bytef *)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = (Bytef *)&out[0];
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

static std::string little_endian(uint32_t value)
{
    std::string out;
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; i++)
        out += (char)(value >> (8 * i));
    return out;
}

// A gzip file with the header fields the flags ask for.
std::string gzip_of(const std::string &data, int flags)
{
    // Lengths are given explicitly because some of these literals contain null bytes, where a
    // plain C string would end.
    std::string out("\x1f\x8b\x08", 3);
    out += (char)flags;
    out += std::string("\x01\x02\x03\x04\x00\x03", 6);
    // The optional fields must follow in this order. The literal is split because the "e" of
    // "extra" would otherwise be read as another hex digit of the escape.
    if (flags & 4)
        out += std::string("\x05\x00" "extra", 7);
    // The terminating null belongs to the field: eight letters and the null make 9.
    if (flags & 8)
        out += std::string("name.txt\0", 9);
    if (flags & 16)
        out += std::string("a comment\0", 10);
    if (flags & 2)
        out += std::string("\x12\x34", 2);
    out += deflate_raw(data);
    out += little_endian((uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size()));
    out += little_endian((uint32_t)data.size());
    return out;
}

std::string gzip_failing_check(const std::string &data)
{
    std::string packed = gzip_of(data);
    // The trailer is four CRC bytes and four size bytes, so the eighth byte from the end is the
    // CRC's first.
    packed[packed.size() - 8] ^= 1;
    return packed;
}

std::string gzip_cut_short(const std::string &data)
{
    std::string packed = gzip_of(data);
    // Nine bytes are the eight of the trailer and one of the compressed data.
    return packed.substr(0, packed.size() - 9);
}

void register_library_hooks(void)
{
    startup_register_hooks();
    editor_register_hooks();
}

void push_key_tap(int scancode)
{
    for (int pressed = 1; pressed >= 0; pressed--) {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        // A context must be current, as its window is the one the events are addressed to.
        event.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = (SDL_Scancode)scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)scancode);
        SDL_PushEvent(&event);
    }
}

int run_varnak_in_process(const std::string &data_home, const std::vector<std::string> &arguments, int width,
                          int height, void (*hook)(int frame, tova_frame *current))
{
    scoped_env user("XDG_DATA_HOME", data_home.c_str());
    scoped_env data("VK_HOME", generated_data_dir().c_str());
    scoped_env log_file("TOVA_LOGFILE", "");
    video_mode_choice.current = 1;  // Windowed
    xres = width;
    yres = height;
    frame_test_hook = hook;
    std::vector<std::string> texts = {"varnak"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once texts is complete, since growing it could move the strings.
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(&text[0]);
    argv.push_back(NULL);
    int status = varnak_main((int)texts.size(), argv.data());
    // Cleared so that a later run in this process doesn't call this test's hook.
    frame_test_hook = NULL;
    return status;
}
