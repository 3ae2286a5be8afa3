// Console lines: one table of lines with what they print, return and change; hostile
// lines that must stay inside their folders; the history keys; chat through a fake open
// socket; and setup files written and read back.
#include "core/console.h"
#include "core/vfile.h"
#include "game/camera_keyframes.h"
#include "game/cameras.h"
#include "game/console_commands.h"
#include "game/console_page.h"
#include "game/demo_files.h"
#include "game/frame_loop.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "net/net_client.h"
#include "sim/bike_record.h"
#include "support/test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <math.h>
#include <string>

// Puts the globals a console line reads or changes into a known state. It owns the bike that
// stands in for a followed rider.
class Console : public ::testing::Test {
  protected:
    temp_folder user;
    std::string user_root = user.file("Varnak/");
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    bike_record *bike = nullptr;

    // Also called by hand before each row of the command table, so it must be able to run many
    // times within one test.
    void SetUp() override
    {
        file_system_shutdown();
        make_folders(user_root.c_str());
        // Gives each fixed input a distinct code, so that key() can press one by its index.
        for (int i = 0; i < fixed_input_count; i++)
            fixed_input_codes[i] = 1000 + i;
        console_clear();
        net_client_reset();
        // With the clock at 100 and the last chat at 0, a first chat line is never too soon.
        game_clock = 100;
        chat_last_time = 0;
        fov_slider.value = 110;
        map_scale = 1;
        message_lines = 5;
        draw_fps = 0;
        followed_slot = 0;
        demo_recording = demo_recording_record();
        free_camera = track_camera();
    }
    void TearDown() override
    {
        follow_bike(false);
        net_client_reset();
        file_system_shutdown();
    }
    // Puts a bike in slot 0, the followed one, or takes it away. Asking twice for the same state
    // does nothing. The slot is cleared before the delete, so it never points at a freed bike.
    void follow_bike(bool on)
    {
        if (on && !bike) {
            bike = new bike_record();
            bike->definition.bike_class = "250f";
            rider_slots[0] = bike;
            rider_slot_kind[0] = 0;
        } else if (!on && bike) {
            rider_slots[0] = nullptr;
            delete bike;
            bike = nullptr;
        }
    }
    void key(int which) { console_key(1000 + which); }
};

TEST_F(Console, LinesPrintReturnAndChange)
{
    vfile *recording = (vfile *)1;  // only tested against null
    // Numbers are clamped: fov 200 becomes 170, and mapscale 0.01 and inf become 0.125 and 8,
    // while nan gives 1. "/fovx" is still taken as fov. A demo name keeps its first word and gets
    // ".vkdemo" unless it already has it. Camera angles are typed in degrees and stored in
    // radians, 90 as pi/2. In the frame histogram, entry 0 prints as 128 and entry 7 as 1, and
    // printing clears both.
    struct {
        const char *line;
        // Runs after SetUp and before the line, to arrange what this row needs, such as a
        // recording or a followed bike.
        std::function<void()> before;
        // What console_execute returns: 0 for a line it did not accept, 1 for one it handled, even
        // when all it did was print a usage or error message.
        int result;
        const char *printed;  // the newest line; "" for nothing printed
        std::function<bool()> effect;
    } cases[] = {
        {"", [] {}, 1, "Not connected to server", [] { return chat_last_time == 100; }},
        {"hello", [] { chat_last_time = 99; }, 0, "No one likes a spammer", [] { return chat_last_time == 99; }},
        {"/fov 200", [] {}, 1, "fov set", [] { return fov_slider.value == 170; }},
        {"/fov", [] {}, 1, "Usage: fov <degrees>", [] { return fov_slider.value == 110; }},
        {"/fovx", [] {}, 1, "Usage: fov <degrees>", [] { return fov_slider.value == 110; }},
        {"/togglefps now", [] {}, 0, "", [] { return draw_fps == 0; }},
        {"\\togglefps", [] {}, 1, "FPS display ON", [] { return draw_fps == 1; }},
        {"/togglefps", [] { draw_fps = 1; }, 1, "FPS display OFF", [] { return draw_fps == 0; }},
        {"/ mapscale 3", [] {}, 1, "Map scale set to 3.000000", [] { return map_scale == 3; }},
        {"/mapscale 0.01", [] {}, 1, "Map scale set to 0.125000", [] { return map_scale == 0.125f; }},
        {"/mapscale nan", [] {}, 1, "Map scale set to 1.000000", [] { return map_scale == 1; }},
        {"/mapscale inf", [] {}, 1, "Map scale set to 8.000000", [] { return map_scale == 8; }},
        {"/namedemo race one", [] {}, 1, "Not currently recording a demo", [] { return true; }},
        {"/namedemo race one", [&] { demo_recording.file = recording; }, 1, "Demo name updated",
         [] { return std::string(demo_recording.save_name) == "race.vkdemo"; }},
        {"/namedemo race.vkdemo", [&] { demo_recording.file = recording; }, 1, "Demo name updated",
         [] { return std::string(demo_recording.save_name) == "race.vkdemo"; }},
        {"/namedemo ../a", [&] { demo_recording.file = recording; }, 1, "Bad demo name",
         [] { return demo_recording.save_name[0] == 0; }},
        {"/camangle 90 -10", [] {}, 0, "", [] { return free_camera.yaw == 0; }},
        {"/camangle 90", [&] { follow_bike(true); }, 1, "Usage: camangle <yaw> <pitch>",
         [] { return free_camera.yaw == 0; }},
        {"/camangle nan 0", [&] { follow_bike(true); }, 1, "Usage: camangle <yaw> <pitch>",
         [] { return free_camera.yaw == 0; }},
        {"/camangle 90 -10", [&] { follow_bike(true); }, 1, "Camera aimed",
         [] { return fabsf(free_camera.yaw - (float)M_PI / 2) < 1e-6f && free_camera.pitch < 0; }},
        {"/sendfile my track.png", [] {}, 1, "Filename may only contain alphanumeric characters, '_' or '.'",
         [] { return net_client.transfer_file == nullptr; }},
        {"/sendfile", [] {}, 1, "Can't open file", [] { return net_client.transfer_file == nullptr; }},
        {"/readsetup missing", [] { net_client.info_changed = 0; }, 1, "Error reading setup",
         [] { return net_client.info_changed == 1; }},
        {"/messagelines 100000", [] {}, 1, "Maximum showing messages is now 1000",
         [] { return message_lines == 1000 && console_front_end.message_lines == 1000; }},
        {"/messagelines -3", [] {}, 1, "Maximum showing messages is now 0", [] { return message_lines == 0; }},
        {"/messagelines", [] {}, 1, "Maximum showing messages is now 5", [] { return message_lines == 5; }},
        {"/fpshist", [] { fps_histogram[0] = 3; fps_histogram[7] = 2; }, 1, "128=3 64=0 32=0 16=0 8=0 4=0 2=0 1=2 ",
         [] { return fps_histogram[0] == 0 && fps_histogram[7] == 0; }},
        {"/addkey", [] { camera_keyframes.count = 0; }, 1, "Keyframe added", [] { return camera_keyframes.count == 1; }},
        {"/nosuchcommand", [] {}, 0, "", [] { return true; }},
    };
    // Starts the keyframe array afresh with the right element size, so that /addkey adds to a
    // known empty array.
    growable_array_free(&camera_keyframes);
    growable_array_init(&camera_keyframes, sizeof(camera_keyframe));
    for (auto &c : cases) {
        // Undoes the previous row, including the made-up recording pointer, which must not stay in
        // the record.
        SetUp();
        c.before();
        int result = console_execute(c.line);
        // The newest line sits just before write_index. Adding the ring's size less one keeps the
        // index from going negative: a write_index of 0 leads to the last slot.
        std::string printed = console_ring.lines[(console_ring.write_index + console_ring_lines - 1) % console_ring_lines];
        // Newlines are dropped so that the table can leave them out.
        while (!printed.empty() && printed.back() == '\n')
            printed.pop_back();
        EXPECT_EQ(c.result, result) << c.line;
        if (*c.printed)
            EXPECT_EQ(c.printed, printed) << c.line;
        else
            EXPECT_EQ(0, console_ring.write_index) << c.line << ": " << printed;
        EXPECT_TRUE(c.effect()) << c.line;
        // Without this the next row would still have a bike to follow, and "/camangle" would act
        // differently.
        follow_bike(false);
    }
    growable_array_free(&camera_keyframes);
}

TEST_F(Console, ListFilesMatchesWithoutCase)
{
    ASSERT_NE(nullptr, file_list());  // start-up builds the index this way
    console_clear();
    ASSERT_EQ(1, console_execute("/listfiles PNG"));
    // The console was cleared just before the command, so the write index is the number of lines
    // it printed.
    int lines = console_ring.write_index;
    ASSERT_GT(lines, 0);
    for (int i = 0; i < lines; i++)
        EXPECT_NE(nullptr, strcasestr(console_ring.lines[i], "png")) << console_ring.lines[i];
    EXPECT_GT(console_count("tach.png"), 0);
}

TEST_F(Console, HostileLinesStayInTheirFolders)
{
    // The file that "../../config" would reach from the setups folder; it must still hold this
    // text at the end.
    write_bytes(user.path + "config", "kept\n");
    const char *lines[] = {"/writesetup ../config", "/writesetup ../../config", "/readsetup ../config",
                           "/readkeys ../../x", "/writekeys ../../x", "/writekeys ../escape", "/bbopt -5",
                           "/sendfile ..", "/sendfile ../../etc"};
    for (const char *line : lines)
        EXPECT_EQ(1, console_execute(line)) << line;
    EXPECT_TRUE(console_has("Error writing setup"));
    EXPECT_TRUE(console_has("Error reading setup"));
    EXPECT_TRUE(console_has("Error reading camera keys"));
    EXPECT_TRUE(console_has("Error saving camera keys"));
    EXPECT_TRUE(console_has("Billboard optimization window is now -5"));
    EXPECT_EQ("kept\n", read_bytes(user.path + "config"));
    EXPECT_FALSE(file_exists(user_root + "config"));
    EXPECT_FALSE(file_exists(user_root + "escape"));
    EXPECT_FALSE(file_exists(user.path + "x"));
    EXPECT_EQ(nullptr, net_client.transfer_file);

    // A line as long as the entry takes, of every kind.
    std::string long_word(118, 'a');
    // Each line is cut to 119 characters. Results are not compared, since the point is that every
    // kind of command gets through such a line.
    for (const char *command : {"/namedemo ", "/readsetup ", "/writekeys ", "/sendfile ", "/mapscale ", "/"}) {
        std::string line = std::string(command) + long_word;
        line.resize(119);
        console_execute(line.c_str());
    }
    EXPECT_TRUE(console_has("Error reading setup"));
}

TEST_F(Console, HistoryKeepsTheNewestLines)
{
    // A count of 1 means there is only slot 0, the line being typed, so the up key has nowhere to
    // go.
    console_history_count = 1;
    console_history_pos = 0;
    key(key_up);
    EXPECT_EQ(0, console_history_pos);
    for (int i = 0; i < 101; i++) {
        snprintf(console_entry.buffer, console_entry.max_length + 1, "/messagelines %d", i);
        key(key_enter);
        EXPECT_EQ(0, console_entry.buffer[0]);
    }
    EXPECT_EQ(100, console_history_count);
    EXPECT_STREQ("/messagelines 100", console_history[1]);
    EXPECT_STREQ("/messagelines 2", console_history[99]);
    // Going up must keep this unfinished line, because coming all the way down has to bring it
    // back.
    ui_text_entry_set(&console_entry, "draft");
    key(key_up);
    EXPECT_STREQ("/messagelines 100", console_entry.buffer);
    // More presses than there are entries: the position stops at 99 instead of running past the
    // history.
    for (int i = 0; i < 120; i++)
        key(key_up);
    EXPECT_EQ(99, console_history_pos);
    for (int i = 0; i < 120; i++)
        key(key_down);
    EXPECT_STREQ("draft", console_entry.buffer);

    // A refused line stays in the entry and out of the history.
    ui_text_entry_set(&console_entry, "/nosuchcommand");
    key(key_enter);
    EXPECT_STREQ("/nosuchcommand", console_entry.buffer);
    EXPECT_STREQ("/messagelines 100", console_history[1]);

    console_scroll = 0;
    for (int i = 0; i < 1000; i++)
        key(key_page_up);
    // Scrolling stops at 950 however often the key is pressed, so a single page down takes effect
    // at once and gives 949.
    EXPECT_EQ(950, console_scroll);
    key(key_page_down);
    EXPECT_EQ(949, console_scroll);
    console_scroll = 0;
}

TEST_F(Console, ChatGoesOutAsOneReliableMessage)
{
    net_client.socket = 99;  // open as far as the console can tell; nothing is sent on it
    std::string text(600, 'x');
    text[0] = 'h';
    ASSERT_EQ(1, console_execute(text.c_str()));
    reliable_message *message = net_client.outgoing_head;
    ASSERT_NE(nullptr, message);
    // The text starts at byte 14, after 13 bytes and the code 19, so 466 of the 600 characters fit
    // in the 480 bytes.
    EXPECT_EQ(480, message->payload_length);
    EXPECT_EQ(17, message->payload[0]);
    EXPECT_EQ(19, message->payload[13]);
    EXPECT_EQ('h', message->payload[14]);
    EXPECT_TRUE(console_ring.write_index == 0);

    // Within two seconds the next line is refused; later it goes out.
    game_clock += 1.5;
    // Only 1.5 seconds have passed since the first line. One second later the gap is 2.5 and the
    // line goes out, so a refused line does not restart the wait.
    EXPECT_EQ(0, console_execute("again"));
    game_clock += 1;
    ASSERT_EQ(1, console_execute("again"));
    // The first message is still at the head of the queue, so the new one is linked behind it.
    message = net_client.outgoing_head->next;
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(13 + 1 + 5, message->payload_length);
    EXPECT_EQ(0, memcmp(message->payload + 14, "again", 5));
    // Takes the made-up socket number out before TearDown resets the client.
    net_client.socket = -1;
}

TEST_F(Console, SetupFilesRoundTrip)
{
    double saved = suspension_sliders[suspension_fork_preload].value;
    int gear = riding_gear_choice.current;
    // The extra spaces around the name are dropped, and the file is called "mine".
    ASSERT_EQ(1, console_execute("/writesetup  mine "));
    // Only the first 13 characters, the length of "Setup written", are compared.
    EXPECT_EQ("Setup written", last_console_line().substr(0, 13));
    std::string text = read_bytes(user_root + "setups/mine");
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(57, lines);
    EXPECT_FALSE(file_exists(user_root + "setups/mine.part"));

    // Moved off the written value, so the read has to bring it back.
    suspension_sliders[suspension_fork_preload].value = saved + 1;
    net_client.info_changed = 0;
    ASSERT_EQ(1, console_execute("/readsetup mine"));
    EXPECT_TRUE(console_has("Setup updated"));
    EXPECT_EQ(1, net_client.info_changed) << "the rider's description goes out again";
    EXPECT_EQ(saved, suspension_sliders[suspension_fork_preload].value);
    EXPECT_EQ(gear, riding_gear_choice.current);
    // Writing again after the read must give the same bytes, which covers every setting in the
    // file and not just the one changed above.
    ASSERT_EQ(1, console_execute("/writesetup mine"));
    EXPECT_EQ(text, read_bytes(user_root + "setups/mine"));
}
