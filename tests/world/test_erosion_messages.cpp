#include "core/console.h"
#include "net/net_client.h"
#include "net/net_protocol.h"
#include "support/test_support.h"
#include "terrain_fixture.h"
#include "world/erosion_messages.h"
#include "world/ground_contacts.h"
#include "world/track.h"

#include <gtest/gtest.h>
#include <random>
#include <string.h>
#include <string>
#include <vector>

typedef std::vector<unsigned char> bytes;

// A 512-foot field (level 8, 1-foot cells) as the loaded ground.
struct loaded_ground {
    terrain_field *field;
    loaded_ground()
    {
        field = make_test_field(8, 1.0f, nullptr);
        track_state.terrain = field;
        erode_queue_reset();
        net_client_reset();
    }
    ~loaded_ground()
    {
        track_state.terrain = nullptr;
        erode_queue_reset();
        net_client_reset();
        free_test_field(field);
    }
};

static erode_recorder recorder_with(const std::vector<erode_point> &points, float min_dx, float min_dz,
                                    float max_dx, float max_dz)
{
    erode_recorder r;
    memset(&r, 0, sizeof r);
    for (size_t i = 0; i < points.size(); i++)
        r.points[i] = points[i];
    r.point_count = (int)points.size();
    r.min_dx = min_dx;
    r.min_dz = min_dz;
    r.max_dx = max_dx;
    r.max_dz = max_dz;
    return r;
}

static std::vector<erode_point> queued_points(void)
{
    std::vector<erode_point> out;
    for (int i = 0; i < erode_queue.count; i++)
        out.push_back(erode_queue.points[(erode_queue.head + i) % erode_queue_size]);
    return out;
}

// Worked out from the byte layout over a 512-foot field:
// - ranges: min - 1/16 and max + 1/16 as floor((v + 1024) / 2048 * 65535 + 0.5), low byte first;
//   0 - 1/16 gives 0x7FFE, 0 + 1/16 gives 0x8002 (the single-precision product rounds up);
// - point 0 at (100, 200): 100/512 * 16777215 rounds to 0x320000, 200/512 to 0x640000;
// - strength 1 with sample bits 1: 255 & 0xFC | 1, the 64 << 2 falling out: 0xFD; strength -1
//   with sample bits 1: 0x01 (5 samples = bits 01 and 01);
// - point 1: steps 0x20 and 0x60 inside ranges 0.453125..0.828125 and -0.296875..-0.171875,
//   strength 0.5 -> 0xBC | 0xC0 = 0xFC, strength 0 -> 0x80; 16 samples leave both bit pairs 0;
// - point 2: strength -0.25 with bits 3 -> 0x60 | 3 | 0x60 = 0x63, strength 0.75 -> 0xFC.
TEST(ErodeMessage, MatchesGoldenBytesAndDecodesThem)
{
    struct golden_case {
        const char *what;
        std::vector<erode_point> points;
        float ranges[4];
        bytes expected;
        std::vector<erode_point> decoded;
    };
    const golden_case cases[] = {
        {"one point",
         {{100, 200, 1, -1, 5}},
         {0, 0, 0, 0},
         {0x01, 0xFE, 0x7F, 0xFE, 0x7F, 0x02, 0x80, 0x02, 0x80, 0x00, 0x00, 0x32, 0x00, 0x00, 0x64, 0xFD, 0x01},
         {{100.00001525878906f, 200.00003051757812f, 0.96875f, -1.0f, 5}}},
        {"three points",
         {{100, 200, 1, -1, 5}, {100.5f, 199.75f, 0.5f, 0, 16}, {101.25f, 199.5f, -0.25f, 0.75f, 3}},
         {0.5f, -0.25f, 0.75f, -0.25f},
         {0x01, 0x0E, 0x80, 0xF6, 0x7F, 0x1A, 0x80, 0xFA, 0x7F, 0x00, 0x00, 0x32, 0x00, 0x00, 0x64, 0xFD, 0x01,
          0x20, 0x60, 0xFC, 0x80, 0xCA, 0x5F, 0x63, 0xFC},
         {{100.00001525878906f, 200.00003051757812f, 0.96875f, -1.0f, 5},
          {100.50019836425781f, 199.75021362304688f, 0.96875f, 0.0f, 0},
          {101.25038146972656f, 199.49990844726562f, -0.25f, 0.96875f, 3}}},
    };
    for (const golden_case &k : cases) {
        erode_recorder r = recorder_with(k.points, k.ranges[0], k.ranges[1], k.ranges[2], k.ranges[3]);
        unsigned char out[erode_message_max];
        int length = erode_encode_points(out, &r, 512.0f);
        EXPECT_EQ(bytes(out, out + length), k.expected) << k.what;
        erode_point decoded[erode_points_per_message];
        ASSERT_EQ(erode_decode(k.expected.data(), (int)k.expected.size(), 512.0f, decoded),
                  (int)k.decoded.size())
            << k.what;
        for (size_t i = 0; i < k.decoded.size(); i++) {
            EXPECT_FLOAT_EQ(decoded[i].x, k.decoded[i].x) << k.what << " point " << i;
            EXPECT_FLOAT_EQ(decoded[i].z, k.decoded[i].z) << k.what << " point " << i;
            EXPECT_FLOAT_EQ(decoded[i].strength1, k.decoded[i].strength1) << k.what << " point " << i;
            EXPECT_FLOAT_EQ(decoded[i].strength2, k.decoded[i].strength2) << k.what << " point " << i;
            EXPECT_EQ(decoded[i].samples, k.decoded[i].samples) << k.what << " point " << i;
        }
    }
}

TEST(ErodeMessage, RoundTripKeepsQuantisationErrorFromAccumulating)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> step(-0.6f, 0.6f), strength(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; trial++) {
        std::vector<erode_point> points;
        float x = 50 + trial * 8, z = 400 - trial * 7;
        float min_dx = 1e9f, min_dz = 1e9f, max_dx = -1e9f, max_dz = -1e9f;
        for (int i = 0; i < erode_points_per_message; i++) {
            if (i) {
                float dx = step(generator), dz = step(generator);
                x += dx;
                z += dz;
                min_dx = std::min(min_dx, dx), max_dx = std::max(max_dx, dx);
                min_dz = std::min(min_dz, dz), max_dz = std::max(max_dz, dz);
            }
            points.push_back({x, z, strength(generator), strength(generator), 1 + i % 16});
        }
        erode_recorder r = recorder_with(points, min_dx, min_dz, max_dx, max_dz);
        unsigned char out[erode_message_max];
        int length = erode_encode_points(out, &r, 512.0f);
        ASSERT_EQ(length, erode_message_max);
        erode_point decoded[erode_points_per_message];
        ASSERT_EQ(erode_decode(out, length, 512.0f, decoded), erode_points_per_message);
        // One step code spans (range + 1/8) / 255; the error stays within one code to the end.
        float tolerance_x = (max_dx - min_dx + 0.125f) / 255.0f, tolerance_z = (max_dz - min_dz + 0.125f) / 255.0f;
        for (int i = 0; i < erode_points_per_message; i++) {
            EXPECT_NEAR(decoded[i].x, points[i].x, tolerance_x) << trial << " " << i;
            EXPECT_NEAR(decoded[i].z, points[i].z, tolerance_z) << trial << " " << i;
            // The strength byte merges two roundings of the strength bit by bit, so it never
            // comes back lower than a code below the strength, but it may come back higher.
            EXPECT_GE(decoded[i].strength1, points[i].strength1 - 1.0f / 32.0f - 1e-6f);
            EXPECT_GE(decoded[i].strength2, points[i].strength2 - 1.0f / 32.0f - 1e-6f);
            EXPECT_EQ(decoded[i].samples, points[i].samples & 15);
        }
    }
}

TEST(ErodeMessage, StrengthEndsAndTheFarEdge)
{
    // Strength 1 encodes as 63 and decodes as 31/32; -1 encodes as 0 and decodes as -1.
    // A point on the far edge keeps the largest 24-bit code rather than wrapping to 0.
    erode_recorder r = recorder_with({{512, 512, 1, -1, 0}}, 0, 0, 0, 0);
    unsigned char out[erode_message_max];
    ASSERT_EQ(erode_encode_points(out, &r, 512.0f), 17);
    EXPECT_EQ(out[15] >> 2, 63);
    EXPECT_EQ(out[16] >> 2, 0);
    EXPECT_EQ(bytes(out + 9, out + 15), (bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    erode_point p;
    ASSERT_EQ(erode_decode(out, 17, 512.0f, &p), 1);
    EXPECT_FLOAT_EQ(p.x, 512.0f);
    EXPECT_FLOAT_EQ(p.strength1, 31.0f / 32.0f);
    EXPECT_FLOAT_EQ(p.strength2, -1.0f);
}

TEST(ErodeMessage, FirstPointCodeIsWorkedInSinglePrecision)
{
    // Positions where the product rounded in double gives one code less; the far edge of
    // a field whose inverse rounds up still keeps the largest code.
    struct code_case {
        float field_size, x;
        unsigned code;
    };
    const code_case cases[] = {
        {1000.0f, 3.33335996f, 55925},
        {512.0f, 256.010803f, 8388962},
        {1000.0f, 1000.0f, 0xFFFFFF},
    };
    for (const code_case &k : cases) {
        erode_recorder r = recorder_with({{k.x, 0, 0.5f, 0.5f, 1}}, 0, 0, 0, 0);
        unsigned char out[erode_message_max];
        ASSERT_EQ(erode_encode_points(out, &r, k.field_size), 17);
        EXPECT_EQ(out[9] | out[10] << 8 | out[11] << 16, (int)k.code) << k.x;
    }
}

TEST(ErodeMessage, DeltasBeyondTheRangeLimitsStillEncode)
{
    // Two points more than 1024 feet apart clamp both range ends to 1024: no room for a
    // step, yet the message encodes without dividing by zero and decodes the same way.
    erode_recorder r = recorder_with({{10, 10, 0.5f, 0.5f, 1}, {1500, 10, 0.5f, 0.5f, 1}}, 1490, 0, 1490, 0);
    unsigned char out[erode_message_max];
    ASSERT_EQ(erode_encode_points(out, &r, 2048.0f), 21);
    EXPECT_EQ(out[17], 0);
    erode_point p[2];
    ASSERT_EQ(erode_decode(out, 21, 2048.0f, p), 2);
    EXPECT_TRUE(std::isfinite(p[1].x));
    EXPECT_NEAR(p[1].x, 10 + 1024, 0.1f);
}

TEST(ErodeReceive, LengthsThatDoNotAddUpAreRefused)
{
    loaded_ground ground;
    erode_recorder r;
    memset(&r, 0, sizeof r);
    for (int i = 0; i < erode_points_per_message; i++)
        r.points[i] = {100.0f + i * 0.5f, 100.0f, 0.5f, 0.5f, 3};
    r.point_count = erode_points_per_message;
    r.min_dx = r.max_dx = 0.5f;
    unsigned char full[erode_message_max + 8];
    ASSERT_EQ(erode_encode(full, &r), erode_message_max);
    struct length_case {
        int length;
        unsigned char first;
        int points;
    };
    const length_case cases[] = {
        {16, 1, 0},  {17, 1, 1},  {18, 1, 0}, {20, 1, 0}, {21, 1, 2},
        {25, 1, 3},  {269, 1, 64}, {17, 2, 0}, {0, 1, 0},
    };
    for (const length_case &k : cases) {
        erode_queue_reset();
        full[0] = k.first;
        erode_receive(full, k.length);
        EXPECT_EQ(erode_queue.count, k.points) << k.length << " bytes";
    }
}

TEST(ErodeReceive, FullQueueDropsAndSaysSoOnce)
{
    loaded_ground ground;
    console_clear();
    erode_recorder r = recorder_with({{1, 1, 1, 1, 1}, {1.5f, 1, 1, 1, 1}}, 0.5f, 0, 0.5f, 0);
    unsigned char message[erode_message_max];
    int length = erode_encode(message, &r);
    erode_queue.count = erode_queue_size - 1;
    long long dropped_before = erode_queue.dropped;
    int reported_before = erode_queue.full_reported;
    erode_receive(message, length);
    EXPECT_EQ(erode_queue.count, erode_queue_size);
    erode_receive(message, length);
    EXPECT_EQ(erode_queue.dropped - dropped_before, 3);
    int printed = 0;
    for (int i = 0; i < console_ring_lines; i++)
        printed += strstr(console_ring.lines[i], "Erode queue full!") != nullptr;
    EXPECT_EQ(printed, reported_before ? 0 : 1);
    EXPECT_EQ(erode_queue.full_reported, 1);
}

TEST(ErodeSend, OfflineLoopsBackAndOnlineGoesToTheServer)
{
    register_library_hooks();
    loaded_ground ground;
    erode_recorder r = recorder_with({{30, 40, 0.5f, -0.5f, 2}}, 0, 0, 0, 0);
    unsigned char message[erode_message_max];
    int length = erode_encode(message, &r);

    erode_send(message, length);
    ASSERT_EQ(erode_queue.count, 1);
    EXPECT_NEAR(queued_points()[0].x, 30, 0.001f);

    erode_queue_reset();
    net_client.socket = net_open();  // a connection, as far as the relay can tell
    net_client.race_number = 0x01020304;
    erode_send(message, length);
    EXPECT_EQ(erode_queue.count, 0);
    ASSERT_NE(net_client.outgoing_head, nullptr);
    const reliable_message *sent = net_client.outgoing_head;
    ASSERT_EQ(sent->payload_length, net_reliable_header_bytes + 5 + length);
    const unsigned char *body = sent->payload + net_reliable_header_bytes;
    EXPECT_EQ(bytes(body, body + 5), (bytes{27, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(bytes(body + 5, body + 5 + length), bytes(message, message + length));

    // The server's relay (a reliable datagram: kind, sequence, then the body): only the
    // current race's erosion reaches the queue.
    bytes relayed = {17, 0, 0, 0, 0};
    relayed.insert(relayed.end(), body, body + 5 + length);
    relayed.push_back(0);
    handle_reliable_body(relayed.data(), (int)relayed.size() - 1);
    EXPECT_EQ(erode_queue.count, 1);
    net_client.race_number = 9;
    handle_reliable_body(relayed.data(), (int)relayed.size() - 1);
    handle_reliable_body(relayed.data(), 9);
    EXPECT_EQ(erode_queue.count, 1);
}

// Feeds one pending point's samples straight into the recorder and flushes it.
static void add_point(erode_recorder *r, float x, float z, int samples, int tick)
{
    r->sum_x = x * samples;
    r->sum_z = z * samples;
    r->sum_s1 = 0.5f * samples;
    r->sum_s2 = 0.0f;
    r->sample_count = samples;
    erode_recorder_flush(r, tick);
}

TEST(ErodeRecorder, MessagesLeaveWhenFullOrWhenTheRangeOverflows)
{
    loaded_ground ground;
    erode_recorder r;
    memset(&r, 0, sizeof r);
    erode_recorder_reset(&r);
    // A point 70 feet on is taken as the second point of a message: one delta has a range of 0.
    add_point(&r, 10, 10, 4, 1);
    add_point(&r, 80, 10, 4, 2);
    EXPECT_EQ(r.point_count, 2);
    EXPECT_EQ(erode_queue.count, 0);
    // The next delta would stretch the range past 64 feet: the two points leave and the
    // new point starts the next message.
    add_point(&r, 80.5f, 10, 4, 3);
    EXPECT_EQ(erode_queue.count, 2);
    EXPECT_EQ(r.point_count, 1);
    EXPECT_FLOAT_EQ(r.points[0].x, 80.5f);
    // 64 points fill a message; the 65th sends it.
    for (int i = 1; i < 64; i++)
        add_point(&r, 80.5f + i * 0.5f, 10, 16, 3 + i);
    EXPECT_EQ(erode_queue.count, 2);
    EXPECT_EQ(r.point_count, 64);
    add_point(&r, 120, 10, 2, 80);
    ASSERT_EQ(erode_queue.count, 2 + 64);
    std::vector<erode_point> got = queued_points();
    EXPECT_EQ(got[2].samples, 4);
    EXPECT_EQ(got[3].samples, 0) << "16 samples travel as 0";
    EXPECT_NEAR(got[2 + 63].x, 80.5f + 63 * 0.5f, 0.01f);
    EXPECT_EQ(r.point_count, 1);
}

TEST(ErodeRecorder, SamplesBecomePointsAndIdleWheelsSendThem)
{
    loaded_ground ground;
    ground_material &m = ground.field->materials[0];
    m.erode_lower = 50, m.erode_upper = 150, m.erode_off_speed = 10, m.erode_on_speed = 15;
    m.erode_slip_lower = 0, m.erode_slip_upper = 5, m.erode_slip_base_scale = 1, m.erode_slip_scale = 1.5f;
    dInitODE2(0);
    dWorldID world = dWorldCreate();
    dBodyID body = dBodyCreate(world);
    dBodySetLinearVel(body, 0, 0, 40);  // fast enough to record fully
    wheel_contact wheel;
    memset(&wheel, 0, sizeof wheel);
    wheel.body = body;
    wheel.depth = 0.05f;
    wheel.feedback.f1[0] = 300;  // a push beyond erode_upper, along x
    erode_recorder r;
    memset(&r, 0, sizeof r);
    // The contact creeps 0.02 ft a tick: 16 samples close a point, 25 ticks leave a
    // second one pending.
    for (int tick = 0; tick < 25; tick++) {
        wheel.contact_point[0] = 100 + tick * 0.02f;
        wheel.contact_point[2] = 100;
        erode_recorder_sample(&r, &wheel, tick);
    }
    EXPECT_EQ(r.point_count, 1);
    EXPECT_EQ(r.points[0].samples, 16);
    EXPECT_NEAR(r.points[0].strength1, 1.0f, 1e-6f);
    EXPECT_EQ(r.sample_count, 9);
    // Off the ground: nothing leaves until 64 ticks after the last point.
    wheel.depth = 0;
    erode_recorder_sample(&r, &wheel, 16 + 64);
    EXPECT_EQ(erode_queue.count, 0);
    erode_recorder_sample(&r, &wheel, 16 + 65);
    ASSERT_EQ(erode_queue.count, 2);
    std::vector<erode_point> got = queued_points();
    EXPECT_EQ(got[0].samples, 0);
    EXPECT_EQ(got[1].samples, 9);
    EXPECT_NEAR(got[0].x, 100 + 7.5f * 0.02f, 0.01f);
    EXPECT_NEAR(got[0].strength1, 31.0f / 32.0f, 1e-6f);
    EXPECT_EQ(r.point_count, 0);
    EXPECT_EQ(r.sample_count, 0);
    dWorldDestroy(world);
}
