// The log: one file for the whole program, shared by the game thread, the audio thread
// and anything else that reports. The first call decides the file: TOVA_LOGFILE when it
// is set, else the name a "TOVA_LOGFILE=" setting call gives. A leading ">" is skipped,
// ">>" appends, and TOVA_LOGFILE_FLAGS replaces the fopen mode. Once closed (null
// format) the log stays closed. Every line starts with the time since the clock's
// origin, and one mutex keeps lines whole when several threads write.
#include "platform/tova_log.h"
#include "platform/tova_time.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static FILE *log_stream;
static int log_first_call_done;
static int log_closed_for_good;
static char last_error_text[512] = "Unknown";

static const char setting_prefix[] = "TOVA_LOGFILE=";

int tova_format_log_prefix(unsigned long long milliseconds, char *out, int out_size)
{
    unsigned long long hundredths = milliseconds / 10;
    unsigned long long seconds = hundredths / 100;
    unsigned long long minutes = seconds / 60;
    unsigned long long hours = minutes / 60;
    return snprintf(out, (size_t)out_size, "[%llu:%02u:%02u.%02u] ", hours,
                    (unsigned)(minutes % 60), (unsigned)(seconds % 60), (unsigned)(hundredths % 100));
}

static void write_line_locked(const char *text)
{
    if (!log_stream)
        return;
    char prefix[64];
    tova_format_log_prefix(tova_time_ms(), prefix, sizeof prefix);
    fputs(prefix, log_stream);
    fputs(text, log_stream);
    fflush(log_stream);
}

// Decides the log file on the first call. Returns 1 when the call was a setting call.
static int open_log_locked(const char *text)
{
    int is_setting = strncmp(text, setting_prefix, sizeof setting_prefix - 1) == 0;
    const char *name = getenv("TOVA_LOGFILE");
    if (name && !*name)
        name = NULL;  // an empty variable counts as unset, as on the platform we follow
    if (!name && is_setting)
        name = text + sizeof setting_prefix - 1;
    if (name && *name) {
        const char *mode = "w";
        if (*name == '>') {
            name++;
            if (*name == '>') {
                name++;
                mode = "a";
            }
        }
        const char *flags = getenv("TOVA_LOGFILE_FLAGS");
        if (flags && *flags)
            mode = flags;
        log_stream = fopen(name, mode);
        if (log_stream) {
            char line[1200];
            snprintf(line, sizeof line, "Logfile \"%.1100s\" opened\n", name);
            write_line_locked(line);
            write_line_locked("TOVA 0.31\n");
        }
    }
    return is_setting;
}

void tova_log(const char *format, ...)
{
    pthread_mutex_lock(&log_lock);
    if (!format) {
        if (log_stream)
            fclose(log_stream);
        log_stream = NULL;
        log_first_call_done = 1;
        log_closed_for_good = 1;
        pthread_mutex_unlock(&log_lock);
        return;
    }
    if (log_closed_for_good) {
        pthread_mutex_unlock(&log_lock);
        return;
    }
    char buffer[4096];
    char *text = buffer;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A long line (the driver's extension list) is written whole, never cut off
    // before its newline.
    if (length >= (int)sizeof buffer) {
        char *long_text = (char *)malloc((size_t)length + 1);
        if (long_text) {
            va_start(args, format);
            vsnprintf(long_text, (size_t)length + 1, format, args);
            va_end(args);
            text = long_text;
        }
    }
    int setting = 0;
    if (!log_first_call_done) {
        log_first_call_done = 1;
        setting = open_log_locked(text);
    }
    if (!setting && (unsigned char)format[0] != 0x13)
        write_line_locked(text);
    pthread_mutex_unlock(&log_lock);
    if (text != buffer)
        free(text);
}

void tova_error(const char *text)
{
    tova_log("Error: %s\n", text);
    pthread_mutex_lock(&log_lock);
    snprintf(last_error_text, sizeof last_error_text, "%s", text);
    pthread_mutex_unlock(&log_lock);
}

const char *tova_last_error(void)
{
    return last_error_text;
}

void tova_log_reset(void)
{
    pthread_mutex_lock(&log_lock);
    if (log_stream)
        fclose(log_stream);
    log_stream = NULL;
    log_first_call_done = 0;
    log_closed_for_good = 0;
    snprintf(last_error_text, sizeof last_error_text, "Unknown");
    pthread_mutex_unlock(&log_lock);
}
