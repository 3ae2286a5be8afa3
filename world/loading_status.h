// The loading screen's status line, as the world's loaders drive it. The front end
// hands in the functions that draw the screen; until it does, each step is logged.
#pragma once

struct loading_status_hooks {
    void (*log)(const char *text);
    void (*progress)(const char *text);
    void (*done)(const char *text);
};

// Installs the front end's drawing (null restores the logging-only default).
void loading_status_set_hooks(const loading_status_hooks *hooks);

// Starts a step (the text also goes to the log when not empty), animates it, ends it.
void show_status_log(const char *text);
void show_status_progress(const char *text);
void show_status_done(const char *text);
