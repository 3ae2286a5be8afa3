/*
 * Opens real SDL windows, with and without an OpenGL context, and checks what the window layer
 * reports about frames, sizes, events, key names and video modes. Changes travel through the
 * message pump: a resize or a mode request shows in the window's fields after tova_pump_messages,
 * and close requests come out of tova_poll_event. Drawing happens between tova_begin_frame and
 * tova_end_frame. SDL's video subsystem, the log and the event clocks are shared by the whole
 * process, so tests close their windows and put back what they replaced. A display is needed, and
 * the close-button test needs X11.
 */
#include "platform/tova_gl_window.h"
#include "platform/tova_input.h"
#include "platform/tova_keys.h"
#include "platform/tova_log.h"
#include "platform/tova_window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
// After gtest: X11's macros (None, Bool, Status) would break its headers.
#include <SDL_syswm.h>
#undef None
#undef Bool
#undef Status

#include "support/test_support.h"

// Returns through pointers because googletest's ASSERT macros need a void function. If the query
// fails, the caller's values stay as they were.
static void desktop_size(int *width, int *height)
{
    // No window is open yet, so video is started just for the query. SDL counts these calls, and
    // the quit below undoes only this one.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_DisplayMode mode;
    ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &mode)) << SDL_GetError();
    *width = mode.w;
    *height = mode.h;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(GlWindow, OpensAtTheSizeAskedOrTheScreensSize)
{
    int screen_width = 0, screen_height = 0;
    desktop_size(&screen_width, &screen_height);
    struct {
        int width, height;
        int expect_width, expect_height;
    } cases[] = {
        {320, 240, 320, 240},
        {0, 0, screen_width, screen_height},
    };
    for (const auto &c : cases) {
        tova_window *window = tova_open_gl_window("size", c.width, c.height, 32, 0, 16, 0, 0);
        ASSERT_NE(nullptr, window);
        // Read before any frame or pump, so the open itself has to fill in the client size.
        EXPECT_EQ(c.expect_width, window->client_width);
        tova_frame *frame = tova_begin_frame(window);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(c.expect_width, frame->width);
        EXPECT_EQ(c.expect_height, frame->height);
        // An OpenGL frame is drawn through the context, so it offers no pixel memory.
        EXPECT_EQ(nullptr, frame->pixels);
        EXPECT_EQ(1, tova_end_frame(window));
        tova_close_gl_window(window);
    }
}

TEST(GlWindow, FrameClearsToAColourThatReadsBack)
{
    tova_window *window = tova_open_gl_window("clear", 64, 48, 32, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, tova_begin_frame(window));
    // As bytes these are 0.2 × 255 = 51, 0.6 × 255 = 153 and 0.8 × 255 = 204; the checks allow 1
    // either way for rounding. Alpha is not checked.
    glClearColor(0.2f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Must happen before tova_end_frame, since the back buffer's contents are undefined after a
    // swap.
    glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(51, pixel[0], 1);
    EXPECT_NEAR(153, pixel[1], 1);
    EXPECT_NEAR(204, pixel[2], 1);
    EXPECT_EQ(1, tova_end_frame(window));
    // One frame at a time: a second begin inside a frame gives none.
    ASSERT_NE(nullptr, tova_begin_frame(window));
    EXPECT_EQ(nullptr, tova_begin_frame(window));
    tova_end_frame(window);
    tova_close_gl_window(window);
}

TEST(GlWindow, NextFrameReportsTheNewSizeAfterAResize)
{
    tova_window *window = tova_open_gl_window("resize", 200, 150, 16, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    SDL_SetWindowSize(window->handle, 300, 220);
    // The window system may answer the resize late, so this pumps for up to 200 × 5 ms, one
    // second, until the new width arrives.
    for (int i = 0; i < 200 && window->client_width != 300; i++) {
        tova_pump_messages(window);
        SDL_Delay(5);
    }
    EXPECT_EQ(300, window->client_width);
    EXPECT_EQ(220, window->client_height);
    tova_frame *frame = tova_begin_frame(window);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(300, frame->width);
    EXPECT_EQ(220, frame->height);
    tova_end_frame(window);
    tova_close_gl_window(window);
}

TEST(GlWindow, NoFrameWhilePausedOrWithoutAContext)
{
    tova_window *window = tova_open_gl_window("paused", 64, 64, 16, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    window->paused = 1;
    EXPECT_EQ(nullptr, tova_begin_frame(window));
    window->paused = 0;
    // Paused is already back to 0, so the refusal that follows can come only from the window being
    // hidden. The test does not pump in between: hiding and showing must count at once.
    SDL_HideWindow(window->handle);
    EXPECT_EQ(nullptr, tova_begin_frame(window));
    SDL_ShowWindow(window->handle);
    EXPECT_NE(nullptr, tova_begin_frame(window));
    tova_end_frame(window);
    tova_close_gl_window(window);

    // A window from tova_open_window has no OpenGL context, so begin gives no frame and end
    // reports 0.
    tova_window *plain = tova_open_window("plain", 64, 64, 16);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, tova_begin_frame(plain));
    EXPECT_EQ(0, tova_end_frame(plain));
    tova_close_window(plain);
}

// GLX refuses what it cannot meet; the open eases the request step by step instead.
TEST(GlWindow, UnmetAccumulationAndStencilRequestsAreDroppedInTurn)
{
    temp_folder folder;
    std::string log_path = folder.file("log.txt");
    scoped_env log_file("TOVA_LOGFILE", log_path.c_str());
    // Makes the log start afresh, so that it picks up the path just put in the environment.
    tova_log_reset();
    // The last two arguments ask for 255 stencil bits and 1024 accumulation bits, as the log lines
    // below show. The open must still succeed, and the red pixel proves that the eased context
    // draws.
    tova_window *window = tova_open_gl_window("retries", 64, 64, 32, 0, 16, 255, 1024);
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, tova_begin_frame(window));
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4];
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(255, pixel[0]);
    tova_end_frame(window);
    tova_close_gl_window(window);
    tova_log(NULL);
    tova_log_reset();
    std::string log = read_bytes(log_path);
    // The "] " closes the time stamp, so the match covers the message from its first word.
    // Comparing the two positions proves that accumulation is given up before stencil.
    size_t accumulation = log.find("] No pixel format with 1024 accumulation bits; trying without\n");
    size_t stencil = log.find("] No pixel format with 255 stencil bits; trying without\n");
    ASSERT_NE(std::string::npos, accumulation) << log;
    ASSERT_NE(std::string::npos, stencil) << log;
    EXPECT_LT(accumulation, stencil);
}

TEST(GlWindow, ChannelSizesForAColourDepth)
{
    struct {
        int colour_bits, red, green, blue;
    } cases[] = {{32, 8, 8, 8}, {24, 8, 8, 8}, {16, 5, 6, 5}, {15, 5, 5, 5}, {8, 2, 4, 2}, {0, 0, 0, 0}};
    for (const auto &c : cases) {
        int red, green, blue;
        tova_gl_channel_bits(c.colour_bits, &red, &green, &blue);
        EXPECT_EQ(c.red, red) << c.colour_bits;
        EXPECT_EQ(c.green, green) << c.colour_bits;
        EXPECT_EQ(c.blue, blue) << c.colour_bits;
    }
}

// A small window with the events of its opening taken, so a test sees only its own.
static tova_window *open_quiet_window(const char *title)
{
    tova_window *window = tova_open_window(title, 64, 64, 16);
    unsigned code;
    int pressed;
    // Polls until nothing is left. A failed open skips the loop and returns NULL for the test's
    // own assertion to catch.
    while (window && tova_poll_event(window, &code, &pressed)) {
    }
    return window;
}

// The close button, SDL's quit and the signals that end a run all ask the game to close,
// and none of them closes the window.
TEST(Window, CloseRequestsArriveAsCloseEventsWithTheWindowOpen)
{
    tova_window *window = open_quiet_window("close");
    ASSERT_NE(nullptr, window);
    unsigned code;
    int pressed;
    enum { push_quit, push_window_close, send_interrupt, send_terminate };
    for (int how : {push_quit, push_window_close, send_interrupt, send_terminate}) {
        SDL_Event event = {};
        if (how == push_quit) {
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        } else if (how == push_window_close) {
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            event.window.windowID = window->handle_id;
            SDL_PushEvent(&event);
        } else {
            // raise returns only after the signal's handler has run, so the request is there for
            // the next poll. With no handler installed, either signal would end the whole test
            // run.
            raise(how == send_interrupt ? SIGINT : SIGTERM);
        }
        ASSERT_EQ(1, tova_poll_event(window, &code, &pressed)) << how;
        EXPECT_EQ(0xDEADu, code) << how;
        EXPECT_EQ(1, pressed) << how;
        // Each request must give exactly one close event; a second one would show up here.
        EXPECT_EQ(0, tova_poll_event(window, &code, &pressed)) << how;
        EXPECT_NE(nullptr, SDL_GetWindowFromID(window->handle_id)) << how;
    }
    tova_close_window(window);
}

// The close button as the X server delivers it: WM_DELETE_WINDOW to the window, after
// which SDL sends a window-close event and then, for its last window, a quit event.
// libX11 is SDL's own dependency; it is reached at run time so the tests need not link it.
static int press_close_button(SDL_Window *handle)
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version to know the layout of the structure, so it must be
    // filled in first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(handle, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    // RTLD_NOLOAD finds the copy SDL already has in the process; only if there is none does the
    // next call load it.
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11)
        return 0;
    // The types are spelled out by hand, with int where X11 says Bool or Status, because those
    // macros are undefined above.
    auto intern = (Atom(*)(Display *, const char *, int))dlsym(x11, "XInternAtom");
    auto send = (int (*)(Display *, Window, int, long, XEvent *))dlsym(x11, "XSendEvent");
    auto flush = (int (*)(Display *))dlsym(x11, "XFlush");
    if (!intern || !send || !flush)
        return 0;
    Display *display = info.info.x11.display;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.window;
    event.xclient.message_type = intern(display, "WM_PROTOCOLS", 0);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)intern(display, "WM_DELETE_WINDOW", 0);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is SDL itself.
    send(display, info.info.x11.window, 0, NoEventMask, &event);
    // Xlib buffers its requests; without the flush the event might not leave while the test waits
    // for it.
    flush(display);
    return 1;
}

TEST(Window, OnePressOfTheCloseButtonQueuesOneClose)
{
    tova_window *window = open_quiet_window("close button");
    ASSERT_NE(nullptr, window);
    unsigned code;
    int pressed;
    ASSERT_EQ(1, press_close_button(window->handle));
    int closes = 0;
    // The event makes a round trip through the X server, so this waits up to 50 × 10 ms and stops
    // at the first close.
    for (int pump = 0; pump < 50 && closes == 0; pump++) {
        SDL_Delay(10);
        while (tova_poll_event(window, &code, &pressed))
            closes += code == 0xDEADu;
    }
    // Whatever SDL still holds of this close comes out now, or never.
    SDL_Delay(20);
    // Catches the quit event that SDL sends after the window-close event: the two must count as
    // one close, so a second 0xDEAD here would make the total 2.
    while (tova_poll_event(window, &code, &pressed))
        closes += code == 0xDEADu;
    EXPECT_EQ(1, closes);
    tova_close_window(window);
}

// Two clocks for the stamps: the game's, stepped by the test, and SDL's, running 100 ppm
// fast from an arbitrary start.
static unsigned long long fake_game_ms;
static unsigned long long fake_game_clock(void)
{
    return fake_game_ms;
}
static unsigned long long fake_sdl_clock(void)
{
    // The extra term gains 1 ms for each 10,000 ms of game time, which makes 360 ms over the hour.
    return 5000 + fake_game_ms + fake_game_ms / 10000;
}

TEST(Window, EventTimesFollowTheGameClockThroughAnHourOfDrift)
{
    fake_game_ms = 1000;
    // In place before the window opens, so that no part of its life runs on the real clocks.
    tova_set_event_clocks(fake_sdl_clock, fake_game_clock);
    tova_window *window = tova_open_window("drift", 64, 64, 16);
    ASSERT_NE(nullptr, window);
    long long worst = 0;
    for (int pump = 0; pump < 36000; pump++) {  // one pump each 100 ms for an hour
        fake_game_ms += 100;
        // The pump gives the window its chance to compare the clocks again. An offset fixed at the
        // open would end about 360 ms out, far past the 2 ms allowed.
        tova_pump_messages(window);
        // An event SDL stamped 15 ms before this pump.
        unsigned sdl_time = (unsigned)(fake_sdl_clock() - 15);
        unsigned seconds, microseconds;
        tova_event_stamp(window, sdl_time, &seconds, &microseconds);
        long long stamped = (long long)seconds * 1000 + microseconds / 1000;
        long long error = stamped - ((long long)fake_game_ms - 15);
        if (error < 0)
            error = -error;
        if (error > worst)
            worst = error;
    }
    EXPECT_LE(worst, 2);
    tova_close_window(window);
    tova_set_event_clocks(NULL, NULL);
}

// Key names asked for before video is up must not stand for the whole run.
TEST(Window, SystemKeyNamesComeOnceVideoIsUp)
{
    // Holds only if the tests before this one closed their windows and so shut video down.
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    // The result is ignored; the call is there to show that an early answer is not kept.
    tova_system_key_name(0x1C);
    tova_window *window = tova_open_window("names", 64, 64, 16);
    ASSERT_NE(nullptr, window);
    EXPECT_STREQ("Return", tova_system_key_name(0x1C));
    unsigned code = 0;
    EXPECT_EQ(1, tova_lookup_input(window, &code, "Return"));
    EXPECT_EQ(0x101Cu, code);
    tova_close_window(window);
}

TEST(GlWindow, VideoModeChangeWaitsForTheFrameToEnd)
{
    tova_window *window = tova_open_gl_window("mode in frame", 200, 100, 16, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, tova_begin_frame(window));
    tova_set_video_mode(window, 0, 0, tova_open_fullscreen);
    tova_pump_messages(window);
    EXPECT_FALSE(window->flags & tova_window_in_fullscreen);
    tova_end_frame(window);
    // No new request is made: the one from inside the frame must have been kept for this pump.
    tova_pump_messages(window);
    EXPECT_TRUE(window->flags & tova_window_in_fullscreen);
    tova_close_gl_window(window);
}

TEST(Window, FixedSizeWindowIgnoresFullscreenRequests)
{
    tova_window *window = tova_open_window("fixed", 200, 100, 16 | tova_open_fixed_size);
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(window->flags & tova_window_resizable);
    // The request reports 1 even though a fixed-size window will not act on it; the checks after
    // the pump show the mode and the 200 by 100 size unchanged.
    EXPECT_EQ(1, tova_set_video_mode(window, 800, 600, tova_open_fullscreen));
    tova_pump_messages(window);
    EXPECT_FALSE(window->flags & tova_window_in_fullscreen);
    int width, height;
    SDL_GetWindowSize(window->handle, &width, &height);
    EXPECT_EQ(200, width);
    EXPECT_EQ(100, height);
    EXPECT_FALSE(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN);
    tova_close_window(window);
}

TEST(Window, VideoModeRequestsTakeEffectAtTheNextPump)
{
    tova_window *window = tova_open_window("modes", 200, 100, 16);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->flags & tova_window_resizable);
    tova_set_video_mode(window, 0, 0, tova_open_fullscreen);
    EXPECT_FALSE(window->flags & tova_window_in_fullscreen);
    tova_pump_messages(window);
    EXPECT_TRUE(window->flags & tova_window_in_fullscreen);
    // The switch must not leave the window paused, since a paused window gets no frames.
    EXPECT_EQ(0, window->paused);
    // Without the fullscreen flag the request leads back to a window, at the size named here and
    // not the 200 by 100 it was opened with.
    tova_set_video_mode(window, 320, 240, 0);
    tova_pump_messages(window);
    EXPECT_FALSE(window->flags & tova_window_in_fullscreen);
    EXPECT_FALSE(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN);
    int width, height;
    SDL_GetWindowSize(window->handle, &width, &height);
    EXPECT_EQ(320, width);
    EXPECT_EQ(240, height);
    tova_close_window(window);
}
