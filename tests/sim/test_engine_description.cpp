// Engine descriptions: pipe taps, ".braap" lines, the file search, sound tables and the
// hostile files each reader must refuse without losing the table it had.
#include "sim/engine_fixture.h"

#include <dirent.h>
#include <math.h>
#include <string.h>
#include <vector>

namespace {

// Samples of delay a tap reads at.
int tap_delay(const engine_description &d, int tap) { return engine_ring_length - d.pipe_tap_offset[tap]; }

// One slot shared by the tests here. Each creation overwrites its description, so references into
// it show the latest one.
engine_sound_state state;

TEST(PipeTaps, BuiltInFourStrokeRunsFromFiveFeetDown)
{
    // The two four-stroke classes get the very same object, not equal copies, so the comparison
    // below is of pointers.
    const engine_description *four = builtin_engine_description("450f");
    EXPECT_EQ(four, builtin_engine_description("125f"));
    // 2 x 5.0 ft and 2 x 4.082 ft of pipe at 1140.63 ft/s, in samples.
    EXPECT_EQ(386, tap_delay(*four, 0));
    // Delays are cut to whole samples at 44100 Hz: 2 x 4.082 ft / 1140.63 ft/s x 44100 is 315.6,
    // giving 315.
    EXPECT_EQ(315, tap_delay(*four, 15));
    for (int j = 0; j < 16; j++)
        EXPECT_FLOAT_EQ(-0.85f / 16, four->pipe_tap_gain[j]);
    // The spacing widens toward the last tap.
    EXPECT_LE(tap_delay(*four, 0) - tap_delay(*four, 1), tap_delay(*four, 14) - tap_delay(*four, 15));
    EXPECT_FLOAT_EQ(1.5f, builtin_engine_description("50")->high_torque);
    EXPECT_FLOAT_EQ(1.0f, builtin_engine_description("")->firings_per_rev);
}

TEST(PipeTaps, RangesClampsAndRefusals)
{
    const float inf = INFINITY;
    // The first tap lies at the length and the last at length minus spread, so 2 ft with spread
    // 0.5 runs from 154 samples to 115. The tap range is clipped to 0..15 before the gain is
    // shared out: taps 8..20 become eight taps of -0.4 / 8 = -0.05, and -5..1 become two of 0.2 /
    // 2 = 0.1.
    struct {
        float length, spread, gain;
        int first, last;
        // A refused call is written as 16 to -1, an empty range, so that no tap counts as filled.
        int filled_first, filled_last;  // taps that change
        int first_delay, last_delay;
        float tap_gain;
    } cases[] = {
        {3.0f, 0.918f, -0.85f, 0, 15, 0, 15, 231, 160, -0.85f / 16},
        {2.0f, 0.5f, -0.4f, 8, 20, 8, 15, 154, 115, -0.05f},
        {2.0f, 5.0f, -0.5f, 0, 15, 0, 15, 154, 0, -0.5f / 16},  // the last tap reads the whole ring back
        {1000.0f, 0.0f, 0.2f, 3, 3, 3, 3, 32767, 32767, 0.2f},  // beyond the ring
        {-4.0f, 0.0f, 0.2f, -5, 1, 0, 1, 0, 0, 0.1f},           // behind the write position
        {inf, 0.5f, 0.2f, 0, 15, 16, -1, 0, 0, 0},
        {2.0f, NAN, 0.2f, 0, 15, 16, -1, 0, 0, 0},
        {2.0f, 0.5f, -inf, 0, 15, 16, -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        engine_description d = {};
        // Offset 7 and gain 9 are markers: a tap that still holds them was not written.
        for (int j = 0; j < 16; j++)
            d.pipe_tap_offset[j] = 7, d.pipe_tap_gain[j] = 9.0f;
        set_pipe_taps(&d, c.length, c.spread, c.gain, c.first, c.last);
        SCOPED_TRACE(testing::Message() << "length " << c.length << " spread " << c.spread << " taps " << c.first
                                        << ".." << c.last);
        for (int j = 0; j < 16; j++) {
            bool filled = j >= c.filled_first && j <= c.filled_last;
            EXPECT_EQ(filled ? c.tap_gain : 9.0f, d.pipe_tap_gain[j]) << "tap " << j;
            EXPECT_TRUE(filled || d.pipe_tap_offset[j] == 7) << "tap " << j;
            // The bounds hold for every tap, written or not. An offset equal to the ring length is
            // a delay of 0, and offset 1 is the longest delay, 32767 samples.
            EXPECT_TRUE(d.pipe_tap_offset[j] >= 1 && d.pipe_tap_offset[j] <= engine_ring_length) << "tap " << j;
        }
        // For a refused call tap 16 would lie outside the array, so the delays are looked at only
        // when some tap was filled.
        if (c.filled_first <= c.filled_last) {
            EXPECT_EQ(c.first_delay, tap_delay(d, c.filled_first));
            EXPECT_EQ(c.last_delay, tap_delay(d, c.filled_last));
        }
    }
}

class BraapFiles : public EngineFiles {
protected:
    // Creates slot state for a bike of the class whose graphics texture is "@bike.png",
    // with the file "bike.braap" holding the text.
    const engine_description &read(const std::string &text, const char *bike_class = "250f")
    {
        // The file has to exist before the slot is created, because creation is what searches for
        // it and reads it. The returned reference is to the shared slot, so a second read changes
        // what an earlier reference shows.
        put("bike.braap", text);
        engine_sound_create_for_class(&state, bike_class, "@bike.png");
        return state.description;
    }
};

TEST_F(BraapFiles, LinesAndComments)
{
    const engine_description *built_in = builtin_engine_description("250f");
    // A '#' ends the line's content wherever it stands. A number may follow its keyword without a
    // space, as in "lowtorque-4", but "minrpm" after leading blanks is not taken, so 2000 stays.
    // An unreadable number leaves the built-in value, and a list ends at the first word that is
    // not a number.
    const engine_description &d = read("# hightorque 9\n"
                                       "minrpm 2000 # minrpm 3000\n"
                                       "lowtorque-4\n"
                                       "hightorque x\n"
                                       "  minrpm 5\n"
                                       "bias5\n"
                                       "scale 1.5 abc 2\n");
    EXPECT_FLOAT_EQ(2000.0f, d.min_rpm);
    EXPECT_FLOAT_EQ(-4.0f, d.low_torque);
    EXPECT_FLOAT_EQ(built_in->high_torque, d.high_torque);
    // "bias5" does not yield a bias of 5: the list is the single value 0.
    EXPECT_EQ(1, d.bias_count);
    EXPECT_FLOAT_EQ(0.0f, d.bias[0]);
    EXPECT_EQ(1, d.scale_count);
    EXPECT_FLOAT_EQ(1.5f, d.scale[0]);
    // No "pipe" line: the file silenced the whole pipe.
    for (float gain : d.pipe_tap_gain)
        EXPECT_EQ(0.0f, gain);
    // Without a "soundtable" line the description points at the same table as the built-in one.
    EXPECT_EQ(built_in->sound_table, d.sound_table);
    EXPECT_EQ(0, console_messages());
}

TEST_F(BraapFiles, NumberListsKeepAtMostAHundred)
{
    // 150 numbers, 0 to 149, go in; the first hundred are kept and the rest dropped, so the last
    // entry is 99. The bare "scale" after them leaves one factor of 1, so the list is never empty.
    std::string many = "bias";
    for (int i = 0; i < 150; i++)
        many += " " + std::to_string(i);
    const engine_description &d = read(many + "\nscale\n");
    EXPECT_EQ(100, d.bias_count);
    EXPECT_FLOAT_EQ(99.0f, d.bias[99]);
    EXPECT_EQ(1, d.scale_count);
    EXPECT_FLOAT_EQ(1.0f, d.scale[0]);
}

TEST_F(BraapFiles, PipeLines)
{
    // Several "pipe" lines add up, each filling only its own taps. The first covers 8 to 15 after
    // clipping, the second tap 0 alone, which therefore takes the whole gain of 0.2; the taps
    // named by neither stay silent.
    const engine_description &d = read("pipe 2 0.5 -0.4 8 20\npipe3 1 0.2 0 0\n");
    EXPECT_EQ(0.2f, d.pipe_tap_gain[0]);
    EXPECT_EQ(231, tap_delay(d, 0));  // 3 ft of pipe
    for (int j = 1; j < 8; j++)
        EXPECT_EQ(0.0f, d.pipe_tap_gain[j]);
    for (int j = 8; j < 16; j++)
        EXPECT_FLOAT_EQ(-0.05f, d.pipe_tap_gain[j]);
    // Numbers left off a "pipe" line take defaults: spread 0.918, gain -0.85 and taps 0 to 15.
    // This read reuses the slot, so the checks on the first file have to come before it.
    const engine_description &alone = read("pipe 3\n");
    EXPECT_EQ(231, tap_delay(alone, 0));
    EXPECT_EQ(160, tap_delay(alone, 15));
    EXPECT_FLOAT_EQ(-0.85f / 16, alone.pipe_tap_gain[15]);
}

// A number that is not finite would make the firing rate NaN: its line changes nothing.
TEST_F(BraapFiles, NonFiniteNumbersAreIgnored)
{
    // The first six lines set known values, and the later ones each contain an infinity or a NaN;
    // 1e999 overflows to infinity. One such number rejects its whole line: "bias 1 2 1e999" keeps
    // 10 and 20 instead of storing 1 and 2, and a refused "pipe" line does not silence the taps.
    const engine_description &d = read("minrpm 700\nlowtorque -1\nhightorque 4\nbias 10 20\nscale 2\n"
                                       "pipe 3 0.5 -0.5 0 15\n"
                                       "minrpm 1e999\nlowtorque nan\nhightorque -inf\nbias 1 2 1e999\n"
                                       "scale 1 inf\npipe 1e999\npipe 2 nan\n");
    EXPECT_FLOAT_EQ(700.0f, d.min_rpm);
    EXPECT_FLOAT_EQ(-1.0f, d.low_torque);
    EXPECT_FLOAT_EQ(4.0f, d.high_torque);
    EXPECT_EQ(2, d.bias_count);
    EXPECT_FLOAT_EQ(20.0f, d.bias[1]);
    EXPECT_EQ(1, d.scale_count);
    EXPECT_FLOAT_EQ(2.0f, d.scale[0]);
    EXPECT_EQ(231, tap_delay(d, 0));
    EXPECT_FLOAT_EQ(-0.5f / 16, d.pipe_tap_gain[0]);
}

TEST_F(BraapFiles, SoundTableNamesAndReuse)
{
    // Samples are 16-bit, so eight bytes make the four samples checked below.
    put("s.raw", std::string(8, '\x10'));
    put("t.table", "SOUNDTABLE 1 1 1000 0 -1 1 @s.raw\n");
    // Unlike "minrpm", this keyword is accepted after leading blanks, and the blanks around the
    // file name are dropped.
    const engine_description &d = read("   soundtable   @t.table  \t\n");
    ASSERT_STREQ("@t.table", d.sound_table->name);
    sound_table *first = d.sound_table;
    EXPECT_EQ(4, first->cells[0].sample_count);
    // A second bike naming the table takes the loaded one: the file is not read again.
    put("t.table", "broken");
    put("other.braap", "soundtable @t.table\n");
    // A separate slot, so that the first bike's description is still there to compare with.
    engine_sound_state second;
    engine_sound_create_for_class(&second, "125", "@other.png");
    EXPECT_EQ(first, second.description.sound_table);
    // Voices point straight at the shared samples of the cell rather than at copies of their own.
    EXPECT_EQ(first->cells[0].samples, second.voices[0].samples);
    EXPECT_EQ(0, console_messages());
}

TEST_F(EngineFiles, BraapSearchOrder)
{
    // Each file says which it is through its minimum engine speed.
    const char *files[] = {"bikes/vz-blue-2.braap", "bikes/vz-blue.braap", "bikes/vz.braap", "default250f.braap"};
    struct {
        int first_file;  // files[first_file..] exist
        const char *texture;
        const char *bike_class;
        float min_rpm;
    } cases[] = {
        {0, "@bikes/vz-blue-2.png", "250f", 1},
        {1, "@bikes/vz-blue-2.png", "250f", 2},
        {2, "@bikes/vz-blue-2.png", "250f", 3},
        {3, "@bikes/vz-blue-2.png", "250f", 4},
        {0, "bikes/vz-blue-2.png", "250f", 4},  // not a game-data name
        {0, "@bikes/vz-blue-2", "250f", 4},     // no extension
        {0, "@bikes-x/vz.png", "250f", 4},      // dashes only count in the file part
        {0, NULL, "250f", 4},
        {1, "@bikes/vz-blue-2.png", "250", 2},
        {3, "@bikes/vz.png", "125f", 1000},  // no class default: the built-in four-stroke
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << files[c.first_file] << " texture "
                                        << (c.texture ? c.texture : "none") << " class " << c.bike_class);
        reset();
        // Cases share one data folder, so files written by an earlier case are removed here; a
        // more specific one left behind would win the search.
        for (int i = 0; i < 4; i++)
            if (i >= c.first_file)
                put(files[i], "minrpm " + std::to_string(i + 1) + "\n");
            else
                remove((data_root + files[i]).c_str());
        engine_sound_create_for_class(&state, c.bike_class, c.texture);
        EXPECT_FLOAT_EQ(c.min_rpm, state.description.min_rpm);
        // The firing count follows the class and not the file found: half a firing per revolution
        // for a class ending in 'f', otherwise one.
        EXPECT_FLOAT_EQ(c.bike_class[strlen(c.bike_class) - 1] == 'f' ? 0.5f : 1.0f,
                        state.description.firings_per_rev);
    }
}

class SoundTables : public BraapFiles {};

TEST_F(SoundTables, CellsRemapsAndSamples)
{
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. The bytes 00 40 are the little-endian value 16384, which over 32768 is 0.5.
    put("three.raw", std::string("\x00\x40\x7f", 3));
    put_samples("four.raw", 4, -16384);
    // After the two sizes come one rpm per row and one load per column, then the cells row by row.
    // A cell is a remap list closed by -1, a segment count and a file name. The count 4.9 is cut
    // to 4, and remap entries wrap to the count, so 7 becomes 3.
    put("t.table", "SOUNDTABLE 2 2\n3000 9000\n0 1\n"
                   "7 1 -1 4.9 @three.raw\n"
                   "-1 2 @four.raw\n"
                   "-1 1 @three.raw -1 1 @four.raw\n");
    const engine_description &d = read("soundtable @t.table\n");
    const sound_table *t = d.sound_table;
    ASSERT_STREQ("@t.table", t->name);
    // The sizes are asserted first because the checks below index up to cell 3.
    ASSERT_EQ(2, t->rows);
    ASSERT_EQ(2, t->columns);
    const sound_table_cell *cells = t->cells;
    EXPECT_EQ(9000.0f, cells[3].rpm);
    EXPECT_EQ(1.0f, cells[3].load);
    EXPECT_EQ(0.0f, cells[2].load);
    EXPECT_EQ(4, cells[0].segment_count);
    ASSERT_EQ(2, cells[0].remap_count);
    EXPECT_EQ(3, cells[0].remap[0]);  // 7 over 4 segments
    EXPECT_EQ(1, cells[0].remap[1]);
    // A list holding only the closing -1 means no remap, shown by a null pointer.
    EXPECT_EQ(nullptr, cells[1].remap);
    EXPECT_EQ(1, cells[0].sample_count);  // 3 bytes: one sample, the odd byte ignored
    EXPECT_FLOAT_EQ(0.5f, cells[0].samples[0]);
    EXPECT_EQ(cells[0].samples, cells[2].samples);  // one file, cached once
    EXPECT_EQ(4, cells[3].sample_count);
    EXPECT_FLOAT_EQ(-0.5f, cells[3].samples[3]);
    // Voices match cells by index, so voice 2 plays the samples of cell 2, which are also those of
    // cell 0.
    EXPECT_EQ(cells[0].samples, state.voices[2].samples);
    EXPECT_EQ(0, console_messages());
}

// Each hostile table gives its message; the description keeps the table it had, and
// the rest of the ".braap" file is still read.
TEST_F(SoundTables, HostileTablesKeepThePreviousTable)
{
    // Among the refused sizes, 65 x 64 is 4160 cells, and 65536 x 65536 is 2^32, which wraps to 0
    // in 32 bits. A remap list must be closed by -1. A segment count of 0.99 is cut to 0 and
    // refused, as is 16777218, the next float above 2^24. The file "@one.raw" has a single byte,
    // too short for one sample.
    struct {
        const char *braap_line;
        const char *table;
        // Each listed message must appear, but others may too. A fault in a cell is reported with
        // its row and column, so (0, 1) is the second load of the first rpm.
        std::vector<const char *> messages;
    } cases[] = {
        {"soundtable @none.table", NULL, {"Error reading '@none.table'"}},
        {"soundtable @t.table", "SOUNDTABLE x", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 0 2 1 0 1", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 2 -1 1 2 0", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 65 64", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 65536 65536", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 2 1\n1000\n", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1\ninf 0 -1 1 @s.raw", {"Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 1 x", {"(0, 0) Bad remap entry", "Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 1 2", {"(0, 0) Bad remap entry", "Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 2 1000 0 1 -1 1 @s.raw -1 0 @s.raw",
         {"(0, 1) Error reading '@s.raw'", "Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 0.99 @s.raw", {"(0, 0) Error reading '@s.raw'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 -3 @s.raw", {"(0, 0) Error reading '@s.raw'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 nan @s.raw", {"(0, 0) Error reading", "Error reading '@t.table'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 1e999 @s.raw", {"(0, 0) Error reading '@s.raw'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 16777218 @s.raw", {"(0, 0) Error reading '@s.raw'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 2", {"(0, 0) Error reading ''"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 1 @one.raw", {"(0, 0) Error reading '@one.raw'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 1 @missing.raw", {"(0, 0) Error reading '@missing.raw'"}},
        {"soundtable @t.table", "SOUNDTABLE 1 1 1000 0 -1 1 /etc/hostname",
         {"Refused file name '/etc/hostname' in '@t.table'", "(0, 0) Error reading '/etc/hostname'",
          "Error reading '@t.table'"}},
        {"soundtable ../t.table", NULL, {"Refused file name '../t.table' in '@bike.braap'"}},
        {"soundtable", NULL, {"Error reading ''"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.braap_line << " / " << (c.table ? c.table : "no table"));
        reset();
        put("s.raw", std::string(8, '\x10'));
        put("one.raw", "x");
        if (c.table)
            put("t.table", c.table);
        // The "minrpm" line stands after the bad one, so reading 1234 back shows that the reader
        // went on.
        const engine_description &d = read(std::string(c.braap_line) + "\nminrpm 1234\n", "450f");
        // Comparing pointers shows that no partly loaded table was put in place of the built-in
        // one.
        EXPECT_EQ(builtin_engine_description("450f")->sound_table, d.sound_table);
        EXPECT_FLOAT_EQ(1234.0f, d.min_rpm);
        for (const char *message : c.messages)
            EXPECT_TRUE(console_has(message)) << message << "; last line: " << last_console_line();
    }
}

// Every generated ".braap" file, each class default and each one beside a graphics
// stem, loads its table with no message and gives the engine a pipe.
TEST(GeneratedEngineSounds, EveryFileLoads)
{
    // Points the game-data folder at the generated files for as long as this test runs.
    scoped_env vk_home("VK_HOME", VK_TEST_DATA_DIR);
    // A plain TEST has no fixture to call this, so the test does it itself, here and again at the
    // end.
    EngineFiles::reset();
    std::vector<std::pair<std::string, std::string>> bikes;  // class, texture
    for (const char *bike_class : {"50", "125", "250", "250f", "450f"})
        bikes.push_back({bike_class, ""});
    DIR *folder = opendir(VK_TEST_DATA_DIR);
    ASSERT_NE(nullptr, folder);
    while (dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        // compare gives non-zero when the name does not start with "default", which leaves out the
        // class defaults already listed above. A name longer than six characters has something
        // before its extension, so "abc.braap" becomes the texture "@abc.png".
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".braap") == 0 && name.compare(0, 7, "default"))
            bikes.push_back({"250", "@" + name.substr(0, name.size() - 6) + ".png"});
    }
    closedir(folder);
    // Keeps the loop below from passing on a nearly empty folder: five entries are the classes, so
    // at least 26 must come from files.
    EXPECT_GT(bikes.size(), 30u);
    for (const auto &bike : bikes) {
        // An empty texture stands for none, which sends the search to the class default.
        const char *texture = bike.second.empty() ? NULL : bike.second.c_str();
        console_clear();
        engine_sound_create_for_class(&state, bike.first.c_str(), texture);
        SCOPED_TRACE(bike.first + " " + bike.second);
        EXPECT_EQ(0, console_messages()) << last_console_line();
        EXPECT_EQ(0, strncmp(state.description.sound_table->name, "@engines/", 9));
        // A file without a "pipe" line leaves every tap at gain 0, so a non-zero first tap shows
        // that the file filled it.
        EXPECT_NE(0.0f, state.description.pipe_tap_gain[0]);
        // Load is measured between these two torques; if they were equal it would jump from 0 to 1
        // instead of rising with torque.
        EXPECT_LT(state.description.low_torque, state.description.high_torque);
    }
    // The class-50 bikes wear the 125s' graphics: those have no file of their own.
    for (const char *shared : {"tr125", "gx125", "sq125", "vz125"})
        EXPECT_FALSE(file_exists(std::string(VK_TEST_DATA_DIR) + "/" + shared + ".braap")) << shared;
    EngineFiles::reset();
}

}  // namespace
