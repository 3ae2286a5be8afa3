// Bikes made on the generated game data in a world of their own, with a fresh per-user
// root; every bike a test makes through make() is freed after it.
#pragma once

#include "assets/model_cache.h"
#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/vfile.h"
#include "sim/bike_build.h"
#include "support/test_support.h"
#include "world/collision_shapes.h"
#include "world/physics_world.h"

#include <gtest/gtest.h>
#include <vector>

template <class Base = ::testing::Test> class bike_world : public Base {
  protected:
    temp_folder user;
    scoped_env xdg{"XDG_DATA_HOME", user.path.c_str()};
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    std::vector<bike_record *> bikes;

    void SetUp() override
    {
        file_system_shutdown();
        ASSERT_TRUE(physics_world_create());
        console_clear();
    }
    void TearDown() override
    {
        for (bike_record *bike : bikes)
            destroy_bike(bike);
        physics_world_destroy();
        purge_models(1);
        purge_textures(1);
        free_shape_cache();
        file_system_shutdown();
    }
    bike_record *make(const char *model = "vz250f(2017)", const char *number = "7", const char *gear = NULL,
                      const char *helmet = NULL, const char *graphics = NULL, const char *wheels = NULL)
    {
        bike_record *bike = create_bike(model, 0, number, gear, helmet, graphics, wheels);
        bikes.push_back(bike);
        return bike;
    }
};
typedef bike_world<> BikeWorld;
