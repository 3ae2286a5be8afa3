// A whole online race through the running program: "varnak --connect" in-process on a
// fake clock that moves 1/32 s a frame, against the race server on 127.0.0.1 that the
// frame hook polls at that same clock. A second rider, spoken by hand from the hook,
// makes the client wait for riders, hears the client's states and reports a gate; the
// server's ghost replays the client two seconds late. The script joins, chats both
// ways into a recorded demo, sends erosion, reports gates, takes the server's commands,
// restarts, uploads a 600-byte file three times, leaves and quits. Every stage has a
// frame cap; past it the run ends and the test fails.
#include "../net/net_fixture.h"

#include "core/vfile.h"
#include "game/console_commands.h"
#include "game/frame_loop.h"
#include "game/race_progress.h"
#include "game/race_session.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/state_history.h"
#include "platform/tova_window.h"
#include "server/race_server.h"
#include "sim/bike_contacts.h"
#include "sim/bike_control.h"
#include "sim/simulate_tick.h"
#include "world/erosion_messages.h"
#include "world/terrain_field.h"
#include "world/track.h"
#include "world/track_loader.h"

#include <set>
#include <sys/stat.h>

namespace {

const double frame_seconds = 1.0 / 32;
const int stage_frame_cap = 400;

double fake_clock = 1000.0;

double fake_now(void)
{
    return fake_clock;
}
void fake_sleep(unsigned seconds, unsigned microseconds)
{
    fake_clock += seconds + microseconds * 1e-6;
}

// The second rider: joins before the client, keeps saying "started", acknowledges every
// reliable message and remembers the ticks of the client's states it hears.
struct hand_rider {
    int socket = -1;
    net_address server;
    uint32_t slot = 0, token = 0, sequence = 0;
    std::set<uint32_t> client_ticks;
    int client_slot = -1;
    std::string client_text;  // the client's rider text as the server describes it

    void send(const bytes &datagram) { net_send(socket, datagram.data(), (int)datagram.size(), &server); }
    bytes head() const { return cat({u32(slot), u32(token)}); }
    void reliable(int kind, const bytes &body)
    {
        send(cat({{17}, head(), u32(sequence++), {(unsigned char)kind}, body}));
    }
    void drain()
    {
        unsigned char buffer[2048];
        net_address from;
        int got;
        while ((got = net_recv(socket, buffer, sizeof buffer, &from)) >= 0) {
            if (got >= 5 && buffer[0] == 17)
                send(cat({{18}, head(), u32(net_get_u32(buffer + 1))}));
            if (got >= 9 && buffer[0] == 6 && (int)net_get_u32(buffer + 5) == client_slot)
                client_text.assign((const char *)buffer + 9, (size_t)got - 9);
            if (got < 17 || buffer[0] != 11)
                continue;
            uint32_t count = net_get_u32(buffer + 13);
            for (uint32_t i = 0; i < count && 17 + (i + 1) * 47 <= (uint32_t)got; i++) {
                const unsigned char *record = buffer + 17 + i * 47;
                if ((int)(record[0] | record[1] << 8) == client_slot)
                    client_ticks.insert(net_get_u32(record + 4));
            }
        }
    }
};

struct script_state {
    race_server *server = nullptr;
    hand_rider other;
    std::string home, uploads;
    int stage = 0, stage_frame = 0;
    std::vector<std::string> failures;
    std::vector<int> states;  // client_state each time it changed
    int worst_follow = 0;     // |S - T| while racing in the first race, after the first signal
    int first_signal_frame = -1;
    double last_started = 0;
    float erosion_x = 0, erosion_z = 0, erosion_before = 0;
    int erosion_changes = 0;
    float erosion_last = 0;
    int upload_round = 0;
};
script_state script;

bool has_event(const std::string &event)
{
    const char *const *events;
    int count = race_server_events(script.server, &events);
    for (int i = 0; i < count; i++)
        if (event == events[i])
            return true;
    return false;
}

void fail(const std::string &what)
{
    script.failures.push_back("stage " + std::to_string(script.stage) + ": " + what);
    quit_requested = 1;
}

void next_stage(int frame)
{
    script.stage++;
    script.stage_frame = frame;
}

bike_record *own_bike(void)
{
    int slot = net_client.own_slot;
    return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr;
}

void write_upload(const std::string &content)
{
    write_bytes(script.home + "Varnak/outgoing/track.zip", content);
}

std::string upload_content(void)
{
    std::string content;
    for (int i = 0; i < 600; i++)
        content += (char)(i * 13 + 1);
    return content;
}

// 1 when the demo holds the text as the whole payload of a record of the type: a head
// of 9 bytes (length, tick, type) right before it.
bool demo_record_holds(const std::string &path, int type, const std::string &text)
{
    std::string content = read_bytes(path);
    for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
        if (at >= 9 && (unsigned char)content[at - 1] == type)
            return true;
    return false;
}

// What the hook watches on every frame, whatever the stage.
void watch(int frame)
{
    if (script.states.empty() || script.states.back() != net_client.client_state)
        script.states.push_back(net_client.client_state);
    if (fake_clock > script.last_started + 1.0) {
        script.last_started = fake_clock;
        script.other.send(cat({{9}, script.other.head(), u32(race_server_race(script.server))}));
    }
    script.other.drain();
    if (net_client.race_number == 1 && net_client.client_state == client_racing && net_client.server_tick > 0) {
        if (script.first_signal_frame < 0)
            script.first_signal_frame = frame;
        int follow = std::abs(net_client.server_tick - race_session.current_tick);
        if (follow > script.worst_follow)
            script.worst_follow = follow;
    }
    if (script.erosion_x > 0 && track_state.terrain) {
        float h = (float)terrain_height_at(track_state.terrain, script.erosion_x, script.erosion_z);
        if (h != script.erosion_last)
            script.erosion_changes++;
        script.erosion_last = h;
    }
}

// The loop's frames alone move the clock (the loading screens do not), so every frame
// runs four steps and the server is polled between them.
void hook(int frame, tova_frame *)
{
    fake_clock += frame_seconds;
    race_server_poll(script.server, fake_clock);
    watch(frame);
    int age = frame - script.stage_frame;
    if (age > stage_frame_cap) {
        fail("timed out in client state " + std::to_string(net_client.client_state));
        return;
    }
    bike_record *bike = own_bike();
    switch (script.stage) {
    case 0:  // before the first step: the player's settings
        snprintf(name_entry.buffer, (size_t)name_entry.max_length + 1, "Ann");
        snprintf(number_entry.buffer, (size_t)number_entry.max_length + 1, "7");
        record_demo_choice.current = 1;
        arcade_choice.current = 1;
        next_stage(frame);
        break;
    case 1:  // joined, announced the other rider and the ghost, started, racing
        if (net_client.client_state == client_racing && script.first_signal_frame >= 0 &&
            frame > script.first_signal_frame + 16 && bike &&
            game_clock > chat_last_time + 2) {  // the console's limit of one chat line in 2 s
            script.other.client_slot = net_client.own_slot;
            if (net_client.own_slot != 1 || net_client.grid_index != 1)
                fail("the client took the slot after the other rider's");
            console_execute("hello");
            race_server_chat(script.server, "welcome");
            script.other.send(cat({{5}, script.other.head(), u32(net_client.race_number)}));
            next_stage(frame);
        }
        break;
    case 2:  // chat both ways
        if (console_has("Ann: hello") && console_has("welcome") && has_event("chat 1 hello")) {
            race_server_command(script.server, -1, "no_arcade");
            race_server_command(script.server, -1, "knockout 128 256");
            char erode[64];
            snprintf(erode, sizeof erode, "erode %u 1024", net_client.race_number);
            race_server_command(script.server, -1, erode);
            next_stage(frame);
        }
        break;
    case 3:  // the commands
        if (erosion_level == 1024) {
            if (!net_client.no_arcade || bike_arcade(bike) || !console_has("Arcade physics disabled"))
                fail("no_arcade switched arcade physics off");
            if (crash_penalty_ticks[0] != 128 || crash_penalty_ticks[1] != 256 || crash_penalty_ticks[15] != 256)
                fail("knockout 128 256 set the table");
            if (force_reload != 1)
                fail("erode set the reload");
            // A dig far from every bike, sent the way the wheels send theirs.
            terrain_field *field = track_state.terrain;
            script.erosion_x = field->field_size * 0.1f;
            script.erosion_z = field->field_size * 0.1f;
            script.erosion_last = script.erosion_before =
                (float)terrain_height_at(field, script.erosion_x, script.erosion_z);
            erode_recorder r;
            memset(&r, 0, sizeof r);
            r.points[0] = {script.erosion_x, script.erosion_z, 1, 0, 0};
            r.point_count = 1;
            unsigned char message[erode_message_max];
            int length = erode_encode_points(message, &r, field->field_size);
            erode_send(message, length);
            // Gate reports: the own bike passes gate 0; the other rider reports gate 2.
            bike_store_gate_tick(bike, 0, 700);
            bike_reset_gate_position(bike, 1);
            script.other.reliable(21, cat({u32(net_client.race_number), u32(2), u32(900)}));
            next_stage(frame);
        }
        break;
    case 4:  // erosion back once, gates both ways
        if (age >= 56 && has_event("gate 1 0 700") && has_event("gate 0 2 900")) {
            if (script.erosion_changes != 1)
                fail("the own erosion deformed the ground " + std::to_string(script.erosion_changes) + " times");
            if (!(script.erosion_last < script.erosion_before))
                fail("the dig lowered the ground");
            script.erosion_x = 0;
            // The ghost replays the client in the last slot, into its history.
            uint32_t ghost_tick = net_client.newest_state_tick[race_server_slots - 1];
            if (ghost_tick == 0 ||
                history_entry_tick(race_server_slots - 1, history_head(race_server_slots - 1)) != (int)ghost_tick)
                fail("the ghost's states reached the history");
            bike_record *other = rider_slots[script.other.slot];
            if (!other || bike_gate_tick(other, 2) != 900 || bike_gate_position(other) != 3)
                fail("the other rider's gate report reached its bike");
            race_server_restart(script.server);
            next_stage(frame);
        }
        break;
    case 5:  // restart: 14, then a new race
        if (net_client.race_number == 2 && net_client.client_state == client_racing && net_client.server_tick > 0 &&
            own_bike()) {
            // The first race's demo, finished by the restart, holds both chat lines.
            std::string demo = script.home + "Varnak/demos/default.vkdemo";
            if (!demo_record_holds(demo, 2, "welcome") || !demo_record_holds(demo, 2, "Ann: hello"))
                fail("chat both ways went into the demo as text records");
            write_upload(upload_content());
            console_execute("/sendfile track.zip");
            next_stage(frame);
        }
        break;
    case 6:  // uploads: new, the same again, other content
        if ((script.upload_round == 0 && has_event("upload track.zip")) ||
            (script.upload_round == 1 && has_event("upload kept track.zip")) ||
            (script.upload_round == 2 && has_event("upload refused track.zip"))) {
            script.upload_round++;
            if (script.upload_round < 3) {
                write_upload(upload_content() + (script.upload_round == 2 ? "x" : ""));
                console_execute("/sendfile track.zip");
                break;
            }
            net_client.client_state = client_leaving;  // as the Multiplayer page's Connect does
            next_stage(frame);
        }
        break;
    case 7:  // leave: 15 both ways, the client reset
        if (net_client.socket < 0 && has_event("leave " + std::to_string(script.other.client_slot))) {
            if (!console_has("already exists with other content"))
                fail("the sender of the other content was told");
            quit_requested = 1;
            next_stage(frame);
        }
        break;
    }
}

TEST(OnlineRace, TheWholeRaceThroughTheProgram)
{
    temp_folder home, uploads;
    script = script_state();
    script.home = home.path;
    mkdir((home.path + "Varnak").c_str(), 0755);
    mkdir((home.path + "Varnak/outgoing").c_str(), 0755);
    scoped_env data_home("XDG_DATA_HOME", home.path.c_str());
    scoped_env vk_home("VK_HOME", generated_data_dir().c_str());
    scoped_env options("TOVA_OPTIONS", "[message-box:no]");
    file_system_shutdown();

    race_server_config config;
    memset(&config, 0, sizeof config);
    config.bind = "127.0.0.1";
    config.track = "pebble";
    config.laps = 2;
    config.ghost = 1;
    config.uploads = uploads.path.c_str();
    ASSERT_EQ(track_identity_digest("pebble", config.track_digest), 1);
    script.server = race_server_create(&config);
    ASSERT_NE(script.server, nullptr);

    hand_rider &other = script.other;
    other.socket = net_open();
    net_address any;
    net_resolve(&any, "127.0.0.1:1", 1);
    any.address.sin_port = 0;
    ASSERT_TRUE(net_bind(other.socket, &any));
    other.server = *race_server_address(script.server);
    other.send(cat({{0, 0, 0, 0, 0}, u32(0), u32(29), u32(5), u32(0)}));
    usleep(2000);
    race_server_poll(script.server, fake_clock);
    unsigned char answer[64];
    net_address from;
    ASSERT_EQ(net_recv(other.socket, answer, sizeof answer, &from), 13);
    other.slot = net_get_u32(answer + 1);
    other.token = net_get_u32(answer + 5);
    other.send(cat({{3}, other.head(), u32(0), u32(0), u32(5), bytes(20, 0), text("vz250f(2017)\n3\nBo")}));
    usleep(2000);
    race_server_poll(script.server, fake_clock);

    loop_services_default();
    loop_services.now = fake_now;
    loop_services.sleep = fake_sleep;
    frame_test_hook = hook;
    char address[64];
    net_address_text(race_server_address(script.server), address, sizeof address);
    // A small flat-shaded window: the race is the point, not the picture.
    char name[] = "varnak", connect[] = "--connect", width[] = "--width", w[] = "320", height[] = "--height",
         h[] = "240", fugly[] = "--fugly";
    char *argv[] = {name, connect, address, width, w, height, h, fugly, NULL};
    int status = varnak_main(8, argv);
    frame_test_hook = NULL;
    loop_services_default();
    file_system_shutdown();

    EXPECT_EQ(status, 0);
    for (const std::string &f : script.failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(script.stage, 8) << "the script finished";

    // States: 0, 3, 5, 7, 9, 11; restart 14 and the new race; leaving and the reset.
    std::vector<int> expected = {client_contacting, client_sending_info, client_track_announced,
                                 client_receiving_riders, client_started, client_racing, client_restarting,
                                 client_track_announced, client_receiving_riders, client_started, client_racing,
                                 client_leaving, client_contacting};
    EXPECT_EQ(script.states, expected);
    EXPECT_LE(script.worst_follow, 4) << "S and T after the first time signal";
    EXPECT_EQ(net_client.own_slot, net_no_slot);
    // The rider text came from the player's settings (no texture chosen: empty names).
    EXPECT_EQ(other.client_text, "vz250f(2017)||||\n7\nAnn");

    // The client's own states reached the other rider on ticks divisible by 4.
    EXPECT_GT(other.client_ticks.size(), 16u);
    for (uint32_t t : other.client_ticks)
        EXPECT_EQ(t % 4, 0u) << t;

    // The file arrived in three parts and its name, identical; the copy was kept, the
    // other content refused and the sender told.
    const char *const *events;
    int count = race_server_events(script.server, &events);
    std::vector<std::string> parts;
    for (int i = 0; i < count; i++)
        if (strncmp(events[i], "part ", 5) == 0)
            parts.push_back(events[i]);
    ASSERT_GE(parts.size(), 3u);
    std::string slot = std::to_string(other.client_slot);
    EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.begin() + 3),
              (std::vector<std::string>{"part " + slot + " 256", "part " + slot + " 256", "part " + slot + " 88"}));
    EXPECT_EQ(read_bytes(uploads.file("track.zip")), upload_content());


    net_close(other.socket);
    race_server_destroy(script.server);
}

}  // namespace
