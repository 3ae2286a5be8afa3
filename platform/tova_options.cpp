// TOVA_OPTIONS is read once, on the first query, and kept for the run. A query looks for
// "[" + name + ":" (the name cut to 60 characters) and reads the value after it.
#include "platform/tova_options.h"
#include "platform/tova_log.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static std::string options_text;
static int options_read;

// The text after "[name:", or null when the option is absent.
static const char *find_option(const char *name)
{
    if (!options_read) {
        const char *env = getenv("TOVA_OPTIONS");
        options_text = env ? env : "";
        options_read = 1;
    }
    char key[64];
    snprintf(key, sizeof key, "[%.60s:", name);
    const char *at = strstr(options_text.c_str(), key);
    return at ? at + strlen(key) : NULL;
}

int tova_option_bool(const char *name, int default_value)
{
    const char *value = find_option(name);
    if (!value)
        return default_value;
    if (strncmp(value, "yes]", 4) == 0 || strncmp(value, "on]", 3) == 0)
        return 1;
    if (strncmp(value, "no]", 3) == 0 || strncmp(value, "off]", 4) == 0)
        return 0;
    tova_log("unrecognized setting for %s\n", name);
    return default_value;
}

int tova_option_int(const char *name, int default_value)
{
    const char *value = find_option(name);
    if (!value)
        return default_value;
    char *end = NULL;
    long number = strtol(value, &end, 10);
    if (end == value) {
        tova_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    // strtol saturates at the range of long; an int option saturates at its own range
    // rather than wrapping into an unrelated value.
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return (int)number;
}

void tova_options_reset(void)
{
    options_text.clear();
    options_read = 0;
}
