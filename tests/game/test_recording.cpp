// Recording: the PPM images of the video stream from rows read bottom-up, a stream whose
// reader went away, and an audio recording whose file stops taking blocks.
#include "core/console.h"
#include "core/vfile.h"
#include "game/recording.h"
#include "platform/tova_sound.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <string>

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

}  // namespace
