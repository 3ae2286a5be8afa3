// Key scan codes: SDL's scancodes mapped to the set-1 scan codes the game's bindings use,
// and the names of keys.
#pragma once

struct tova_key_row {
    int scan_code;
    const char *name;
};

// The scan code (9 bits, 0x100 for an extended key) for an SDL scancode, or 0 for none.
int tova_scan_code_from_sdl(int sdl_scancode);
// An SDL scancode giving that scan code, or 0 (SDL_SCANCODE_UNKNOWN).
int tova_sdl_from_scan_code(int scan_code);

// The fixed table of key names, in its order; the count through out_count.
const tova_key_row *tova_key_table(int *out_count);
// The system's interned name of a scan code (0..511), an empty text where it has none.
const char *tova_system_key_name(int scan_code);
