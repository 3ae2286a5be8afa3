// Recording: the PPM images of the video stream from rows read bottom-up, a stream whose
// reader went away, an audio recording whose file stops taking blocks, and two runs of
// the program playing one race recorded through the menus, which record the same images
// and the same sound.
#include "core/console.h"
#include "core/rmd160.h"
#include "core/vfile.h"
#include "game/frame_loop.h"
#include "game/menu.h"
#include "game/race_session.h"
#include "game/recording.h"
#include "game/startup.h"
#include "platform/tova_sound.h"
#include "support/test_support.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <chrono>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

std::string read_fd(int fd)
{
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, (size_t)n);
    return out;
}

TEST(VideoStream, ImageRowsTopFirstWithNothingBetween)
{
    int pipe_fds[2];
    ASSERT_EQ(0, pipe(pipe_fds));
    const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // bottom row first
    ASSERT_EQ(1, write_ppm_frame(pipe_fds[1], rgb, 2, 2));
    ASSERT_EQ(1, write_ppm_frame(pipe_fds[1], rgb, 2, 2));
    close(pipe_fds[1]);
    std::string image = std::string("P6\n2 2\n255\n") + std::string("\7\10\11\12\13\14\1\2\3\4\5\6", 12);
    EXPECT_EQ(image + image, read_fd(pipe_fds[0]));
    close(pipe_fds[0]);
}

TEST(VideoStream, ClosedReaderStopsTheStreamOnceAndTheGamePlaysOn)
{
    int pipe_fds[2];
    ASSERT_EQ(0, pipe(pipe_fds));
    close(pipe_fds[0]);
    console_clear();
    recording_set_video_fd(pipe_fds[1]);
    const uint8_t rgb[12] = {0};
    for (int frame = 0; frame < 3; frame++)
        recording_send_video_frame(rgb, 2, 2);
    EXPECT_EQ(0, recording_video_running());
    EXPECT_EQ(1, console_count("Video stream stopped: can't write to standard output"));
    close(pipe_fds[1]);
    recording_set_video_fd(1);
}

TEST(AudioRecording, FailedWriteReportedOnceAndRecordingStops)
{
    temp_folder folder;
    std::string name = folder.file("sound.raw");
    tova_sound_device *device = tova_sound_open_readback(NULL, recording_audio_rate, recording_audio_frames);
    ASSERT_NE(nullptr, device);
    console_clear();
    ASSERT_EQ(1, recording_open_audio(name.c_str()));
    // A file-size limit makes writes past 4 blocks' worth fail.
    struct rlimit old_limit, limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    limit = old_limit;
    limit.rlim_cur = 4 * recording_audio_block;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int step = 0; step < 20; step++)
        recording_append_audio_block(device);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    recording_close_audio();
    tova_sound_close(device);
    EXPECT_EQ(1, console_count("Can't write '" + name + "'"));
    std::string bytes = read_bytes(name);
    EXPECT_LE(bytes.size(), (size_t)4 * recording_audio_block);
}

// The player's way to a recorded race, in-process with warp: New Race, Start, about
// 20 s of racing, then quit.
struct race_script_state {
    int stage = 0;
    int last_tick = 0;
};
race_script_state race_script;

void record_a_race(int frame, tova_frame *)
{
    if (frame > 3000) {
        quit_requested = 1;
        return;
    }
    if (race_script.stage == 0 && frame >= 3 && menu_page_id == menu_main) {
        push_key_tap(SDL_SCANCODE_RETURN);
        race_script.stage = 1;
    } else if (race_script.stage == 1 && menu_page_id == menu_new_race) {
        push_key_tap(SDL_SCANCODE_DOWN);  // Start
        push_key_tap(SDL_SCANCODE_RETURN);
        race_script.stage = 2;
    } else if (race_script.stage == 2 && menu_page_id == menu_none && race_session.current_tick >= 20 * 128) {
        race_script.last_tick = race_session.current_tick;
        quit_requested = 1;
        race_script.stage = 3;
    }
}

// Nothing that reaches an image or the sound may come from real time. A race recorded
// through the menus is played by two runs at a locked frame rate, each in a folder of its
// own, with the stream and the sound recorded, ended by SIGTERM after 200 images. The
// images follow each other with nothing between and match by digest; the sound files
// match over their common length.
TEST(RecordingRuns, ARecordedRacePlayedTwiceRecordsTheSameImagesAndSound)
{
    const std::string config = "track=pebble\nrecord=Yes\nvideo_mode=Windowed\nxres=320\nyres=240\n";
    std::string demo;
    {
        temp_folder recorded;
        std::string user = recorded.file("share/Varnak/");
        make_folders(user.c_str());
        write_bytes(user + "config", config);
        EXPECT_EQ(0, run_varnak_in_process(recorded.file("share"), {"--warp", "--nosound"}, 320, 240, record_a_race));
        warp = 0;
        ASSERT_EQ(3, race_script.stage) << "New Race, Start and the race";
        demo = read_bytes(user + "demos/default.vkdemo");
    }
    ASSERT_EQ(0u, demo.find("VK06 ")) << "the race was recorded";
    EXPECT_NE(std::string::npos, demo.find("\npebble\n"));
    EXPECT_GE(atoi(demo.c_str() + 5), 2) << "the riders of the New Race page";

    const std::string header = "P6\n320 240\n255\n";
    const size_t image_bytes = header.size() + 320 * 240 * 3;
    const size_t images = 200;
    struct run {
        temp_folder home;
        std::string audio = home.file("sound.raw");
        int child = -1, output = -1;
        std::string pending;
        std::vector<std::string> digests;
        bool framed = true;  // every image starts with the header
    } runs[2];
    for (run &r : runs) {
        std::string user = r.home.file("share/Varnak/");
        make_folders((user + "demos").c_str());
        write_bytes(user + "config", config);
        write_bytes(user + "demos/default.vkdemo", demo);
        r.child = start_program_piped({varnak_program(), "--lock-fps", "32", "--record-video", "--record-audio",
                                       r.audio, "@demos/default.vkdemo"},
                                      {"XDG_DATA_HOME=" + r.home.file("share"), "VK_HOME=" + generated_data_dir(),
                                       "TOVA_LOGFILE=", "TOVA_OPTIONS=[message-box:no]"},
                                      &r.output);
        ASSERT_GE(r.child, 0);
    }
    // Both read at once, for at most two minutes.
    std::vector<char> buffer(1 << 16);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((runs[0].output >= 0 || runs[1].output >= 0) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2];
        for (int i = 0; i < 2; i++)
            fds[i] = pollfd{runs[i].output, POLLIN, 0};
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; i++) {
            run &r = runs[i];
            if (r.output < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = read(r.output, buffer.data(), buffer.size());
            if (n > 0)
                r.pending.append(buffer.data(), (size_t)n);
            while (r.pending.size() >= image_bytes && r.digests.size() < images) {
                r.framed = r.framed && r.pending.compare(0, header.size(), header) == 0;
                rmd160_context digest;
                rmd160_init(&digest);
                rmd160_update(&digest, (const uint8_t *)r.pending.data(), image_bytes);
                rmd160_final(&digest);
                char hex[41];
                rmd160_to_hex(digest.digest, hex);
                r.digests.push_back(hex);
                r.pending.erase(0, image_bytes);
            }
            if (n <= 0 || r.digests.size() == images) {
                kill(r.child, SIGTERM);
                close(r.output);
                r.output = -1;
            }
        }
    }
    for (run &r : runs) {
        if (r.output >= 0) {
            kill(r.child, SIGTERM);
            close(r.output);
        }
        EXPECT_EQ(0, wait_program(r.child)) << "an orderly end";
        EXPECT_TRUE(r.framed) << "each image is the header and its rows, nothing between";
        ASSERT_EQ(images, r.digests.size());
    }
    int differing = 0;
    for (size_t k = 0; k < images; k++)
        differing += runs[0].digests[k] != runs[1].digests[k];
    EXPECT_EQ(0, differing) << "images that differ between the runs";
    EXPECT_NE(runs[0].digests.front(), runs[0].digests.back()) << "the picture changes";

    std::string sound[2] = {read_bytes(runs[0].audio), read_bytes(runs[1].audio)};
    size_t common = std::min(sound[0].size(), sound[1].size());
    EXPECT_GE(common, (images - 1) * 4 * recording_audio_block) << "four steps of sound an image";
    EXPECT_TRUE(sound[0].compare(0, common, sound[1], 0, common) == 0) << "the sound of the runs differs";
    EXPECT_NE(std::string::npos, sound[0].find_first_not_of(sound[0][0])) << "the engines are heard";
}

}  // namespace
