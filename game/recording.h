// Recording: with "--record-audio" the readback device's mixed block is appended raw to
// a file after every world step (88320 Hz, 690 stereo 8-bit frames a step); with
// "--record-video" every drawn frame goes to standard output as a binary PPM image.
#pragma once

#include <stdint.h>

struct tova_sound_device;

enum { recording_audio_rate = 88320, recording_audio_frames = 690, recording_audio_block = 1380 };

// Opens the recording file ("wb"): 1, or 0 with a message.
int recording_open_audio(const char *name);
// One block of the device appended; nothing without a file or a readback device. A
// failed write is reported once and ends the recording.
void recording_append_audio_block(tova_sound_device *device);
void recording_close_audio(void);

// Writes one image of rows stored bottom-up to a file descriptor as "P6\n%d %d\n255\n"
// and the rows top first: 1, or 0 when a write failed or fell short.
int write_ppm_frame(int fd, const uint8_t *rgb, int width, int height);
// Sends one image while the stream runs; a failed write stops the stream with one
// console line and the game plays on.
void recording_send_video_frame(const uint8_t *rgb, int width, int height);
// Reads the frame of this size and sends it (a frame that cannot be allocated is dropped).
void recording_write_video_frame(int width, int height);
// 1 while the video stream still runs (not stopped by a failed write).
int recording_video_running(void);
// Sends the stream to another descriptor and restarts it (tests); 1 is standard output.
void recording_set_video_fd(int fd);
