// varnak-server as a child process: a client joins it on 127.0.0.1, races, leaves, and
// the server ends by itself with status 0; stopped by a signal it tells its riders and
// ends with status 0 as well.
#include "../net/net_fixture.h"

#include "core/rmd160.h"
#include "core/string_pool.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Runs varnak-server as a real child process and drives the in-process net client against it over
// loopback. The fixture lays out a tiny track on disk, spawns the server, and reads the port from
// the file that receives the child's standard error. A test then calls start, join_and_race and
// wait_for_exit in that order, since joining needs the port and waiting needs a live child. The
// child's pid and port live in the fixture, and TearDown kills whatever child is still recorded
// there.
extern char **environ;

// Static because loaded_digest is installed as a plain function pointer and cannot reach the
// fixture; SetUp fills it before any client step.
static unsigned char expected_digest[20];

static int loaded_digest(unsigned char out[20])
{
    memcpy(out, expected_digest, 20);
    return 1;
}

// The child's standard error goes to a file, where "Listening on" gives its port.
struct server_program : client_fixture {
    temp_folder data;
    std::string err;
    pid_t child = -1;
    int port = 0;

    void SetUp() override
    {
        client_fixture::SetUp();
        mkdir(data.file("pebble").c_str(), 0755);
        write_bytes(data.file("pebble/terrain.hf"), "ground");
        write_bytes(data.file("pebble/timing_gates"), "gates");
        // The digest covers the bytes of terrain.hf followed by those of timing_gates, 6 + 5 = 11
        // bytes, so changing either file's content means changing this string and length too.
        rmd160_context context;
        rmd160_init(&context);
        rmd160_update(&context, "groundgates", 11);
        rmd160_final(&context);
        memcpy(expected_digest, context.digest, 20);
        net_services.find_track = pebble_only;
        net_services.loaded_track_digest = loaded_digest;
        err = data.file("server.err");
    }
    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);  // a test that failed early: only our own child, by its pid
            waitpid(child, nullptr, 0);
        }
        client_fixture::TearDown();
    }
    void start(std::vector<std::string> extra)
    {
        std::string program = std::string(VK_TEST_BINARY_DIR) + "/varnak-server";
        std::vector<std::string> arguments = {program, "--port", "0",         "--bind", "127.0.0.1",
                                              "--track", "pebble", "--data", data.path};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // These pointers go into the strings of arguments, which must not be changed or resized
        // before the spawn.
        std::vector<char *> argv;
        for (std::string &a : arguments)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Polls for up to about ten seconds. The newline is required as well, so that a
        // half-written line cannot yield a truncated port number.
        for (int i = 0; i < 1000 && !port; i++) {
            std::string said = read_bytes(err);
            size_t at = said.find("Listening on 127.0.0.1:");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos)
                port = atoi(said.c_str() + at + strlen("Listening on 127.0.0.1:"));
            else
                usleep(10000);
        }
        ASSERT_GT(port, 0) << read_bytes(err);
    }
    template <typename F> bool run_until(F done)
    {
        // Each step advances the client's clock by one tick of 1/128 s but sleeps only about 1 ms,
        // so 4000 steps span 31.25 s of client time.
        for (int i = 0; i < 4000 && !done(); i++) {
            now += 1.0 / 128;
            tick++;
            net_client_step();
            usleep(1000);
        }
        return done();
    }
    void join_and_race()
    {
        net_client_request(("127.0.0.1:" + std::to_string(port)).c_str());
        EXPECT_TRUE(run_until([] { return net_client.client_state == client_racing; }));
        EXPECT_TRUE(run_until([] { return net_client.server_tick > 0; }));
    }
    // The child's exit status once it has ended by itself within ten seconds, else -1.
    int wait_for_exit()
    {
        int status = -1;
        for (int i = 0; i < 1000; i++) {
            if (waitpid(child, &status, WNOHANG) == child) {
                // The pid has been reaped, so forgetting it keeps TearDown from signalling a
                // process that is no longer ours.
                child = -1;
                // Death by a signal becomes 128 plus its number, for example 137 for SIGKILL, and
                // so cannot pass for status 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
};

TEST_F(server_program, ClientJoinsRacesLeavesAndTheServerEndsByItself)
{
    start({"--exit-when-empty", "--max-seconds", "60"});
    join_and_race();
    net_client.client_state = client_leaving;
    net_client.last_state_send_time = 0;
    EXPECT_TRUE(run_until([] { return net_client.socket < 0; }));
    EXPECT_EQ(wait_for_exit(), 0) << read_bytes(err);
}

TEST_F(server_program, InterruptAndTerminateEndItCleanly)
{
    for (int sig : {SIGTERM, SIGINT}) {
        // start polls only while port is zero, so the second round would otherwise keep the first
        // server's port.
        port = 0;
        start({"--max-seconds", "60"});
        join_and_race();
        ASSERT_EQ(kill(child, sig), 0);
        EXPECT_EQ(wait_for_exit(), 0) << "signal " << sig << ": " << read_bytes(err);
        // The client is not stepped during wait_for_exit, so it handles the server's notice only
        // here, after the process has gone.
        EXPECT_TRUE(run_until([] { return net_client.socket < 0; })) << "the rider was told";
        EXPECT_TRUE(console_has("Disconnected"));
        net_client_reset();
        console_clear();
    }
}
