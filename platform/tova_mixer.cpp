// The software mixer. A voice holds 8-bit unsigned mono samples already resampled to
// the output rate (nearest sample, once, at creation), so mixing only steps through
// them at frequency / rate samples a frame, in 32-bit fixed point. Each voice has a
// left and a right channel node; a node's gain (0..31) comes from volume and pan, and
// its sample bytes are scaled through a table of 31 rows of 256 values, so mixing has
// no multiplication, no division and no floating point per frame.
//
// Playing nodes sit in gain lists, one list per side and gain. A block walks the lists
// from the loudest gain down, and only the first channel_limit nodes are heard; the
// rest move on in time without being mixed. A node changes gain only where its
// waveform crosses 0x80 (bit 7 of the sample flips), which keeps volume changes from
// clicking; a restart also waits for that crossing before jumping to the start.
//
// After a block, every voice's right node is put where its left node is, pending
// restarts are done, and voices whose stop was requested leave the lists. The caller
// holds whatever lock its driver needs around every call here.
#include "platform/tova_mixer.h"
#include "platform/tova_log.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

enum { sample_tail = 16, gain_count = 32, side_left = 0, side_right = 1 };

static int16_t scale_table[gain_count - 1][256];
static int tables_made;
static tova_channel_node *gain_lists[2][gain_count];

static void make_tables(void)
{
    if (tables_made)
        return;
    for (int g = 1; g < gain_count; g++) {
        for (int b = 0; b < 256; b++) {
            int d = b - 128, value;
            if (d == 0)
                value = 0;
            else if (d > 0)
                value = (d - 1) * g / 32;
            else if (d == -128)
                value = -(127 * g / 32);
            else
                value = -((-d - 1) * g / 32);
            scale_table[g - 1][b] = (int16_t)value;
        }
    }
    for (int side = 0; side < 2; side++)
        for (int g = 0; g < gain_count; g++)
            gain_lists[side][g] = NULL;
    tables_made = 1;
}

int tova_mixer_scale_value(int gain, int sample)
{
    if (gain < 1 || gain >= gain_count || sample < 0 || sample > 255)
        return 0;
    make_tables();
    return scale_table[gain - 1][sample];
}

static void insert_node(int side, tova_channel_node *node)
{
    tova_channel_node **head = &gain_lists[side][node->target_gain];
    node->previous = NULL;
    node->next = *head;
    if (*head)
        (*head)->previous = node;
    *head = node;
}

static void remove_node(int side, tova_channel_node *node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        gain_lists[side][node->target_gain] = node->next;
    if (node->next)
        node->next->previous = node->previous;
    node->next = NULL;
    node->previous = NULL;
}

static void link_voice(tova_voice *voice)
{
    insert_node(side_left, &voice->left);
    if (voice->flags & tova_voice_stereo)
        insert_node(side_right, &voice->right);
}

static void unlink_voice(tova_voice *voice)
{
    remove_node(side_left, &voice->left);
    if (voice->flags & tova_voice_stereo)
        remove_node(side_right, &voice->right);
}

static void compute_target_gains(tova_voice *voice)
{
    long long left = ((long long)(32767 - voice->pan) * voice->volume) >> 26;
    long long right = ((long long)(voice->pan + 32768) * voice->volume) >> 26;
    voice->left.target_gain = (uint8_t)(left < 0 ? 0 : left > 31 ? 31 : left);
    voice->right.target_gain = (uint8_t)(right < 0 ? 0 : right > 31 ? 31 : right);
}

// Gain lists are indexed by target gain, so a linked voice moves to the heads of its
// new lists; the applied gains stay until the next zero crossing.
static void change_gains(tova_voice *voice, int volume, int pan)
{
    int linked = voice->flags & tova_voice_linked;
    if (linked)
        unlink_voice(voice);
    voice->volume = volume;
    voice->pan = pan;
    compute_target_gains(voice);
    if (linked)
        link_voice(voice);
}

tova_voice *tova_mixer_create(tova_mixer *mixer, int length, const void *samples, int rate)
{
    if (!mixer || mixer->rate <= 0 || length <= 0 || rate < 0) {
        tova_log("Can't create a sound of %d bytes at %d Hz\n", length, rate);
        return NULL;
    }
    unsigned long long new_length = rate ? (unsigned long long)length * (unsigned)mixer->rate / (unsigned)rate
                                          : (unsigned long long)length;
    if (new_length == 0 || new_length > INT_MAX - sample_tail) {
        tova_log("Can't create a sound of %d bytes at %d Hz\n", length, rate);
        return NULL;
    }
    make_tables();

    tova_mixer_samples *block = (tova_mixer_samples *)malloc(sizeof *block);
    unsigned char *bytes = (unsigned char *)malloc((size_t)new_length + sample_tail);
    tova_voice *voice = (tova_voice *)calloc(1, sizeof *voice);
    if (!block || !bytes || !voice) {
        tova_log("Can't create a sound of %d bytes -- out of memory\n", length);
        free(block);
        free(bytes);
        free(voice);
        return NULL;
    }
    size_t count = (size_t)new_length;
    if (samples) {
        // Output byte j is input byte floor(j x length / count), by step and remainder.
        const unsigned char *in = (const unsigned char *)samples;
        size_t step = (size_t)length / count, remainder = (size_t)length % count;
        size_t source = 0, carry = 0;
        for (size_t j = 0; j < count; j++) {
            bytes[j] = in[source];
            source += step;
            carry += remainder;
            if (carry >= count) {
                carry -= count;
                source++;
            }
        }
    } else {
        memset(bytes, 0x80, count);
    }
    memset(bytes + count, 0x80, sample_tail);
    block->references = 1;
    block->length = count;
    block->bytes = bytes;

    voice->samples = block;
    voice->left.voice = voice;
    voice->right.voice = voice;
    voice->left.position = bytes;
    voice->right.position = bytes;
    voice->flags = mixer->stereo ? tova_voice_stereo : 0;
    voice->rate = mixer->rate;
    voice->frequency = mixer->rate;
    voice->volume = 32767;
    tova_mixer_set_pan(voice, 0);
    return voice;
}

tova_voice *tova_mixer_clone(tova_voice *voice)
{
    if (!voice)
        return NULL;
    tova_voice *clone = (tova_voice *)malloc(sizeof *clone);
    if (!clone) {
        tova_log("Can't clone a sound -- out of memory\n");
        return NULL;
    }
    *clone = *voice;
    clone->flags &= ~(tova_voice_linked | tova_voice_restart | tova_voice_stop);
    clone->left.voice = clone;
    clone->right.voice = clone;
    clone->left.next = clone->left.previous = NULL;
    clone->right.next = clone->right.previous = NULL;
    clone->left.applied_gain = 0;
    clone->right.applied_gain = 0;
    clone->samples->references++;
    return clone;
}

void tova_mixer_free(tova_voice *voice)
{
    if (!voice)
        return;
    if (voice->flags & tova_voice_linked)
        unlink_voice(voice);
    if (--voice->samples->references == 0) {
        free(voice->samples->bytes);
        free(voice->samples);
    }
    free(voice);
}

int tova_mixer_play(tova_voice *voice)
{
    if (!voice)
        return 0;
    voice->flags |= tova_voice_restart;
    voice->flags &= ~tova_voice_stop;
    if (!(voice->flags & tova_voice_linked)) {
        voice->flags |= tova_voice_linked;
        link_voice(voice);
    }
    return 1;
}

int tova_mixer_stop(tova_voice *voice)
{
    if (!voice)
        return 0;
    voice->flags |= tova_voice_stop;
    return 1;
}

// The mixer steps by frequency / rate; a frequency of 0 would stop time and divide by 0.
int tova_mixer_set_frequency(tova_voice *voice, int frequency)
{
    if (!voice)
        return 0;
    if (frequency < 1) {
        tova_log("Can't play a sound at %d Hz\n", frequency);
        return 0;
    }
    voice->frequency = frequency;
    return 1;
}

int tova_mixer_set_volume(tova_voice *voice, int volume)
{
    if (!voice)
        return 0;
    change_gains(voice, volume < 0 ? 0 : volume > 32767 ? 32767 : volume, voice->pan);
    return 1;
}

// A mono mixer hears only the left node, so every voice there is fully left.
int tova_mixer_set_pan(tova_voice *voice, int pan)
{
    if (!voice)
        return 0;
    if (!(voice->flags & tova_voice_stereo))
        pan = -32768;
    else if (pan < -32768)
        pan = -32768;
    else if (pan > 32767)
        pan = 32767;
    change_gains(voice, voice->volume, pan);
    return 1;
}

int tova_mixer_set_loop(tova_voice *voice, int loop)
{
    if (!voice)
        return 0;
    if (loop)
        voice->flags |= tova_voice_loop;
    else
        voice->flags &= ~tova_voice_loop;
    return 1;
}

int tova_mixer_get_position(tova_voice *voice)
{
    if (!voice || !(voice->flags & tova_voice_linked) || (voice->flags & tova_voice_restart))
        return 0;
    return (int)(voice->left.position - voice->samples->bytes);
}

int tova_mixer_write(tova_voice *voice, int length, const void *data, int offset)
{
    if (!voice || !data || length < 0 || offset < 0)
        return 0;
    const unsigned char *in = (const unsigned char *)data;
    size_t size = voice->samples->length;
    size_t count = (size_t)length;
    unsigned long long at = (unsigned long long)offset;
    if (count > size) {
        in += count - size;
        at += count - size;
        count = size;
    }
    size_t start = (size_t)(at % size);
    size_t first = count < size - start ? count : size - start;
    memcpy(voice->samples->bytes + start, in, first);
    memcpy(voice->samples->bytes, in + first, count - first);
    return 1;
}

// Frames that fit before the end counts as reached; at a step of one sample the last
// byte of a pass is not mixed. 64-bit: a 32,768-byte ring at 88,320 Hz overflows 32 bits.
static long long frames_before_end(const unsigned char *position, const unsigned char *end, long long rate,
                                   long long frequency)
{
    long long left = (long long)(end - position) - 1;
    return left <= 0 ? 0 : left * rate / frequency;
}

static void mix_node(tova_mixer *mixer, tova_channel_node *node, int32_t *accumulator, int audible)
{
    tova_voice *voice = node->voice;
    unsigned char *start = voice->samples->bytes;
    unsigned char *end = start + voice->samples->length;
    unsigned char *position = node->position;
    uint32_t fraction = node->fraction;
    long long rate = voice->rate, frequency = voice->frequency;
    uint32_t whole = (uint32_t)(frequency / rate);
    uint32_t fraction_step = (uint32_t)((frequency % rate) * (0x80000000u / (uint32_t)rate) * 2);
    int frames = mixer->frames, done = 0;
    int goal = audible && !(voice->flags & tova_voice_stop) ? node->target_gain : 0;

#define STEP_ONE_FRAME()                              \
    do {                                              \
        uint32_t moved = fraction + fraction_step;    \
        position += whole + (moved < fraction);       \
        fraction = moved;                             \
    } while (0)

    // The old gain plays on until the waveform crosses its midpoint.
    if ((node->applied_gain != 0 && node->applied_gain != goal) || (voice->flags & tova_voice_restart)) {
        const int16_t *row = node->applied_gain ? scale_table[node->applied_gain - 1] : NULL;
        long long ahead = frames_before_end(position, end, rate, frequency);
        int side = *position & 0x80;
        while (done < frames && ahead > 0 && (*position & 0x80) == side) {
            if (row)
                accumulator[done] += row[*position];
            done++;
            ahead--;
            STEP_ONE_FRAME();
        }
        if (done < frames && ahead <= 0) {
            position = start;
            fraction = 0;
            if (!(voice->flags & tova_voice_loop))
                voice->flags |= tova_voice_stop;
        }
    }
    node->applied_gain = (uint8_t)goal;
    if (voice->flags & tova_voice_restart) {
        position = start;
        fraction = 0;
    }

    int remaining = frames - done;
    if ((voice->flags & tova_voice_stop) || remaining == 0) {
        // nothing more this block
    } else if (goal == 0) {
        unsigned long long length = voice->samples->length;
        unsigned long long offset =
            (unsigned long long)(position - start) + (unsigned long long)remaining * (unsigned long long)frequency / (unsigned long long)rate;
        if (offset >= length) {
            if (voice->flags & tova_voice_loop) {
                offset %= length;
            } else {
                offset = 0;
                voice->flags |= tova_voice_stop;
            }
        }
        position = start + offset;
        fraction = 0;
    } else {
        const int16_t *row = scale_table[goal - 1];
        int32_t *out = accumulator + done;
        while (remaining > 0) {
            unsigned char *from = position;
            long long ahead = frames_before_end(position, end, rate, frequency);
            int count = ahead < remaining ? (int)ahead : remaining;
            if (whole == 1 && fraction_step == 0) {
                for (int i = 0; i < count; i++)
                    out[i] += row[position[i]];
                position += count;
            } else {
                for (int i = 0; i < count; i++) {
                    out[i] += row[*position];
                    STEP_ONE_FRAME();
                }
            }
            out += count;
            remaining -= count;
            if (remaining == 0)
                break;
            position = start;
            if (!(voice->flags & tova_voice_loop)) {
                voice->flags |= tova_voice_stop;
                fraction = 0;
                break;
            }
            // A pass that holds no frame (one byte, or a step longer than the sound)
            // would loop for ever.
            if (count == 0 && from == start)
                break;
        }
    }
#undef STEP_ONE_FRAME
    node->position = position;
    node->fraction = fraction;
}

static inline unsigned char to_output_byte(int32_t value)
{
    if (value > 127)
        value = 127;
    else if (value < -128)
        value = -128;
    return (unsigned char)((value & 0xFF) ^ 0x80);
}

void tova_mixer_mix_block(tova_mixer *mixer)
{
    int frames = mixer->frames;
    make_tables();
    memset(mixer->left, 0, sizeof(int32_t) * (size_t)frames);
    if (mixer->right)
        memset(mixer->right, 0, sizeof(int32_t) * (size_t)frames);

    int budget = mixer->channel_limit;
    for (int g = gain_count - 1; g >= 0; g--) {
        tova_channel_node *left = gain_lists[side_left][g];
        tova_channel_node *right = mixer->right ? gain_lists[side_right][g] : NULL;
        while (left || right) {
            if (left) {
                int audible = g >= 1 && budget > 0;
                budget -= audible;
                mix_node(mixer, left, mixer->left, audible);
                left = left->next;
            }
            if (right) {
                int audible = g >= 1 && budget > 0;
                budget -= audible;
                mix_node(mixer, right, mixer->right, audible);
                right = right->next;
            }
        }
    }

    for (int g = 0; g < gain_count; g++) {
        tova_channel_node *node = gain_lists[side_left][g];
        while (node) {
            tova_channel_node *next = node->next;
            tova_voice *voice = node->voice;
            voice->flags &= ~tova_voice_restart;
            voice->right.position = node->position;
            voice->right.fraction = node->fraction;
            if (voice->flags & tova_voice_stop) {
                voice->flags &= ~(tova_voice_stop | tova_voice_linked);
                unlink_voice(voice);
            }
            node = next;
        }
    }

    if (mixer->right) {
        for (int i = 0; i < frames; i++) {
            mixer->output[2 * i] = to_output_byte(mixer->left[i]);
            mixer->output[2 * i + 1] = to_output_byte(mixer->right[i]);
        }
    } else {
        for (int i = 0; i < frames; i++)
            mixer->output[i] = to_output_byte(mixer->left[i]);
    }
}
