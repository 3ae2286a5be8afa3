// The one log file of the program, and the last-error text.
#pragma once

// Writes one time-stamped line; a null format closes the log for the rest of the run.
// The first call chooses the file (TOVA_LOGFILE, or a "TOVA_LOGFILE=" setting call).
void tova_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Logs "Error: <text>" and keeps the text as the last error.
void tova_error(const char *text);
const char *tova_last_error(void);

// "[h:mm:ss.hh] " for a time in milliseconds; hours do not wrap. Returns the length.
int tova_format_log_prefix(unsigned long long milliseconds, char *out, int out_size);

// Closes the log and forgets the first-call decision, so a test can choose a file again.
void tova_log_reset(void);
