// The bike catalogue: lookup, table order, the values given for the calibrated models,
// a sanity table every entry must pass, the linkage curve and the setup-page units.
#include "sim/bike_catalogue.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

// The name has to match character for character. A change of case, a missing year or a trailing
// space finds nothing, and neither does an empty name or NULL; no nearest match is offered.
TEST(BikeCatalogue, LookupIsExact)
{
    const struct {
        const char *name;
        int index;  // -1: not found
    } cases[] = {
        {"vz250f(2017)", 45}, {"450nxf(2018)", 0}, {"rs50vz", 79}, {"VZ250F(2017)", -1},
        {"vz250f", -1},       {"vz250f(2017) ", -1}, {"", -1},    {"tr125", 66},
    };
    for (const auto &c : cases) {
        // The result is compared as a pointer, so the lookup has to hand back the table's own
        // entry: "vz250f(2017)" must be bike_catalogue[45] itself, not an equal copy. Inserting or
        // moving entries in the table shifts these indices.
        const bike_catalogue_entry *entry = find_bike_definition(c.name);
        if (c.index < 0)
            EXPECT_EQ(nullptr, entry) << c.name;
        else
            EXPECT_EQ(bike_catalogue[c.index], entry) << c.name;
    }
    EXPECT_EQ(nullptr, find_bike_definition(NULL));
}

TEST(BikeCatalogue, NamesAndClassesInTableOrder)
{
    // The array takes its length from bike_catalogue_size. If the table grows, the rows not filled
    // in here hold null names and the string comparison fails; if it shrinks, there are too many
    // initialisers and the test no longer compiles.
    static const char *const expected[bike_catalogue_size][2] = {
        {"450nxf(2018)", "450f"}, {"trf450(2018)", "450f"}, {"hc450(2018)", "450f"},  {"gx450f(2018)", "450f"},
        {"sqz450(2018)", "450f"}, {"vz450f(2018)", "450f"}, {"450nxf(2017)", "450f"}, {"trf450(2017)", "450f"},
        {"hc450(2017)", "450f"},  {"gx450f(2017)", "450f"}, {"sqz450(2017)", "450f"}, {"vz450f(2017)", "450f"},
        {"350nxf(2017)", "250f"}, {"450nxf(2016)", "450f"}, {"trf450(2016)", "450f"}, {"gx450f(2016)", "450f"},
        {"sqz450(2016)", "450f"}, {"vz450f(2016)", "450f"}, {"trf450(2013)", "450f"}, {"gx450f(2013)", "450f"},
        {"sqz450(2013)", "450f"}, {"vz450f(2013)", "450f"}, {"450nxf(2013)", "450f"}, {"350nxf(2013)", "250f"},
        {"trf450(2011)", "450f"}, {"gx450f(2011)", "450f"}, {"sqz450(2011)", "450f"}, {"vz450f(2011)", "450f"},
        {"450nxf(2011)", "450f"}, {"350nxf(2011)", "450f"}, {"250nx(2012)", "250"},   {"tr250(2007)", "250"},
        {"gx250(2006)", "250"},   {"sq250(2008)", "250"},   {"vz250(2012)", "250"},   {"trf250(2018)", "250f"},
        {"hc250(2018)", "250f"},  {"gx250f(2018)", "250f"}, {"sqz250(2018)", "250f"}, {"vz250f(2018)", "250f"},
        {"250nxf(2018)", "250f"}, {"trf250(2017)", "250f"}, {"hc250(2017)", "250f"},  {"gx250f(2017)", "250f"},
        {"sqz250(2017)", "250f"}, {"vz250f(2017)", "250f"}, {"250nxf(2017)", "250f"}, {"trf250(2016)", "250f"},
        {"gx250f(2016)", "250f"}, {"sqz250(2016)", "250f"}, {"vz250f(2016)", "250f"}, {"250nxf(2016)", "250f"},
        {"trf250(2013)", "250f"}, {"gx250f(2013)", "250f"}, {"sqz250(2013)", "250f"}, {"vz250f(2013)", "250f"},
        {"250nxf(2013)", "250f"}, {"trf250(2009)", "250f"}, {"gx250f(2009)", "250f"}, {"sqz250(2009)", "250f"},
        {"vz250f(2009)", "250f"}, {"250nxf(2009)", "250f"}, {"trf250(2008)", "250f"}, {"gx250f(2008)", "250f"},
        {"sqz250(2008)", "250f"}, {"vz250f(2008)", "250f"}, {"tr125", "125"},         {"gx125", "125"},
        {"sq125", "125"},         {"vz125", "125"},         {"125nx", "125"},         {"trf250(2007)", "250f"},
        {"gx250f(2007)", "250f"}, {"sqz250(2007)", "250f"}, {"vz250f(2007)", "250f"}, {"vz250f_se(2006)", "250f"},
        {"rs50tr", "50"},         {"rs50gx", "50"},         {"rs50sq", "50"},         {"rs50vz", "50"},
    };
    for (int i = 0; i < bike_catalogue_size; i++) {
        // A null entry ends the test here, because the next two lines read through the pointer.
        ASSERT_NE(nullptr, bike_catalogue[i]) << i;
        EXPECT_STREQ(expected[i][0], bike_catalogue[i]->model) << i;
        EXPECT_STREQ(expected[i][1], bike_catalogue[i]->bike_class) << i;
    }
    // This reads the slot just after the counted entries on purpose. It must hold null, the end
    // mark that stops the loop in EveryEntryIsSane.
    EXPECT_EQ(nullptr, bike_catalogue[bike_catalogue_size]);
}

// The telling rows of each class, exactly as given.
TEST(BikeCatalogue, ClassRowsAsGiven)
{
    // A gear5 of -1 means the model has no sixth gear. peak_index and zero_index are positions in
    // the 50-sample open throttle curve: where its highest torque lies and where it crosses zero.
    // For vz250f(2017) that is 19.35 at sample 18 and 0 at sample 28.
    const struct {
        const char *model;
        float frame_mass, fork_spring_max, shock_spring_min, primary, front, rear, gear0, gear5;
        float inertia, shift_up, redline, rider_mass;
        int peak_index;
        float peak, zero_index;
    } rows[] = {
        {"vz450f(2018)", 4.735f, 913.8778f, 2486.2852f, 2.6086957f, 13, 48, 1.9285715f, -1, 0.008850098f, 10500, 12000,
         5.46875f, 14, 33.98f, 24},
        {"vz250f(2017)", 4.24f, 873.5597f, 2217.4976f, 3.3529413f, 13, 50, 2.142857f, -1, 0.0048828125f, 12500, 13250,
         4.6875f, 18, 19.35f, 28},
        {"vz250(2012)", 4.365625f, 860.1203f, 2083.1038f, 3, 14, 50, 1.9285715f, -1, 0.0068359375f, 9000, 10500,
         5.46875f, 15, 29.9f, 21},
        {"vz125", 3.65375f, 860.1203f, 1814.3163f, 3.368421f, 13, 48, 2.3846154f, 1.0952381f, 0.0048828125f, 12000,
         12750, 4.6875f, 20, 15.86f, 26},
        {"rs50vz", 3.34125f, 846.6809f, 1814.3163f, 3.7142856f, 12, 55, 3.090909f, 0.95652175f, 0.0011935764f, 12000,
         12750, 4.6875f, 19, 4.31f, 27},
    };
    for (const auto &r : rows) {
        const bike_catalogue_entry *e = find_bike_definition(r.model);
        // A renamed model must stop the test before its fields are read through a null pointer.
        ASSERT_NE(nullptr, e) << r.model;
        EXPECT_FLOAT_EQ(r.frame_mass, e->frame_mass) << r.model;
        EXPECT_FLOAT_EQ(r.fork_spring_max, e->fork_spring_max) << r.model;
        EXPECT_FLOAT_EQ(r.shock_spring_min, e->shock_spring_min) << r.model;
        EXPECT_FLOAT_EQ(r.primary, e->primary_ratio) << r.model;
        EXPECT_EQ(r.front, e->front_sprocket_teeth) << r.model;
        EXPECT_EQ(r.rear, e->rear_sprocket_teeth) << r.model;
        EXPECT_FLOAT_EQ(r.gear0, e->gear_ratio[0]) << r.model;
        EXPECT_FLOAT_EQ(r.gear5, e->gear_ratio[5]) << r.model;
        EXPECT_FLOAT_EQ(r.inertia, e->engine_inertia) << r.model;
        EXPECT_EQ(r.shift_up, e->shift_up_rpm) << r.model;
        EXPECT_EQ(r.redline, e->redline_rpm) << r.model;
        EXPECT_FLOAT_EQ(r.rider_mass, e->rider_mass) << r.model;
        EXPECT_FLOAT_EQ(r.peak, e->open_throttle_torque[r.peak_index]) << r.model;
        // Together with the check at peak_index this proves a true maximum: the value is reached
        // there and no other sample goes above it.
        for (int i = 0; i < 50; i++)
            EXPECT_LE(e->open_throttle_torque[i], r.peak) << r.model << " " << i;
        // zero_index is stored as a float and cast back for indexing. The tolerance accepts a tiny
        // remainder where the crossing is not an exact 0.
        EXPECT_NEAR(0, e->open_throttle_torque[(int)r.zero_index], 1e-4) << r.model;
    }
    // The smallest class gets extra checks on both ends of its curves, since its open curve starts
    // at 1 where vz250f(2017) starts at 5.
    const bike_catalogue_entry *fifty = find_bike_definition("rs50vz");
    EXPECT_EQ(1, fifty->open_throttle_torque[0]);
    EXPECT_EQ(-11.5f, fifty->closed_throttle_torque[49]);
    EXPECT_EQ(1200, fifty->driveline_spring);
}

TEST(BikeCatalogue, DefaultModelValuesAsGiven)
{
    const bike_catalogue_entry *e = find_bike_definition("vz250f(2017)");
    // The first thirty samples cover the flat start, the peak at 18, the zero at 28 and the first
    // negative value. They are compared exactly, so even a last-digit change in the table shows
    // up.
    static const float open[50] = {5,      5,      5,      5,      5,      6.18f,  7.36f,  8.54f,  9.72f,  10.90f,
                                   12.10f, 13.92f, 14.81f, 15.85f, 16.81f, 17.89f, 18.53f, 19.14f, 19.35f, 19.18f,
                                   18.61f, 17.91f, 17.34f, 16.90f, 16.47f, 15.97f, 15.03f, 7.51f,  0,      -13.5f};
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(open[i], e->open_throttle_torque[i]) << i;
    // The tail is checked only by its last sample. From -13.5 at sample 29 to -23.5 at sample 49
    // it drops 10 over 20 steps, an average of 0.5 for each.
    EXPECT_EQ(-23.5f, e->open_throttle_torque[49]);
    // The closed throttle curve still gives a little positive torque at the lowest samples,
    // reaches 0 at sample 3 and brakes from there on. Its last two samples are both -23.
    static const float closed_head[8] = {2, 2, 1, 0, -1, -1, -2, -2};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(closed_head[i], e->closed_throttle_torque[i]) << i;
    EXPECT_EQ(-23, e->closed_throttle_torque[48]);
    EXPECT_EQ(-23, e->closed_throttle_torque[49]);
    EXPECT_STREQ("@vz250fv2014_frame.qb", e->frame_model);
    EXPECT_STREQ("@vz250fv2014.png", e->graphics_texture);
    EXPECT_STREQ("@vz250fv2014_front_plate.qb", e->front_plate_model);
    EXPECT_STREQ("@generic_rider.shp", e->rider_shape);
    EXPECT_STREQ("@rider_body.png", e->gear_texture);
    EXPECT_EQ(0.5803751f, e->rider_shoulder_left[1]);
    EXPECT_EQ(-0.556f, e->rider_points[1][0]);  // the left hand's anchor is the left shoulder
    EXPECT_EQ(0.584f, e->foot_peg_right[2]);
    EXPECT_EQ(-2.208f, e->rider_bone_centres[4][1]);
    // This compares addresses, not coordinates: both names must lead to the same storage, so a
    // change made through one is seen through the other.
    EXPECT_EQ(e->pose_points, e->rider_bone_centres);
    EXPECT_EQ(3, e->fork_leg_length);
    EXPECT_EQ(0.41666666f, e->fork_oil_level_min);
    EXPECT_EQ(-0.6666667f, e->rider_slide_range[0]);

    // Entries may borrow parts from other models. This one has its own graphics on the vz250f
    // frame, rs50tr uses the tr125 swingarm, and trf450(2018) uses the side plates of the 2017
    // model, so renaming one asset can affect several entries.
    const bike_catalogue_entry *se = find_bike_definition("vz250f_se(2006)");
    EXPECT_STREQ("@vz250f_se.png", se->graphics_texture);
    EXPECT_STREQ("@vz250f_frame.qb", se->frame_model);
    EXPECT_STREQ("@tr125_swingarm.qb", find_bike_definition("rs50tr")->swingarm_model);
    EXPECT_STREQ("@trf450v2017_side_plates.qb", find_bike_definition("trf450(2018)")->side_plates_model);
}

TEST(BikeCatalogue, ExampleEntryAsGiven)
{
    const bike_catalogue_entry *e = find_bike_definition("trf450(2018)");
    // These are exact comparisons, so the literals must round to the same floats as those in the
    // table. The final -1 again stands for a gear the bike lacks.
    static const float gears[6] = {2.1333334f, 1.7058823f, 1.4210526f, 1.2105263f, 1.0434783f, -1};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(gears[i], e->gear_ratio[i]);
    EXPECT_EQ(2.3214285f, e->primary_ratio);
    EXPECT_EQ(49, e->rear_sprocket_teeth);
    EXPECT_EQ(0.00885009765625f, e->engine_inertia);
    EXPECT_EQ(0.5025f, e->swingarm_arm_mass);
    EXPECT_EQ(12000, e->spare_rpm);
    EXPECT_EQ(0.53030407f, e->linkage[2]);
    EXPECT_EQ(0.75f, e->knot_position);
    // Sample points that pin down the shape of the curve. It is flat at 5 up to sample 4, sample
    // 23 is half of sample 22, and 24 is zero. After that it loses 1 per sample: -10 at 25, and 24
    // steps later -34 at 49.
    const struct {
        int index;
        float value;
    } open[] = {{0, 5}, {4, 5}, {5, 8.3858643f}, {15, 35.399242f}, {22, 24.064228f},
                {23, 12.032114f}, {24, 0}, {25, -10}, {26, -11}, {49, -34}};
    for (const auto &p : open)
        EXPECT_EQ(p.value, e->open_throttle_torque[p.index]) << p.index;
}

TEST(BikeCatalogue, EveryEntryIsSane)
{
    // The loop runs to the null end mark instead of using bike_catalogue_size, so it also depends
    // on that mark being present.
    for (int i = 0; bike_catalogue[i]; i++) {
        const bike_catalogue_entry *e = bike_catalogue[i];
        SCOPED_TRACE(e->model);
        const float positive[] = {e->front_rim_radius, e->front_tyre_radius, e->front_tyre_mass, e->front_hub_radius,
                                  e->front_hub_mass,   e->rear_rim_radius,   e->rear_tyre_radius, e->rear_tyre_mass,
                                  e->rear_hub_radius,  e->rear_hub_mass,     e->frame_mass,       e->fork_mass,
                                  e->swingarm_mass,    e->rider_mass,        e->engine_inertia,   e->fork_leg_spacing,
                                  e->fork_length,      e->primary_ratio,     e->front_sprocket_teeth,
                                  e->rear_sprocket_teeth};
        for (float v : positive)
            EXPECT_GT(v, 0);
        EXPECT_GT(e->gear_ratio[0], 0);
        // Gears must be contiguous from first. Once one ratio is not positive, each later one must
        // be zero or negative as well, so a table such as 2, 1.5, -1, 1.2 fails at the fourth
        // gear.
        for (int g = 1; g < 6; g++)
            if (!(e->gear_ratio[g - 1] > 0)) {
                EXPECT_LE(e->gear_ratio[g], 0) << g;
            }
        // The bounds are strict: a break at exactly 0 or 1 fails.
        EXPECT_GT(e->linkage_break, 0);
        EXPECT_LT(e->linkage_break, 1);
        EXPECT_LT(e->shift_down_rpm, e->shift_up_rpm);
        int zero = 0;
        // Finds the first sample that is no longer positive. The limit of 50 keeps the search
        // inside the array.
        while (zero < 50 && e->open_throttle_torque[zero] > 0)
            zero++;
        // The next loop reads sample zero itself, so a curve that stays positive throughout must
        // stop here, before index 50 is read.
        ASSERT_LT(zero, 50);
        // Open throttle has to give at least the closed throttle torque, but only up to the
        // crossing. Beyond it the order may reverse: vz250f(2017) ends at -23.5 open against -23
        // closed.
        for (int k = 0; k <= zero; k++)
            EXPECT_GE(e->open_throttle_torque[k], e->closed_throttle_torque[k]) << k;
        // The crossing sample may be exactly 0, but each one after it must be strictly negative,
        // so the curve crosses zero once.
        for (int k = zero + 1; k < 50; k++)
            EXPECT_LT(e->open_throttle_torque[k], 0) << k;
        EXPECT_EQ(0, strncmp(e->frame_model, "@", 1));
        EXPECT_EQ(0, strncmp(e->graphics_texture, "@", 1));
    }
}

TEST(BikeCatalogue, LinkageCurveThroughItsKnots)
{
    const bike_catalogue_entry *e = find_bike_definition("vz250f(2017)");
    // Each row is a curve parameter with the value and slope expected there. The two ends and the
    // inner knot at 0.75 fix both cubic-like pieces at their borders.
    const struct {
        float t, value, slope;
    } knots[] = {{0, 0, 0.31503916f}, {0.75f, 0.28365156f, 0.46047902f}, {1, 0.41338584f, 0.607049f}};
    for (const auto &k : knots) {
        float value, slope;
        linkage_curve(e, k.t, &value, &slope);
        EXPECT_NEAR(k.value, value, 1e-6) << k.t;
        EXPECT_NEAR(k.slope, slope, 1e-5) << k.t;
    }
    // Continuous in value and slope across the knot; the slope is the value's derivative.
    float below, above, slope_below, slope_above;
    // The two points lie 2e-4 apart, so at a slope of about 0.46 the value changes by about 9.2e-5
    // even on a smooth curve. That just fits the 1e-4 tolerance; a wider step would need a wider
    // tolerance.
    linkage_curve(e, 0.75f - 1e-4f, &below, &slope_below);
    linkage_curve(e, 0.75f + 1e-4f, &above, &slope_above);
    EXPECT_NEAR(below, above, 1e-4);
    EXPECT_NEAR(slope_below, slope_above, 1e-3);
    // Ten points from 0.05 to 0.95 keep the small steps to either side within 0 to 1. One of them
    // lands at about 0.75, so its two neighbours lie on different sides of the knot.
    for (float t = 0.05f; t < 1; t += 0.1f) {
        float a, b, slope;
        // Either output pointer may be NULL when the caller wants only the other result; the three
        // calls here use both forms.
        linkage_curve(e, t - 1e-3f, &a, NULL);
        linkage_curve(e, t + 1e-3f, &b, NULL);
        linkage_curve(e, t, NULL, &slope);
        // A central difference stands in for the derivative. Rounding a float near 0.4 costs about
        // 3e-8, which the division by 2e-3 raises to about 1.5e-5, well inside the tolerance.
        EXPECT_NEAR((b - a) / 2e-3f, slope, 2e-3) << t;
    }
}

TEST(BikeCatalogue, DisplayConversionsClampTheSetting)
{
    const bike_catalogue_entry *e = find_bike_definition("vz250f(2017)");
    // Each conversion turns a setting from 0 to 1 into a point between the entry's minimum and
    // maximum and multiplies it by a fixed scale. The lowest oil level here is 0.41666666, which
    // shows as 0.41666666 * 304.8 = 127.
    const struct {
        float (*convert)(const bike_catalogue_entry *, float);
        double min, max, scale;
    } conversions[] = {
        {bike_def_fork_rate_display, e->fork_spring_min, e->fork_spring_max, 0.0007440819724087572},
        {bike_def_fork_preload_display, e->fork_preload_min, e->fork_preload_max, 304.79999999999995},
        {bike_def_fork_oil_level_display, e->fork_oil_level_min, e->fork_oil_level_max, 304.79999999999995},
        {bike_def_shock_rate_display, e->shock_spring_min, e->shock_spring_max, 0.0014881639448175144},
        {bike_def_shock_preload_display, e->shock_preload_min, e->shock_preload_max, 304.79999999999995},
    };
    for (const auto &c : conversions) {
        // A setting of -1 must read as 0 and, below, a setting of 2 as 1. The 0.5 between them
        // shows that the path from minimum to maximum is linear.
        EXPECT_NEAR(c.min * c.scale, c.convert(e, -1), 1e-4);
        EXPECT_NEAR((c.min + 0.5 * (c.max - c.min)) * c.scale, c.convert(e, 0.5f), 1e-4);
        EXPECT_NEAR(c.max * c.scale, c.convert(e, 2), 1e-4);
    }
    EXPECT_EQ(13, bike_def_front_sprocket_teeth(e));
    EXPECT_EQ(50, bike_def_rear_sprocket_teeth(e));
}
