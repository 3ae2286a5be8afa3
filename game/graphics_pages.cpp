// The Graphics/Sound Setup page (video mode, cameras, volumes and the four one-press
// graphics presets) and the Advanced Graphics Setup page (terrain and model detail, and
// which rendering paths the driver offers). The presets' values live with the settings;
// the label above the preset buttons names the preset all twelve settings match now, or
// "Custom". A video mode change is asked of the platform, which carries it out between
// frames.
#include "assets/gl_caps.h"
#include "assets/model_draw.h"
#include "assets/text_draw.h"
#include "game/menu.h"
#include "game/settings.h"
#include "game/startup.h"
#include "platform/tova_window.h"
#include "sim/bike_roost.h"

#include <stdio.h>

// Draws two menu pages and passes their key presses to the widgets on them. Each page numbers its
// items from 0, and that number links three places: the hover list, the drawing function and the
// key handler. Drawing highlights the item whose number equals menu_cursor; the key handler lets
// menu_navigate move the cursor first, then hands the key to the item it now names. A change of
// page sets menu_cursor and menu_page_id together. An item added in one place must be added in the
// others, along with the last item number passed to menu_navigate.
int (*graphics_set_video_mode)(tova_window *window, int width, int height, int flags) = tova_set_video_mode;

static button_widget advanced_button = {"Advanced Graphics Setup", {0, 0, 0, 0}};
static button_widget preset_buttons[4] = {{"Use Compatibility Settings", {0, 0, 0, 0}},
                                          {"Use High FPS Settings", {0, 0, 0, 0}},
                                          {"Use Normal Settings", {0, 0, 0, 0}},
                                          {"Use High Detail Settings", {0, 0, 0, 0}}};
static button_widget switch_mode_button = {"Switch To Selected Mode Now", {0, 0, 0, 0}};
static button_widget back_to_graphics_button = {"Back to Graphics/Sound Menu", {0, 0, 0, 0}};

// Items 10 to 16 of the page, in order. Drawing uses entry i for item 10 + i and the key handler
// entry item - 10, while the hover list spells out the same order again. A longer array also
// changes the 16 given to menu_navigate and the 8 in the layout sum below.
static slider_widget *const view_sliders[] = {&fov_slider,
                                              &first_person_height_slider,
                                              &first_person_angle_slider,
                                              &third_person_height_slider,
                                              &third_person_distance_slider,
                                              &volume_slider,
                                              &competitor_volume_slider};

// The index of an entry is its item number, so the order is fixed by the key handler: 0 is the
// back button, 2 to 5 the presets, 10 to 16 the sliders. NULL ends the list.
ui_rect *const graphics_sound_hover[] = {
    &back_button.rect,          &advanced_button.rect,          &preset_buttons[0].rect,
    &preset_buttons[1].rect,    &preset_buttons[2].rect,        &preset_buttons[3].rect,
    &video_mode_choice.rect,    &switch_mode_button.rect,       &hide_rider_choice.rect,
    &rigid_camera_choice.rect,  &fov_slider.rect,               &first_person_height_slider.rect,
    &first_person_angle_slider.rect, &third_person_height_slider.rect, &third_person_distance_slider.rect,
    &volume_slider.rect,        &competitor_volume_slider.rect, NULL};

// Indexed by item number like the list above, with reflections last as item 12.
ui_rect *const advanced_graphics_hover[] = {
    &back_to_graphics_button.rect, &ground_detail_slider.rect,   &ground_texture_levels_slider.rect,
    &ground_texture_resolution_choice.rect, &ground_mipmaps_choice.rect, &compress_textures_choice.rect,
    &terrain_method_choice.rect,   &use_shaders_choice.rect,     &model_detail_slider.rect,
    &model_texture_detail_slider.rect, &roost_density_slider.rect, &lens_flare_choice.rect,
    &reflections_choice.rect,      NULL};

const char *graphics_settings_label(void)
{
    // Indexed by preset number, in the same order as preset_buttons, since button i applies preset
    // i.
    static const char *const labels[] = {"Current Settings: Compatibility", "Current Settings: High FPS",
                                         "Current Settings: Normal", "Current Settings: High Detail"};
    int preset = current_graphics_preset();
    // A negative number means that no preset matches.
    return preset >= 0 ? labels[preset] : "Current Settings: Custom";
}

int terrain_method_available(void)
{
    // Choice 2 alone depends on framebuffer objects; the other choices report available whatever
    // the driver offers.
    return !(terrain_method_choice.current == 2 && !fbo_available);
}

void draw_graphics_sound_page(void)
{
    ui_point cursor, scale;
    menu_page_start("Graphics/Sound Setup", &back_button, &cursor, &scale);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_button(&advanced_button, menu_cursor == 1, &cursor, &scale, ui_button_width, 0);
    // Ends the block that menu_page_start opened, because the rest of the page is laid out in a
    // new one with its own origin.
    ui_end();
    ui_begin(36, 0, -6.125f, &cursor, &scale);
    ui_translate(&cursor, &scale, 12, -1.875f);
    ui_label_box(graphics_settings_label(), ui_label_colours.text, ui_label_colours.box, 23.33f, 0);
    for (int i = 0; i < 4; i++) {
        ui_translate(&cursor, &scale, 0, -1.375f);
        ui_button(&preset_buttons[i], menu_cursor == 2 + i, &cursor, &scale, 23.33f, 0);
    }
    // Takes back the 1.875 and the four steps of 1.375 spent on the label and presets, so the
    // video mode row lands at -9.25 below the block's origin and at its left edge again.
    ui_translate(&cursor, &scale, -12, -9.25f + 1.875f + 4 * 1.375f);
    ui_choice(&video_mode_choice, menu_cursor == 6, &cursor, &scale, 47.33f, 0, 0.5f);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_button(&switch_mode_button, menu_cursor == 7, &cursor, &scale, 47.33f, 0);
    ui_translate(&cursor, &scale, 0, -1.875f);
    ui_choice(&hide_rider_choice, menu_cursor == 8, &cursor, &scale, 47.33f, 0, 0.5f);
    ui_translate(&cursor, &scale, 0, -1.375f);
    ui_choice(&rigid_camera_choice, menu_cursor == 9, &cursor, &scale, 47.33f, 0, 0.5f);
    for (int i = 0; i < (int)(sizeof view_sliders / sizeof view_sliders[0]); i++) {
        ui_translate(&cursor, &scale, 0, -1.375f);
        ui_slider(view_sliders[i], menu_cursor == 10 + i, &cursor, &scale, 47.33f, 0, 0.5f);
    }
    // The height reached by the last slider: -9.25 - 1.375 - 1.875 - 11 = -23.5. The next step is
    // therefore -1.5 and puts the notice at -25. A row added above must be added to this sum too,
    // or the notice moves down with it.
    float used = -9.25f - 1.375f - 1.875f - 1.375f * 8;
    ui_translate(&cursor, &scale, 23.67f, -25 - used);
    draw_text_centred(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
    glTranslatef(0, -1, 0);
    // The driver lines are drawn at three quarters size, so their limits are divided by 0.75 to
    // keep the same width on screen: 12.5 / 0.75 is about 16.67.
    glScalef(0.75f, 0.75f, 1);
    const char *lines[4] = {"Driver info:", gl_caps.vendor, gl_caps.renderer, gl_caps.version};
    for (const char *line : lines) {
        // A driver string may be null, and then leaves an empty line in its place.
        draw_text_centred(1, 1, 1, 1, -12.5f / 0.75f, 12.5f / 0.75f, line ? line : "");
        glTranslatef(0, -1, 0);
    }
    ui_end();
}

static void switch_video_mode(void)
{
    // Option 1 takes its size from xres and yres and passes no flags; the other options index
    // video_mode_sizes. The call goes through the pointer, so whatever was put there receives the
    // request.
    int option = video_mode_choice.current;
    if (option == 1)
        graphics_set_video_mode(main_window, xres, yres, 0);
    else
        graphics_set_video_mode(main_window, video_mode_sizes[option][0], video_mode_sizes[option][1], 0x200);
}

void graphics_sound_key(unsigned key)
{
    menu_navigate(key, 16);
    // Read after menu_navigate, so a key that moves the cursor is then offered to the item it
    // moved to.
    int item = menu_cursor;
    switch (item) {
    case 0:
        if (ui_button_pressed(&back_button, key)) {
            // Item numbers mean something else on the next page, so the cursor restarts at 0.
            menu_cursor = 0;
            menu_page_id = menu_main;
        }
        return;
    case 1:
        if (ui_button_pressed(&advanced_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_advanced_graphics;
        }
        return;
    case 2:
    case 3:
    case 4:
    case 5:
        if (ui_button_pressed(&preset_buttons[item - 2], key))
            apply_graphics_preset(item - 2);
        return;
    case 6: ui_choice_key(&video_mode_choice, key); return;
    case 7:
        if (ui_button_pressed(&switch_mode_button, key))
            switch_video_mode();
        return;
    case 8: ui_choice_key(&hide_rider_choice, key); return;
    case 9: ui_choice_key(&rigid_camera_choice, key); return;
    // Items 10 to 16; item 12 is view_sliders[2], the first-person angle. The index relies on
    // menu_navigate keeping the cursor within 0 to 16.
    default: ui_slider_key(view_sliders[item - 10], key); return;
    }
}

static void availability_box(int available)
{
    static const float no_text[4] = {0, 0, 0, 1}, no_box[4] = {1, 0, 0, 0.5f};
    static const float yes_text[4] = {0.9f, 0.9f, 0.9f, 1}, yes_box[4] = {0, 1, 0, 0.5f};
    // The box is placed in a pushed matrix so that the rows below keep their left edge.
    glPushMatrix();
    glTranslatef(31.67f + 3 * ui_border, 0, 0);
    // The box starts three borders after the 31.67 wide choice and ends at 31.67 + 10.996668 -
    // 0.67 = 41.99667, level with the right edge of the full-width rows.
    ui_label_box(available ? "Available" : "Not Available", available ? yes_text : no_text,
                 available ? yes_box : no_box, 10.996668f - 3 * ui_border - 0.67f, 0.5f);
    glPopMatrix();
}

void draw_advanced_graphics_page(void)
{
    ui_point cursor, scale;
    menu_page_start("Advanced Graphics Setup", &back_to_graphics_button, &cursor, &scale);
    // The loop steps down 1.375 before drawing each row, so that much is given back here and item
    // 1 lands 2.875 down.
    ui_translate(&cursor, &scale, 0, -2.875f + 1.375f);
    // Both arrays are indexed by item number, and each item from 1 to 12 is set in exactly one of
    // them. Entry 0 stays empty because the back button goes to menu_page_start.
    slider_widget *sliders[13] = {};
    choice_widget *choices[13] = {};
    sliders[1] = &ground_detail_slider;
    sliders[2] = &ground_texture_levels_slider;
    choices[3] = &ground_texture_resolution_choice;
    choices[4] = &ground_mipmaps_choice;
    choices[5] = &compress_textures_choice;
    choices[6] = &terrain_method_choice;
    choices[7] = &use_shaders_choice;
    sliders[8] = &model_detail_slider;
    sliders[9] = &model_texture_detail_slider;
    sliders[10] = &roost_density_slider;
    choices[11] = &lens_flare_choice;
    choices[12] = &reflections_choice;
    for (int item = 1; item <= 12; item++) {
        ui_translate(&cursor, &scale, 0, -1.375f);
        int on = menu_cursor == item;
        if (sliders[item]) {
            ui_slider(sliders[item], on, &cursor, &scale, 41.99667f, 0, 0.5f);
        } else if (item == 6 || item == 7) {
            // The narrower row needs a larger fraction to divide at the same place: 31.67 *
            // 0.66303545 and 41.99667 * 0.5 both give about 20.998.
            ui_choice(choices[item], on, &cursor, &scale, 31.67f, 0, 0.66303545f);
            availability_box(item == 6 ? terrain_method_available() : shader_capable);
        } else {
            ui_choice(choices[item], on, &cursor, &scale, 41.99667f, 0, 0.5f);
        }
    }
    ui_end();
}

void advanced_graphics_key(unsigned key)
{
    menu_navigate(key, 12);
    switch (menu_cursor) {
    case 0:
        if (ui_button_pressed(&back_to_graphics_button, key)) {
            menu_cursor = 0;
            menu_page_id = menu_graphics;
        }
        return;
    case 1: ui_slider_key(&ground_detail_slider, key); return;
    case 2: ui_slider_key(&ground_texture_levels_slider, key); return;
    case 3: ui_choice_key(&ground_texture_resolution_choice, key); return;
    case 4: ui_choice_key(&ground_mipmaps_choice, key); return;
    case 5: ui_choice_key(&compress_textures_choice, key); return;
    case 6: ui_choice_key(&terrain_method_choice, key); return;
    case 7: ui_choice_key(&use_shaders_choice, key); return;
    case 8: ui_slider_key(&model_detail_slider, key); return;
    case 9: ui_slider_key(&model_texture_detail_slider, key); return;
    case 10:
        ui_slider_key(&roost_density_slider, key);
        // The roost code reads its own integer, so the slider's value is copied after each key,
        // with the fraction dropped.
        roost_frequency = (int)roost_density_slider.value;
        return;
    case 11: ui_choice_key(&lens_flare_choice, key); return;
    default:
        ui_choice_key(&reflections_choice, key);
        // Copied out of the widget so that the new choice is in force at once.
        reflections_enabled = reflections_choice.current;
        return;
    }
}
