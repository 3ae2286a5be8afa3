// Platform options: "[name:value]" settings anywhere in the TOVA_OPTIONS variable.
#pragma once

// "yes]"/"on]" give 1, "no]"/"off]" give 0; anything else is logged and gives the default.
int tova_option_bool(const char *name, int default_value);
// A decimal number as strtol reads it; no digits is logged and gives the default.
int tova_option_int(const char *name, int default_value);

// Forgets the text read from TOVA_OPTIONS so the next query reads it again.
void tova_options_reset(void);
