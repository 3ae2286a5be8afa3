// varnak-server as a child process: a client joins it on 127.0.0.1, races, leaves, and
// the server ends by itself with status 0.
#include "../net/net_fixture.h"

#include "core/rmd160.h"
#include "core/string_pool.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char **environ;

static unsigned char expected_digest[20];

static int loaded_digest(unsigned char out[20])
{
    memcpy(out, expected_digest, 20);
    return 1;
}

struct server_program : client_fixture {};

TEST_F(server_program, ClientJoinsRacesLeavesAndTheServerEndsByItself)
{
    temp_folder data;
    mkdir(data.file("pebble").c_str(), 0755);
    write_bytes(data.file("pebble/terrain.hf"), "ground");
    write_bytes(data.file("pebble/timing_gates"), "gates");
    rmd160_context context;
    rmd160_init(&context);
    rmd160_update(&context, "groundgates", 11);
    rmd160_final(&context);
    memcpy(expected_digest, context.digest, 20);
    net_services.find_track = pebble_only;
    net_services.loaded_track_digest = loaded_digest;

    std::string program = std::string(VK_TEST_BINARY_DIR) + "/varnak-server";
    std::string err = data.file("server.err");
    std::vector<std::string> arguments = {program,   "--port",          "0",    "--bind",  "127.0.0.1",
                                          "--track", "pebble",          "--data", data.path, "--exit-when-empty",
                                          "--max-seconds", "60"};
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    int port = 0;
    for (int i = 0; i < 1000 && !port; i++) {
        std::string said = read_bytes(err);
        size_t at = said.find("Listening on 127.0.0.1:");
        if (at != std::string::npos && said.find('\n', at) != std::string::npos)
            port = atoi(said.c_str() + at + strlen("Listening on 127.0.0.1:"));
        else
            usleep(10000);
    }
    ASSERT_GT(port, 0) << read_bytes(err);

    net_client_request(("127.0.0.1:" + std::to_string(port)).c_str());
    auto run_until = [&](auto done) {
        for (int i = 0; i < 4000 && !done(); i++) {
            now += 1.0 / 128;
            tick++;
            net_client_step();
            usleep(1000);
        }
        return done();
    };
    EXPECT_TRUE(run_until([] { return net_client.client_state == client_racing; }));
    EXPECT_TRUE(run_until([] { return net_client.server_tick > 0; }));
    net_client.client_state = client_leaving;
    net_client.last_state_send_time = 0;
    EXPECT_TRUE(run_until([] { return net_client.socket < 0; }));

    int status = -1;
    for (int i = 0; i < 1000; i++) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        usleep(10000);
        if (i == 999) {
            kill(child, SIGKILL);  // overstayed: only our own child, by its pid
            waitpid(child, &status, 0);
            FAIL() << "the server did not end by itself";
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_bytes(err);
}
