// Keys are known to the game by set-1 scan codes: 7 bits of code and 0x100 for the keys
// that arrive with the extended prefix (Right Ctrl, the arrows, Keypad Enter...). SDL
// reports its own layout-independent scancodes, so one table maps them; a key it does
// not list has no scan code and queues nothing.
//
// Names come from two places: the system's name of a key (SDL's name of the key that
// the current layout puts at that position), built once on first use with video up and kept, and the
// fixed table below, whose names stay the same on every system so that stored bindings
// keep working.
#include "platform/tova_keys.h"
#include "platform/tova_names.h"

#include <SDL.h>

struct scan_map_row {
    SDL_Scancode sdl;
    int scan_code;
};

// Where two SDL scancodes give one scan code, the first row is the one named.
static const scan_map_row scan_map[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},            {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},            {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},            {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},            {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},            {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},            {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},            {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},            {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},            {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},            {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_NONUSHASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},            {SDL_SCANCODE_C, 0x2E},           {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},            {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},        {SDL_SCANCODE_PERIOD, 0x34},      {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_CAPSLOCK, 0x3A},    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},           {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},           {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},           {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_PAUSE, 0x45},        {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},         {SDL_SCANCODE_KP_9, 0x49},        {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},      {SDL_SCANCODE_KP_1, 0x4F},        {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_SYSREQ, 0x54},       {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_KP_EQUALS, 0x59},   {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},          {SDL_SCANCODE_F15, 0x66},         {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},          {SDL_SCANCODE_F18, 0x69},         {SDL_SCANCODE_F19, 0x6A},
    {SDL_SCANCODE_F20, 0x6B},          {SDL_SCANCODE_F21, 0x6C},         {SDL_SCANCODE_F22, 0x6D},
    {SDL_SCANCODE_F23, 0x6E},          {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_F24, 0x76},          {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_COMMA, 0x7E},
    {SDL_SCANCODE_AUDIOPREV, 0x110},   {SDL_SCANCODE_AUDIONEXT, 0x119},  {SDL_SCANCODE_KP_ENTER, 0x11C},
    {SDL_SCANCODE_RCTRL, 0x11D},       {SDL_SCANCODE_MUTE, 0x120},       {SDL_SCANCODE_CALCULATOR, 0x121},
    {SDL_SCANCODE_AUDIOPLAY, 0x122},   {SDL_SCANCODE_AUDIOSTOP, 0x124},  {SDL_SCANCODE_VOLUMEDOWN, 0x12E},
    {SDL_SCANCODE_VOLUMEUP, 0x130},    {SDL_SCANCODE_AC_HOME, 0x132},    {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_RALT, 0x138},       {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_HOME, 0x147},        {SDL_SCANCODE_UP, 0x148},         {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_LEFT, 0x14B},        {SDL_SCANCODE_RIGHT, 0x14D},      {SDL_SCANCODE_END, 0x14F},
    {SDL_SCANCODE_DOWN, 0x150},        {SDL_SCANCODE_PAGEDOWN, 0x151},   {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_DELETE, 0x153},      {SDL_SCANCODE_LGUI, 0x15B},       {SDL_SCANCODE_RGUI, 0x15C},
    {SDL_SCANCODE_APPLICATION, 0x15D}, {SDL_SCANCODE_POWER, 0x15E},      {SDL_SCANCODE_SLEEP, 0x15F},
    {SDL_SCANCODE_AC_SEARCH, 0x165},   {SDL_SCANCODE_AC_BOOKMARKS, 0x166}, {SDL_SCANCODE_AC_REFRESH, 0x167},
    {SDL_SCANCODE_AC_STOP, 0x168},     {SDL_SCANCODE_AC_FORWARD, 0x169}, {SDL_SCANCODE_AC_BACK, 0x16A},
    {SDL_SCANCODE_COMPUTER, 0x16B},    {SDL_SCANCODE_MAIL, 0x16C},       {SDL_SCANCODE_MEDIASELECT, 0x16D},
};

// M is 50 and N is 49, as the keyboard sends them.
static const tova_key_row key_table[] = {
    {1, "Esc"},          {11, "0"},           {2, "1"},            {3, "2"},           {4, "3"},
    {5, "4"},            {6, "5"},            {7, "6"},            {8, "7"},           {9, "8"},
    {10, "9"},           {30, "A"},           {48, "B"},           {46, "C"},          {32, "D"},
    {18, "E"},           {33, "F"},           {34, "G"},           {35, "H"},          {23, "I"},
    {36, "J"},           {37, "K"},           {38, "L"},           {50, "M"},          {49, "N"},
    {24, "O"},           {25, "P"},           {16, "Q"},           {19, "R"},          {31, "S"},
    {20, "T"},           {22, "U"},           {47, "V"},           {17, "W"},          {45, "X"},
    {21, "Y"},           {44, "Z"},           {12, "-"},           {13, "="},          {26, "["},
    {27, "]"},           {39, ";"},           {40, "'"},           {41, "`"},          {43, "\\"},
    {51, ","},           {52, "."},           {53, "/"},           {14, "Backspace"},  {15, "Tab"},
    {28, "Enter"},       {29, "Left Ctrl"},   {42, "Left Shift"},  {54, "Right Shift"}, {57, "Space"},
    {57, " "},           {58, "Caps Lock"},   {285, "Right Ctrl"}, {338, "Insert"},    {339, "Delete"},
    {327, "Home"},       {335, "End"},        {329, "Page Up"},    {337, "Page Down"}, {328, "Up"},
    {336, "Down"},       {331, "Left"},       {333, "Right"},      {59, "F1"},         {60, "F2"},
    {61, "F3"},          {62, "F4"},          {63, "F5"},          {64, "F6"},         {65, "F7"},
    {66, "F8"},          {67, "F9"},          {68, "F10"},         {87, "F11"},        {88, "F12"},
    {69, "Pause"},       {325, "Num Lock"},   {309, "Keypad /"},   {55, "Keypad *"},   {74, "Keypad -"},
    {71, "Keypad 7"},    {72, "Keypad 8"},    {73, "Keypad 9"},    {78, "Keypad +"},   {75, "Keypad 4"},
    {76, "Keypad 5"},    {77, "Keypad 6"},    {79, "Keypad 1"},    {80, "Keypad 2"},   {81, "Keypad 3"},
    {284, "Keypad Enter"}, {82, "Keypad 0"},  {83, "Keypad ."},
};

static const char *system_names[512];

int tova_scan_code_from_sdl(int sdl_scancode)
{
    for (const scan_map_row &row : scan_map)
        if (row.sdl == sdl_scancode)
            return row.scan_code;
    return 0;
}

int tova_sdl_from_scan_code(int scan_code)
{
    for (const scan_map_row &row : scan_map)
        if (row.scan_code == scan_code)
            return row.sdl;
    return SDL_SCANCODE_UNKNOWN;
}

const tova_key_row *tova_key_table(int *out_count)
{
    *out_count = (int)(sizeof key_table / sizeof key_table[0]);
    return key_table;
}

static void build_system_names(void)
{
    const char *empty = tova_intern("");
    for (int code = 0; code < 512; code++) {
        SDL_Scancode sdl = (SDL_Scancode)tova_sdl_from_scan_code(code);
        const char *name = "";
        if (sdl != SDL_SCANCODE_UNKNOWN)
            name = SDL_GetKeyName(SDL_GetKeyFromScancode(sdl));
        // SDL's text may sit in a buffer it reuses, so it is copied at once.
        const char *interned = tova_intern(name ? name : "");
        system_names[code] = interned ? interned : empty;
    }
}

const char *tova_system_key_name(int scan_code)
{
    // Without video SDL knows no key names yet: asked then, the names are not built, so
    // the fixed names answer until a window opens.
    if (!system_names[0]) {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return "";
        build_system_names();
    }
    if (scan_code < 0 || scan_code > 511 || !system_names[scan_code])
        return "";
    return system_names[scan_code];
}
