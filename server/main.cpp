// varnak-server: hosts a race on one UDP port until it is stopped, or, with
// --exit-when-empty, until the last rider has left (after at least one joined), or
// after --max-seconds. The password is read from a file so it never shows in a process
// list; it is never logged or saved.
#include "core/console.h"
#include "server/race_server.h"
#include "world/track_loader.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// Turns the command line into a race_server_config, creates the server and then polls it in a loop
// until something ends the run. The race server does its work inside those polls, so they have to
// come round often. The signal handler and the loop share stop_requested. The exit status tells
// how the run ended: 0 for a signal or an emptied server, 1 when the server can't be created, 2
// for bad options, password file or track name, 3 when the time limit ran out.
static volatile sig_atomic_t stop_requested;

// Sets a flag and nothing else, because very few calls are allowed inside a signal handler; the
// loop in main does the closing down.
static void on_signal(int)
{
    stop_requested = 1;
}

// Counts from an unspecified start, so values are good for differences; in return, setting the
// system clock doesn't move the race time.
static double monotonic_seconds(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

static int read_password(const char *path, char *out, size_t size)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return 0;
    size_t got = fread(out, 1, size - 1, file);
    fclose(file);
    out[got] = 0;
    // Keeps the first line alone, so the newline an editor adds doesn't become part of the
    // password.
    out[strcspn(out, "\r\n")] = 0;
    return 1;
}

static void usage(void)
{
    fprintf(stderr,
            "usage: varnak-server [--port N] [--bind ADDRESS] [--track FOLDER] [--data DIR] [--laps N]\n"
            "                     [--minutes N] [--password-file FILE] [--uploads DIR] [--ghost]\n"
            "                     [--exit-when-empty] [--max-seconds N]\n");
}

int main(int argc, char **argv)
{
    race_server_config config;
    memset(&config, 0, sizeof config);
    config.port = 19800;
    config.bind = "0.0.0.0";
    config.track = "rabbithill";
    config.laps = 3;
    const char *data = NULL;
    const char *password_file = NULL;
    int exit_when_empty = 0;
    double max_seconds = 0;
    static char password[256];
    for (int i = 1; i < argc; i++) {
        const char *option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : NULL;
        int takes_value = 1;
        // The flags are matched before the test for a missing value, so they work as the last
        // argument too.
        if (strcmp(option, "--ghost") == 0)
            config.ghost = 1, takes_value = 0;
        else if (strcmp(option, "--exit-when-empty") == 0)
            exit_when_empty = 1, takes_value = 0;
        else if (!value) {
            fprintf(stderr, "Unknown or incomplete option '%s'\n", option);
            usage();
            return 2;
        } else if (strcmp(option, "--port") == 0)
            config.port = atoi(value);
        else if (strcmp(option, "--bind") == 0)
            config.bind = value;
        else if (strcmp(option, "--track") == 0)
            config.track = value;
        else if (strcmp(option, "--data") == 0)
            data = value;
        else if (strcmp(option, "--laps") == 0)
            config.laps = atoi(value);
        else if (strcmp(option, "--minutes") == 0)
            config.minutes = atoi(value);
        else if (strcmp(option, "--password-file") == 0)
            password_file = value;
        else if (strcmp(option, "--uploads") == 0)
            config.uploads = value;
        else if (strcmp(option, "--max-seconds") == 0)
            max_seconds = atof(value);
        else {
            fprintf(stderr, "Unknown option '%s'\n", option);
            usage();
            return 2;
        }
        i += takes_value;
    }
    // Port 0 passes: the system then picks a free port, and the "Listening on" line names it.
    if (config.port < 0 || config.port > 65535 || config.laps < 0 || config.minutes < 0) {
        usage();
        return 2;
    }
    if (password_file) {
        if (!read_password(password_file, password, sizeof password)) {
            fprintf(stderr, "Can't read the password file '%s'\n", password_file);
            return 2;
        }
        config.password = password;
    }
    // The track is found over the game's own roots; --data names the game-data root.
    if (data)
        setenv("VK_HOME", data, 1);
    if (!track_identity_digest(config.track, config.track_digest)) {
        fprintf(stderr, "Refused track folder name '%s'\n", config.track);
        return 2;
    }
    race_server *server = race_server_create(&config);
    if (!server)
        return 1;
    char where[64];
    net_address_text(race_server_address(server), where, sizeof where);
    const char *colon = strrchr(where, ':');
    fprintf(stderr, "Listening on %.*s:%d\n", (int)(colon - where), where, atoi(colon + 1));
    fflush(stderr);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    double start = monotonic_seconds();
    int anyone_joined = 0;
    while (!stop_requested) {
        double now = monotonic_seconds();
        race_server_poll(server, now);
        int riders = race_server_rider_count(server);
        // Latched, so that --exit-when-empty doesn't end the run before the first rider has come.
        anyone_joined |= riders > 0;
        if (exit_when_empty && anyone_joined && riders == 0)
            break;
        if (max_seconds > 0 && now - start >= max_seconds) {
            fprintf(stderr, "Stopping after %g seconds\n", max_seconds);
            race_server_destroy(server);
            return 3;
        }
        // Two milliseconds give at most about 500 polls a second, well above the 128 ticks a
        // second the server counts.
        timespec pause = {0, 2000000};
        nanosleep(&pause, NULL);
    }
    if (stop_requested)
        fprintf(stderr, "Stopping on a signal\n");
    race_server_destroy(server);
    return 0;
}
