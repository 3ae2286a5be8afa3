// The loading screen's status line, shown while something long runs outside the frame
// loop: each call redraws the title image with the text at once and measures the gap
// since the previous call, keeping the longest and the text that showed during it.
#pragma once

enum { status_text_max = 79 };

struct loading_status_state {
    char text[status_text_max + 1];  // the status on screen
    double finished_at;              // when the previous call finished, seconds
    double longest_gap;
    char longest_gap_text[status_text_max + 1];
    int dots;                        // 0..3, the animated form's dot count
    double last_progress;            // time of the last animated redraw, 0: none yet
};
extern loading_status_state loading_status;

// Shows text now: discards pending input (a close request still ends the run), clears
// the control rows and the drag, draws the loading background, and times the gap. With
// the window hidden nothing is drawn or timed.
void show_status(const char *text);
// Makes show_status and its forms what the world's loaders call.
void loading_status_install(void);
// The start-up values (for tests).
void loading_status_reset(void);
