// console_print: the one road for every message meant for the player. It writes the log
// and the on-screen ring of the last 1000 lines.
#pragma once

enum { console_ring_lines = 1000, console_line_size = 128 };

struct console_ring_state {
    char lines[console_ring_lines][console_line_size];
    int write_index;     // the line written next
    int visible_lines;   // how many of the newest lines are on screen
    double expiry_time;  // game clock time at which the next line retires
};

// What the console reads of the front end: its game clock (seconds) and the
// message_lines setting. The front end keeps these current.
struct console_settings {
    double game_time;
    int message_lines;
};

extern console_ring_state console_ring;
extern console_settings console_front_end;

void console_print(const char *text);
// console_print of a formatted text (at most 1199 characters).
void console_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Empties all 1000 lines and the on-screen count (at start-up).
void console_clear(void);
// Retires on-screen lines as the game clock passes the expiry time: the first after 2 s,
// then one every 5 s.
void console_expire(double game_time);
