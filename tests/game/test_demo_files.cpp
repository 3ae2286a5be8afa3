// Demo files: a recorded race read back state for state, the header's cases, the record
// types, hostile files, fixed-frame demos, the backups, the save name and the temporary
// file that keeps the previous recording whole while a race runs.
#include "demo_fixture.h"
#include "game/settings.h"
#include "net/net_client.h"
#include "sim/simulate_tick.h"

#include <string.h>
#include <vector>

namespace {

// Walks the slot's ring from its newest entry back towards the oldest, putting each tick at the
// front, so the result runs oldest first. A tick of -1 marks an unused entry and ends the walk;
// the count ends it when the ring is full.
std::vector<int> timeline(int slot)
{
    std::vector<int> ticks;
    int i = history_head(slot);
    for (int n = 0; n < history_entries && history_entry_tick(slot, i) != -1; n++) {
        ticks.insert(ticks.begin(), history_entry_tick(slot, i));
        // Adding history_entries before taking one off keeps the index from going negative: entry
        // 0 steps back to history_entries - 1.
        i = (i + history_entries - 1) % history_entries;
    }
    return ticks;
}

// Takes the same walk as timeline() and joins the raw states, history_state_bytes for each, oldest
// first. State n therefore starts at n * history_state_bytes, and two histories compare byte for
// byte with one string comparison.
std::string states_of(int slot)
{
    std::string out;
    int i = history_head(slot);
    for (int n = 0; n < history_entries && history_entry_tick(slot, i) != -1; n++) {
        out.insert(0, (const char *)history_entry_state(slot, i), history_state_bytes);
        i = (i + history_entries - 1) % history_entries;
    }
    return out;
}

// How often the letter stands on the console's lines.
int letters_on_console(char letter)
{
    int n = 0;
    for (const auto &line : console_ring.lines)
        for (const char *p = line; *p; p++)
            n += *p == letter;
    return n;
}

} // namespace

// Adds to the demo fixture a short two-robot race whose slots have a gap, so a demo rider's index
// and its slot number differ for the second robot.
class DemoFiles : public DemoWorld {
  protected:
    // Two robots in slots 0 and 2 ridden forward for the ticks, recorded as a race does.
    void record_race(int ticks)
    {
        bike_record *a = make("vz250f(2017)", "5"), *b = make("vz250f(2017)", "12");
        place(a, 100, 100, 0.5);
        place(b, 100, 110, 0.5);
        rider_slots[0] = a;
        rider_slots[2] = b;
        rider_slot_kind[0] = rider_slot_kind[2] = 2;
        demo_record_start();
        ASSERT_TRUE(demo_recording.file);
        // The argument 1 is passed at the two ends of a recording, 0 on the ticks between, where
        // one state in four ticks is kept. With 100 ticks the closing call falls on a tick already
        // kept, and tick 100 still appears once.
        demo_record_tick(1);
        for (int tick = 1; tick <= ticks; tick++) {
            race_session.current_tick = tick;
            // Both bikes move a little each tick, so a state stored under the wrong tick or rider
            // would show in the byte comparison.
            place(a, 100 + 0.05 * tick, 100, 0.5);
            place(b, 100 + 0.04 * tick, 110 + 0.01 * tick, 0.5);
            demo_record_tick(0);
        }
        demo_record_tick(1);
        demo_record_stop();
    }
};

TEST_F(DemoFiles, ARecordedRaceReadsBackEveryTickAndState)
{
    record_race(100);
    // Copies are taken now because the recorded states live in the same history that is cleared
    // before playback.
    std::vector<int> recorded[2] = {timeline(0), timeline(2)};
    std::string states[2] = {states_of(0), states_of(2)};
    ASSERT_EQ(26u, recorded[0].size());  // ticks 0, 4, ..., 100
    std::string file = read_bytes(demos + "default.vkdemo");
    // find() giving 0 means the file starts with this text. Two riders are counted although the
    // second rode in slot 2: the empty slot between them gets no place in the header.
    EXPECT_EQ(0u, file.find("VK06 2 0 2 0\nrabbithill\nvz250f(2017)|"));
    EXPECT_FALSE(file_exists(demos + "default.vkdemo.part"));

    clear_state_history();
    race_session.current_tick = 0;
    demo_file_name = "@demos/default.vkdemo";
    ASSERT_TRUE(demo_play_open());
    EXPECT_EQ(2, demo_playback.rider_count);
    EXPECT_STREQ("5", demo_rider_tables[0].number);
    EXPECT_STREQ("12", demo_rider_tables[1].number);
    // Opening a demo leaves its riders without slots, so the test seats them. Slots 20 and 21
    // differ from the recorded 0 and 2, which shows that states follow the rider table.
    demo_rider_tables[0].slot = 20;
    demo_rider_tables[1].slot = 21;
    demo_play_tick();
    // Tick 200 is well beyond the last record at 100, so playback also runs over the end of the
    // file.
    play_until(200);
    EXPECT_EQ(recorded[0], timeline(20));
    EXPECT_EQ(recorded[1], timeline(21));
    EXPECT_EQ(states[0], states_of(20));
    EXPECT_EQ(states[1], states_of(21));
}

TEST_F(DemoFiles, HeaderCases)
{
    // A version 6 rider is a line of model and textures split by '|', then number, name and an
    // empty closing line. The case lacking that empty line is refused.
    std::string rider = "vz250f(2017)|@a.png\n7\nName\n\n";
    const struct {
        const char *name;
        std::string header;
        int opens, gate_drop, riders;
        const char *message;
    } cases[] = {
        {"version 4 without a gate drop", "VK04 1 0 3\nrabbithill\nvz250f(2017)\n7\n", 1, 1792, 1, NULL},
        {"version 5", "VK05 1 0 3 900\nrabbithill\nvz250f(2017)\n7\n", 1, 900, 1, NULL},
        {"version 6", "VK06 1 0 3 900\nrabbithill\n" + rider, 1, 900, 1, NULL},
        {"version 7", "VK07 1 0 3 900\nrabbithill\n" + rider, 0, 0, 0, "Can't play demo"},
        {"two numbers", "VK06 1\nrabbithill\n" + rider, 0, 0, 0, "Can't play demo"},
        {"no final line feed", "VK06 1 0 3 900\nrabbithill\nvz250f(2017)|@a.png\n7\nName\n", 0, 0, 0, NULL},
        {"a line over 1023 bytes", "VK06 0 0 3 900\n" + std::string(1100, 'r') + "\n", 0, 0, 0, NULL},
        {"161 riders", "VK06 161 0 3 900\nrabbithill\n", 0, 0, 0, "has 161 riders"},
        {"-1 riders", "VK06 -1 0 3 900\nrabbithill\n", 0, 0, 0, "has -1 riders"},
        {"a track outside the data", "VK06 0 0 3 900\n../x\n", 0, 0, 0, "Refused track folder name '../x'"},
        {"an absolute track", "VK06 0 0 3 900\n/etc\n", 0, 0, 0, "Refused track folder name '/etc'"},
        {"an unknown track", "VK06 0 0 3 900\nnosuchtrack\n", 0, 0, 0, "nosuchtrack"},
    };
    for (const auto &c : cases) {
        console_clear();
        // Reset for each case so a gate drop left by the previous one can't pass for this one's. A
        // version 4 header carries none and gets 1792.
        race_session.gate_drop_tick = 0;
        EXPECT_EQ(c.opens, open_demo(c.header)) << c.name;
        if (c.opens) {
            EXPECT_EQ(c.gate_drop, race_session.gate_drop_tick) << c.name;
            EXPECT_EQ(c.riders, demo_playback.rider_count) << c.name;
            // Records begin on the byte right after the header; an offset wrong by one would
            // misread the first length word.
            EXPECT_EQ((int64_t)c.header.size(), demo_playback.records_start) << c.name;
            EXPECT_STREQ("rabbithill", demo_playback.track) << c.name;
        } else {
            EXPECT_FALSE(demo_playback.file) << c.name;
            EXPECT_EQ(NULL, demo_playback.track) << c.name;
            // A refused demo gives this general line in addition to the case's specific message,
            // if it has one.
            EXPECT_TRUE(console_has("Can't play demo")) << c.name;
        }
        if (c.message) {
            EXPECT_TRUE(console_has(c.message)) << c.name;
        }
        demo_play_close();
    }
    // One header for the limits of a rider's fields: a sixth texture field, a number of five
    // characters, and a surplus line between the name and the closing empty line.
    ASSERT_TRUE(open_demo("VK06 1 0 3 900\nrabbithill\nvz250f(2017)|g|p|w|h|extra\n12345\nA Name\nskipped\n\n"));
    const demo_rider_entry &r = demo_rider_tables[0];
    EXPECT_STREQ("123", r.number) << "three characters of the number";
    EXPECT_STREQ("A Name", r.name);
    EXPECT_STREQ("h", r.helmet_texture) << "five fields at most";
    EXPECT_EQ(-1, r.slot);
    demo_play_close();
    console_clear();
    demo_file_name = "@demos/missing.vkdemo";
    EXPECT_FALSE(demo_play_open());
    EXPECT_TRUE(console_has("Can't play demo '@demos/missing.vkdemo'"));
}

TEST_F(DemoFiles, RecordTypesBetweenStates)
{
    // Mixes state records (type 1) with texts (2), erosion levels (3) and types 4 and 5, which
    // leave no trace in what is checked. The 50-byte state record at tick 36 is one 44-byte entry
    // and 6 bytes over, with the letter 'y', 121, as rider index in a demo of two; neither
    // timeline gains tick 36.
    demo_builder d(demo_header(2));
    d.record(16, 1, demo_builder::entry(0, 16, 1))
        .record(20, 4, std::string(10, 'x'))
        .record(32, 1, demo_builder::entry(0, 32, 2) + demo_builder::entry(1, 32, 3))
        .record(36, 1, std::string(50, 'y'))
        .record(48, 2, "hello from the server")
        .record(50, 2, std::string(1100, 'z'))
        .record(52, 3, "erode -40")
        .record(53, 3, "erode 5" + std::string(1100, ' '))
        .record(54, 3, "erode 99999999")
        .record(55, 5, std::string(1100, 'e'))
        .record(64, 1, demo_builder::entry(1, 64, 4));
    erosion_level = 7;
    ASSERT_TRUE(open_demo(d.bytes));
    demo_rider_tables[0].slot = 30;
    demo_rider_tables[1].slot = 31;
    // Cleared after opening, since the count of 'z' below would take in anything printed earlier,
    // and a model name such as vz250f(2017) holds one.
    console_clear();
    race_session.current_tick = 0;
    demo_play_tick();
    EXPECT_EQ(16, race_session.current_tick) << "the race tick moves to the first state record";
    play_until(200);
    EXPECT_EQ((std::vector<int>{16, 32}), timeline(30));
    EXPECT_EQ((std::vector<int>{32, 64}), timeline(31));
    EXPECT_EQ(3, states_of(31)[0]) << "the second entry of two";
    EXPECT_TRUE(console_has("hello from the server"));
    EXPECT_EQ(console_line_size - 1, letters_on_console('z')) << "a long text is printed (the ring keeps a line's start)";
    EXPECT_EQ(102400, erosion_level) << "the last applied level, clamped to what the erode option gives";
    EXPECT_EQ(0, demo_playback.applied_erosion_position) << "a long erosion record is not applied";
    // Reading reached the exact end of the file, so the long and unknown records were stepped over
    // by their full length.
    EXPECT_EQ((int64_t)d.bytes.size(), demo_playback.read_position);
}

TEST_F(DemoFiles, HostileRecordsAreSkippedOrEndThePlayback)
{
    // The first two cases end in a record whose length word promises more bytes than follow; the
    // state before it must survive. Index 160 is just past the largest rider count a header may
    // give, and is dropped without a message.
    const struct {
        const char *name;
        demo_builder demo;
        std::vector<int> slot_ticks;  // what slot 40 (demo rider 0) ends with
        int said;                     // times the slot message is on the console
    } cases[] = {
        {"a huge length word", demo_builder(demo_header(1)).record(16, 1, demo_builder::entry(0, 16, 1)).raw(0xfffffff0u, 32, 2, "short"), {16}, 0},
        {"a truncated record", demo_builder(demo_header(1)).record(16, 1, demo_builder::entry(0, 16, 1)).raw(44, 32, 1, "cut"), {16}, 0},
        {"a demo index of 160 is dropped", demo_builder(demo_header(1)).record(16, 1, demo_builder::entry(160, 16, 1) + demo_builder::entry(0, 16, 2)), {16}, 0},
        {"riders without a slot are said once",
         demo_builder(demo_header(1)).record(16, 1, demo_builder::entry(5, 16, 1) + demo_builder::entry(9, 20, 1)).record(32, 1, demo_builder::entry(5, 32, 1)), {}, 1},
    };
    for (const auto &c : cases) {
        console_clear();
        clear_state_history();
        race_session.current_tick = 0;
        ASSERT_TRUE(open_demo(c.demo.bytes)) << c.name;
        demo_rider_tables[0].slot = 40;
        play_until(400);
        // Playing on shows that an ended demo stays ended and that the slot message, due for three
        // entries in the last case, isn't repeated.
        play_until(800);
        EXPECT_EQ(c.slot_ticks, timeline(40)) << c.name;
        EXPECT_EQ(c.said, console_count("add_state_to_history: slot out of range")) << c.name;
        demo_play_close();
    }
}

TEST_F(DemoFiles, FixedFrameDemosFillHistoryAndFallSilentAtTheEnd)
{
    for (int version : {4, 5}) {
        int size = version == 4 ? packed_state_v4_bytes : packed_state_bytes;
        std::string frames;
        // Frames have no tick or length, just one state per rider in order. The fill tells them
        // apart: frame k holds k for rider 0 and 100 + k for rider 1.
        for (int k = 0; k < 20; k++)
            frames += std::string(size, (char)k) + std::string(size, (char)(100 + k));
        clear_state_history();
        race_session.current_tick = 50;
        ASSERT_TRUE(open_demo(demo_header(2, "rabbithill", version) + frames)) << version;
        bike_record *a = make(), *b = make();
        rider_slots[3] = a;
        rider_slots[7] = b;
        demo_play_tick();
        EXPECT_EQ((std::vector<int>{50, 51, 52, 53, 54, 55, 56, 57, 58}), timeline(3)) << "up to 8 ahead, version " << version;
        EXPECT_EQ(1.0f, engine_sounds[7].volume_scale);
        // The history's stride is 39 bytes in both versions, whatever size the file's states have,
        // so byte 39 opens the second state: 100 + 1 = 101.
        EXPECT_EQ(101, states_of(7)[size * 0 + 39]) << version;  // frame 1, rider 1
        play_until(90);
        // Frame 0 belongs to the tick at which playback began, so the 20 frames cover ticks 50 to
        // 69 and nothing is added up to 90.
        EXPECT_EQ(50 + 19, timeline(3).back()) << version;
        EXPECT_EQ(0.0f, engine_sounds[3].volume_scale) << "silent past the end, version " << version;
        EXPECT_EQ(0.0f, engine_sounds[7].volume_scale) << version;
        rider_slots[3] = rider_slots[7] = NULL;
        demo_play_close();
    }
}

TEST_F(DemoFiles, BackupsSaveNameAndThePreviousDemoKeptWhileRecording)
{
    // Runs one empty recording over an existing default.vkdemo. The old file must still read the
    // same after the start, because the new one is written under a temporary name until the stop.
    auto recording_with = [&](const std::string &old_default) {
        write_bytes(demos + "default.vkdemo", old_default);
        demo_record_start();
        ASSERT_TRUE(demo_recording.file);
        EXPECT_EQ(old_default, read_bytes(demos + "default.vkdemo")) << "kept while the race runs";
        demo_record_tick(1);
        demo_record_stop();
    };
    demo_backups = 3;
    write_bytes(demos + "default00.vkdemo", "zero");
    write_bytes(demos + "default01.vkdemo", "one");
    write_bytes(demos + "default02.vkdemo", "two");
    // With three backups the old default becomes 00, 00 becomes 01 and 01 becomes 02; the former
    // 02, "two", drops out and no 03 appears.
    recording_with("newest");
    EXPECT_EQ("newest", read_bytes(demos + "default00.vkdemo"));
    EXPECT_EQ("zero", read_bytes(demos + "default01.vkdemo"));
    EXPECT_EQ("one", read_bytes(demos + "default02.vkdemo"));
    EXPECT_FALSE(file_exists(demos + "default03.vkdemo"));
    std::string file = read_bytes(demos + "default.vkdemo");
    EXPECT_EQ("VK06 0 0 2 0\nrabbithill\n", file) << "no riders, no states: no record";

    demo_backups = 0;
    // A save name sends the finished recording there instead of to default.vkdemo. It serves one
    // stop and is then emptied, so the next recording lands on the default again.
    snprintf(demo_recording.save_name, sizeof demo_recording.save_name, "mine.vkdemo");
    recording_with("older");
    EXPECT_EQ(file, read_bytes(demos + "mine.vkdemo"));
    EXPECT_FALSE(file_exists(demos + "default.vkdemo"));
    EXPECT_EQ("", std::string(demo_recording.save_name));
    recording_with("kept");
    EXPECT_EQ(file, read_bytes(demos + "default.vkdemo")) << "a second stop without a name moves nothing";
    EXPECT_EQ(file, read_bytes(demos + "mine.vkdemo"));
}

TEST_F(DemoFiles, TheGhostShiftsItsStatesAndLeavesTheRaceTick)
{
    race_session.single_rider = 1;
    std::string track = user.file("Varnak/rabbithill/");
    make_folders(track.c_str());
    write_bytes(track + "fastlap.vkdemo",
                demo_builder(demo_header(1)).record(38400, 1, demo_builder::entry(0, 38400, 1)).record(38416, 1, demo_builder::entry(0, 38416, 2)).bytes);
    race_session.current_tick = 50000;
    ASSERT_TRUE(demo_play_open());
    demo_rider_tables[0].slot = 1;
    demo_play_tick();
    EXPECT_EQ(50000, race_session.current_tick);
    // The first record sets the shift, 50000 - 38400 = 11600, and the second lands at 38416 +
    // 11600 = 50016. Outside a time trial the race tick would move to the record instead.
    EXPECT_EQ((std::vector<int>{50000, 50016}), timeline(1));
}

TEST_F(DemoFiles, MutatedGeneratedDemosPlayWithoutFault)
{
    const char *names[] = {"rabbithill.vkdemo", "rabbithill-v5.vkdemo", "rabbithill-v4.vkdemo"};
    // A fixed seed gives the same damage on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    for (const char *name : names) {
        std::string original = read_bytes(generated_data_dir() + "/demos/" + name);
        ASSERT_GT(original.size(), 1000u) << name;
        for (int round = 0; round < 6; round++) {
            std::string bytes = original;
            // Past the header's first line, so most rounds still open.
            for (int k = 0; k < 40; k++)
                bytes[20 + next() % (bytes.size() - 20)] = (char)next();
            // The last round also cuts the file to about half, most likely in the middle of a
            // record or frame.
            if (round == 5)
                bytes.resize(bytes.size() / 2 + 3);
            clear_state_history();
            race_session.current_tick = 0;
            // Damage to the header may get the demo refused, which is a fair outcome. The test has
            // no expectations about the content played; it passes if playback gets through.
            if (!open_demo(bytes))
                continue;
            for (int i = 0; i < demo_playback.rider_count; i++)
                demo_rider_tables[i].slot = i;
            demo_play_tick();
            // Counted from the current tick because the first play tick may have moved it to
            // whatever tick the damaged first record names.
            play_until(race_session.current_tick + 3000);
            demo_play_close();
        }
    }
}

TEST_F(DemoFiles, ATimeTrialRecordsTheLapBesideTheTrackAndMovesNoBackups)
{
    race_session.single_rider = 1;
    demo_backups = 3;
    write_bytes(demos + "default.vkdemo", "the last race");
    bike_record *rider = make();
    place(rider, 100, 100, 0.5);
    rider_slots[0] = rider;
    rider_slot_kind[0] = 0;
    // The lap starts at a late tick, and the recording keeps that tick. Read back at 40000, its
    // state is shifted by 1600.
    race_session.current_tick = 38400;
    demo_record_start();
    demo_record_tick(1);
    demo_record_stop();
    std::string lap = read_bytes(user.file("Varnak/rabbithill/lastlap.vkdemo"));
    EXPECT_EQ(0u, lap.find("VK06 1 0 2 0\nrabbithill\n"));
    EXPECT_EQ("the last race", read_bytes(demos + "default.vkdemo"));
    EXPECT_FALSE(file_exists(demos + "default00.vkdemo"));
    // Read back as the ghost: one state at the start of the lap, shifted to now.
    race_session.current_tick = 40000;
    // The ghost is read from fastlap.vkdemo, so the recorded lap has to be copied there before
    // playback opens.
    ASSERT_TRUE(vfile_copy("@rabbithill/lastlap.vkdemo", "@rabbithill/fastlap.vkdemo"));
    ASSERT_TRUE(demo_play_open());
    demo_rider_tables[0].slot = 1;
    demo_play_tick();
    EXPECT_EQ(40000, race_session.current_tick);
    EXPECT_EQ(40000, history_entry_tick(1, history_head(1)));
}

TEST_F(DemoFiles, TheNetworkClientsRecordsGoIntoTheRecordingAndItsStatesIntoTheHistory)
{
    EXPECT_FALSE(net_services.demo_recording());
    demo_record_start();
    ASSERT_TRUE(net_services.demo_recording());
    race_session.current_tick = 20;
    // The last argument is the text's length, 21 bytes, not a tick; the record takes its tick from
    // the race, here 20.
    net_services.demo_write_record(2, "welcome to the server", 21);
    demo_record_stop();
    console_clear();
    race_session.current_tick = 0;
    demo_file_name = "@demos/default.vkdemo";
    ASSERT_TRUE(demo_play_open());
    play_until(100);
    EXPECT_TRUE(console_has("welcome to the server"));

    packed_rider_state state = {};
    // The client's table reaches the same history the demos use: the state shows up at the head of
    // slot 9, and clearing through the table sets that entry's tick back to -1.
    net_services.add_state_to_history(9, &state, 400);
    EXPECT_EQ(400, history_entry_tick(9, history_head(9)));
    net_services.clear_state_history();
    EXPECT_EQ(-1, history_entry_tick(9, history_head(9)));
}
