// Capturing a key or an axis for a binding on the Customize Controls page.
#pragma once

// The control table row or binding that awaits input, -1 while none does.
extern int binding_capture_row;
extern const char *binding_capture_name;
extern unsigned binding_capture_code;
extern double binding_capture_time;

// Once per step while a binding awaits input: finishes the capture.
void binding_capture_poll(void);
// Esc: no binding awaits input any more.
void binding_capture_cancel(void);
