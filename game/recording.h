// Sound recording: with "--record-audio" the readback device's mixed block is appended
// raw to a file after every world step (88320 Hz, 690 stereo 8-bit frames a step).
#pragma once

struct tova_sound_device;

enum { recording_audio_rate = 88320, recording_audio_frames = 690, recording_audio_block = 1380 };

// Opens the recording file ("wb"): 1, or 0 with a message.
int recording_open_audio(const char *name);
// One block of the device appended; nothing without a file or a readback device.
void recording_append_audio_block(tova_sound_device *device);
void recording_close_audio(void);
