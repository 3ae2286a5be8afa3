// A plain message box with one OK button, for fatal errors before the program ends.
#pragma once

// Formats at most 1023 characters. Returns 1 once the box is dismissed.
int tova_message_box(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
