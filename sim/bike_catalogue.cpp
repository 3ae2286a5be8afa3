// The bike catalogue. Every entry starts from the values all models share (those of the
// default model), takes the row of its class (masses, spring ranges, gearing, engine,
// torque curve corners), then its maker's gearing and torque variation, then its file
// stem. The table is filled once, before main, and is read-only from then on; its
// pointers are fixed at compile time, so the table itself never moves.
//
// Open-throttle curves all have the default model's shape: flat at their start value to
// 2000 rpm, rising to the class peak, falling to 0 at the class's zero point and
// negative past it (which limits engine speed). The default model and the 450 example
// carry their measured points exactly.
#include "sim/bike_catalogue.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// One row per engine class. The sprocket pair is front then rear, each spring pair is softest then
// stiffest, and a sixth gear of -1 marks a class with only five ratios. The last five numbers feed
// the two torque curves and are not copied into the entry as they stand.
struct class_row {
    const char *name;
    float frame_mass, fork_mass, fork_spring[2], fork_high_rebound, swingarm_mass, shock_spring[2];
    float shock_high_rebound, primary_ratio, sprockets[2], gears[6], engine_inertia, driveline[2];
    float shift_down, shift_up, redline, rider_mass;
    float open_start, open_peak, peak_rpm, zero_rpm, closed_scale;
};

// The position of the 250f row matters: row_of_class returns index 1 for a class name it does not
// find, so new rows belong after it.
const class_row class_rows[] = {
    {"450f", 4.735f, 0.703125f, {376.3026f, 913.8778f}, 32, 0.5025f, {2486.2852f, 5174.161f}, 650, 2.6086957f,
     {13, 48}, {1.9285715f, 1.5333333f, 1.3f, 1.0909091f, 0.95238096f, -1}, 0.008850098f, {7500, 0.75f}, 6000,
     10500, 12000, 5.46875f, 5, 33.98f, 7000, 12000, 1},
    {"250f", 4.24f, 0.703125f, {335.9845f, 873.5597f}, 30, 0.504375f, {2217.4976f, 4905.3735f}, 600, 3.3529413f,
     {13, 50}, {2.142857f, 1.75f, 1.4444444f, 1.2222222f, 1.0416666f, -1}, 0.0048828125f, {7500, 0.75f}, 8000,
     12500, 13250, 4.6875f, 5, 19.35f, 9000, 14000, 1},
    {"250", 4.365625f, 0.75375f, {322.5451f, 860.1203f}, 30, 0.589375f, {2083.1038f, 4770.9795f}, 600, 3,
     {14, 50}, {1.9285715f, 1.5333333f, 1.2777778f, 1.0909091f, 0.95238096f, -1}, 0.0068359375f, {7500, 0.75f},
     6000, 9000, 10500, 5.46875f, 5, 29.9f, 7500, 10500, 1},
    {"125", 3.65375f, 0.7396875f, {322.5451f, 860.1203f}, 30, 0.541875f, {1814.3163f, 4502.192f}, 600, 3.368421f,
     {13, 48}, {2.3846154f, 1.9333333f, 1.5882353f, 1.3529412f, 1.2f, 1.0952381f}, 0.0048828125f, {7500, 0.75f},
     9400, 12000, 12750, 4.6875f, 5, 15.86f, 10000, 13000, 1},
    {"50", 3.34125f, 0.7396875f, {309.10574f, 846.6809f}, 30, 0.541875f, {1814.3163f, 4502.192f}, 600, 3.7142856f,
     {12, 55}, {3.090909f, 2, 1.5f, 1.2f, 1.0454545f, 0.95652175f}, 0.0011935764f, {1200, 1.0f}, 9400, 12000, 12750,
     4.6875f, 1, 4.31f, 9500, 13500, 0.5f},
};

// The default model's open curve, every 500 rpm: the shape every other curve follows.
const float reference_open[50] = {
    5,     5,     5,     5,     5,     6.18f, 7.36f, 8.54f, 9.72f,   10.90f, 12.10f, 13.92f, 14.81f,
    15.85f, 16.81f, 17.89f, 18.53f, 19.14f, 19.35f, 19.18f, 18.61f, 17.91f, 17.34f, 16.90f, 16.47f, 15.97f,
    15.03f, 7.51f, 0,     -13.5f, -14,   -14.5f, -15,  -15.5f, -16,    -16.5f, -17,   -17.5f, -18,
    -18.5f, -19,  -19.5f, -20,   -20.5f, -21,   -21.5f, -22,   -22.5f, -23,    -23.5f,
};
// Indices into reference_open where its three corners lie: the end of the flat part (4, 2000 rpm),
// the peak of 19.35 (18, 9000 rpm) and the zero (28, 14000 rpm). They must be changed together
// with the table, since shape_open_curve stretches the pieces between them.
const int reference_rise = 4, reference_peak = 18, reference_zero = 28;

// Per maker: rear and front sprocket offsets and a torque scale. The "vz" maker carries
// the class rows unchanged.
struct maker_variation {
    // Searched for anywhere in the model name, not only at its front, so "nx" is found in 450nxf
    // and "tr" in rs50tr.
    const char *prefix;
    float rear_teeth, front_teeth, torque_scale;
};
// The first match wins, so a longer name must stand before the shorter one it contains: trf before
// tr, sqz before sq. Otherwise a trf450 would take the tr row, which shows as soon as the two rows
// differ.
const maker_variation makers[] = {
    {"trf", -1, 0, 1.04f}, {"tr", -1, 0, 1.04f}, {"hc", 0, 0, 1.05f}, {"gx", 1, 0, 0.98f},
    {"sqz", -2, 0, 1.02f}, {"sq", -2, 0, 1.02f}, {"vz", 0, 0, 1},     {"nx", 2, 1, 1.01f},
};

// The class text must equal a class_rows name exactly. The stem is the common start of the model's
// file names, and several models may share one, as rs50tr and tr125 do.
struct model_row {
    const char *model, *bike_class, *stem;
};

// A row's position here is its index in entries, in model_file_names and in bike_catalogue. There
// must be a row for each of the bike_catalogue_size places, because a missing one would leave null
// texts that the filler passes to strcmp and strstr.
const model_row model_rows[bike_catalogue_size] = {
    {"450nxf(2018)", "450f", "450nxfv2016"}, {"trf450(2018)", "450f", "trf450v2017"},
    {"hc450(2018)", "450f", "hc450v2016"},   {"gx450f(2018)", "450f", "gx450fv2016"},
    {"sqz450(2018)", "450f", "sqz450"},      {"vz450f(2018)", "450f", "vz450fv2014"},
    {"450nxf(2017)", "450f", "450nxfv2016"}, {"trf450(2017)", "450f", "trf450v2017"},
    {"hc450(2017)", "450f", "hc450v2016"},   {"gx450f(2017)", "450f", "gx450fv2016"},
    {"sqz450(2017)", "450f", "sqz450"},      {"vz450f(2017)", "450f", "vz450fv2014"},
    {"350nxf(2017)", "250f", "350nxfv2016"}, {"450nxf(2016)", "450f", "450nxfv2016"},
    {"trf450(2016)", "450f", "trf450v2013"}, {"gx450f(2016)", "450f", "gx450fv2016"},
    {"sqz450(2016)", "450f", "sqz450"},      {"vz450f(2016)", "450f", "vz450fv2014"},
    {"trf450(2013)", "450f", "trf450v2013"}, {"gx450f(2013)", "450f", "gx450f"},
    {"sqz450(2013)", "450f", "sqz450"},      {"vz450f(2013)", "450f", "vz450f"},
    {"450nxf(2013)", "450f", "450nxfv2013"}, {"350nxf(2013)", "250f", "350nxfv2013"},
    {"trf450(2011)", "450f", "trf450"},      {"gx450f(2011)", "450f", "gx450f"},
    {"sqz450(2011)", "450f", "sqz450"},      {"vz450f(2011)", "450f", "vz450f"},
    {"450nxf(2011)", "450f", "450nxf"},      {"350nxf(2011)", "450f", "350nxf"},
    {"250nx(2012)", "250", "250nx"},         {"tr250(2007)", "250", "tr250"},
    {"gx250(2006)", "250", "gx250"},         {"sq250(2008)", "250", "sq250"},
    {"vz250(2012)", "250", "vz250"},         {"trf250(2018)", "250f", "trf250v2018"},
    {"hc250(2018)", "250f", "hc250v2016"},   {"gx250f(2018)", "250f", "gx250fv2017"},
    {"sqz250(2018)", "250f", "sqz250v2010"}, {"vz250f(2018)", "250f", "vz250fv2014"},
    {"250nxf(2018)", "250f", "250nxfv2016"}, {"trf250(2017)", "250f", "trf250v2014"},
    {"hc250(2017)", "250f", "hc250v2016"},   {"gx250f(2017)", "250f", "gx250fv2017"},
    {"sqz250(2017)", "250f", "sqz250v2010"}, {"vz250f(2017)", "250f", "vz250fv2014"},
    {"250nxf(2017)", "250f", "250nxfv2016"}, {"trf250(2016)", "250f", "trf250v2014"},
    {"gx250f(2016)", "250f", "gx250fv2013"}, {"sqz250(2016)", "250f", "sqz250v2010"},
    {"vz250f(2016)", "250f", "vz250fv2014"}, {"250nxf(2016)", "250f", "250nxfv2016"},
    {"trf250(2013)", "250f", "trf250v2010"}, {"gx250f(2013)", "250f", "gx250fv2013"},
    {"sqz250(2013)", "250f", "sqz250v2010"}, {"vz250f(2013)", "250f", "vz250fv2010"},
    {"250nxf(2013)", "250f", "250nxfv2013"}, {"trf250(2009)", "250f", "trf250"},
    {"gx250f(2009)", "250f", "gx250f"},      {"sqz250(2009)", "250f", "sqz250"},
    {"vz250f(2009)", "250f", "vz250f"},      {"250nxf(2009)", "250f", "250nxf"},
    {"trf250(2008)", "250f", "trf250"},      {"gx250f(2008)", "250f", "gx250f"},
    {"sqz250(2008)", "250f", "sqz250"},      {"vz250f(2008)", "250f", "vz250f"},
    {"tr125", "125", "tr125"},               {"gx125", "125", "gx125"},
    {"sq125", "125", "sq125"},               {"vz125", "125", "vz125"},
    {"125nx", "125", "125nx"},               {"trf250(2007)", "250f", "trf250"},
    {"gx250f(2007)", "250f", "gx250f"},      {"sqz250(2007)", "250f", "sqz250"},
    {"vz250f(2007)", "250f", "vz250f"},      {"vz250f_se(2006)", "250f", "vz250f"},
    {"rs50tr", "50", "tr125"},               {"rs50gx", "50", "gx125"},
    {"rs50sq", "50", "sq125"},               {"rs50vz", "50", "vz125"},
};

// The first eight points are pairs mirrored in x, negative side first, and the ninth lies on the
// centre line.
const float shared_pose_points[9][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0, -0.88f, 0.01f},
};

// Has static storage, so the addresses of its elements are constants that bike_catalogue can hold
// before the filler has written any contents.
bike_catalogue_entry entries[bike_catalogue_size];
// Seven is the number of model_file calls in fill_files, which use slots 0 to 6; another generated
// name needs a larger count. The size of 48 includes the closing zero.
enum { per_model_names = 7, file_name_size = 48 };
// Holds the generated file names for the whole run. The entries point into it, so these texts are
// never freed.
char model_file_names[bike_catalogue_size][per_model_names][file_name_size];

void set3(float out[3], float x, float y, float z)
{
    out[0] = x, out[1] = y, out[2] = z;
}

// Reads the reference curve between its points by linear interpolation: index 12.5 lies halfway
// between 14.81 and 15.85 and gives 15.33. The index must not be negative.
float reference_at(float index)
{
    int i = (int)index;
    // From the last point on there is no next point to blend with, so the end value is held and i
    // + 1 stays inside the table.
    if (i >= 49)
        return reference_open[49];
    float f = index - (float)i;
    return reference_open[i] + f * (reference_open[i + 1] - reference_open[i]);
}

// The reference shape stretched through the row's start, peak and zero, then scaled.
void shape_open_curve(float out[50], float start, float peak, float peak_rpm, float zero_rpm)
{
    // The corners are turned into table steps of 500 rpm. For the 450f row, 7000 and 12000 rpm
    // become 14 and 24.
    float ip = peak_rpm / 500, iz = zero_rpm / 500;
    float ref_start = reference_open[reference_rise], ref_peak = reference_open[reference_peak];
    for (int i = 0; i < 50; i++) {
        float x = (float)i;
        if (i <= reference_rise)
            out[i] = start;
        else if (x <= ip) {
            // Maps steps 4 to ip onto reference steps 4 to 18. With ip = 14, step 9 reads
            // reference step 4 + 5 * 14 / 10 = 11, which is 13.92.
            float r = reference_rise + (x - reference_rise) * (reference_peak - reference_rise) / (ip - reference_rise);
            // The reference start is subtracted before scaling so that the rise leaves exactly
            // from start and ends exactly at peak. Continuing the example with start 5 and peak
            // 33.98, 5 + 8.92 / 14.35 * 28.98 gives about 23.01.
            out[i] = start + (reference_at(r) - ref_start) / (ref_peak - ref_start) * (peak - start);
        } else if (x <= iz) {
            // Maps steps ip to iz onto reference steps 18 to 28. The fall is scaled by a plain
            // ratio, without the start value, so the reference zero remains zero at iz. For the
            // 450f row, step 19 reads reference step 23 (16.90) and gives about 29.68.
            float r = reference_peak + (x - ip) * (reference_zero - reference_peak) / (iz - ip);
            out[i] = reference_at(r) / ref_peak * peak;
        } else
            out[i] = -(13.5f + 0.5f * (x - iz - 1)) * peak / ref_peak;
    }
}

const class_row *row_of_class(const char *name)
{
    // Exact, case-sensitive comparison.
    for (const class_row &row : class_rows)
        if (strcmp(row.name, name) == 0)
            return &row;
    // An unknown class gets the 250f row, the class of the model whose curve is the reference, so
    // the result is never null.
    return &class_rows[1];
}

// Null means that no maker matched; fill_class then uses the class row without offsets and with a
// torque scale of 1.
const maker_variation *maker_of(const char *model)
{
    for (const maker_variation &maker : makers)
        if (strstr(model, maker.prefix))
            return &maker;
    return NULL;
}

// Has to run before the other fill functions, because fill_measured replaces some of these values
// for one model. Side-to-side positions are in x with left negative, and z grows from the front
// wheel towards the rear one.
void fill_shared(bike_catalogue_entry *e)
{
    set3(e->front_wheel_centre, 0, 1.09f, 1.11f);
    e->front_rim_radius = 0.8333333f, e->front_tyre_radius = 0.3333333f, e->front_tyre_mass = 0.40625f;
    e->front_hub_radius = 0.5f, e->front_hub_mass = 0.15625f;
    set3(e->rear_wheel_centre, 0, 1.04f, 6.0f);
    e->rear_rim_radius = 0.75f, e->rear_tyre_radius = 0.3333333f, e->rear_tyre_mass = 0.46875f;
    e->rear_hub_radius = 0.5f, e->rear_hub_mass = 0.3125f;
    set3(e->frame_centre, 0, 1.98f, 3.6f);
    set3(e->frame_box, 0.8333333f, 1.6666666f, 1.6666666f);
    set3(e->steering_centre, 0, 2.9f, 2.16f);
    set3(e->swingarm_centre, 0, 1.34f, 4.99f);
    set3(e->swingarm_pivot, 0, 1.6f, 4.08f);
    set3(e->lower_fork_centre, 0, 1.77f, 1.59f);
    e->fork_leg_spacing = 0.8333333f, e->fork_length = 3;
    e->fork_preload_min = 0, e->fork_preload_max = 0.083333336f;
    // This range runs downwards: setting 0 means 0.4167 and setting 1 means 0.25. The
    // interpolation accepts that, so do not swap the two to put them in order.
    e->fork_oil_level_min = 0.41666666f, e->fork_oil_level_max = 0.25f;
    e->fork_high_compression = 60, e->fork_low_compression = 60, e->fork_low_rebound = 30;
    e->fork_travel = 1;
    e->shock_preload_min = 0, e->shock_preload_max = 0.33333334f;
    e->shock_high_compression = 800, e->shock_low_compression = 200, e->shock_low_rebound = 150;
    // linkage_curve passes through linkage_mid at linkage_break and through linkage_end at 1, with
    // the three slopes below holding at 0, at the break and at 1. The values belong together, and
    // the break must lie strictly between 0 and 1.
    e->linkage_mid = 0.28365156f, e->linkage_end = 0.41338584f, e->swingarm_travel = 0.5303041f;
    e->linkage_break = 0.75f;
    e->linkage_slope_start = 0.31503916f, e->linkage_slope_mid = 0.46047902f, e->linkage_slope_end = 0.607049f;
    set3(e->rider_slide_direction, 0, 0.0833333f, 0.0833333f);
    set3(e->rider_centre, 0, 4.5f, 4.12f);
    e->rider_slide_range[0] = -0.6666667f, e->rider_slide_range[1] = 0.5f;
    set3(e->rider_head_point, 0, 0.808383f, -0.94336945f);
    set3(e->rider_shoulder_left, -0.556f, 0.5803751f, -0.65451413f);
    set3(e->rider_shoulder_right, 0.556f, 0.5803751f, -0.65451413f);
    set3(e->rider_hip_left, -0.269f, -0.57088673f, 0.67060673f);
    set3(e->rider_hip_right, 0.269f, -0.57088673f, 0.67060673f);
    set3(e->bar_grip_left, -1.097f, 1.145f, 0.753f);
    set3(e->bar_grip_right, 1.097f, 1.145f, 0.753f);
    set3(e->foot_peg_left, -0.6f, -0.557f, 0.584f);
    set3(e->foot_peg_right, 0.6f, -0.557f, 0.584f);
    e->upper_arm_length = 0.9f, e->forearm_length = 1.15f, e->thigh_length = 1.328f, e->shin_length = 1.701f;
    e->frame_shape = "@generic_frame.shp";
    e->fork_upper_shape = "@generic_fork_upper.shp";
    e->fork_lower_shape = "@generic_fork_lower.shp";
    e->swingarm_shape = "@generic_swingarm.shp";
    e->front_wheel_model = "@front_wheel.qb", e->front_wheel_shape = "@front_wheel.shp";
    e->rear_wheel_model = "@rear_wheel.qb", e->rear_wheel_shape = "@rear_wheel.shp";
    e->wheels_texture = "@wheels.png";
    e->rider_head_model = "@rider_head.qb", e->helmet_texture = "@rider_head.png";
    e->rider_body_model = "@rider_body.qb", e->rider_body_first_person_model = "@rider_body_fp.qb";
    e->rider_shape = "@generic_rider.shp";
    e->gear_texture = "@rider_body.png";
    e->rider_plate_model = "@rider_plate.qb";
    // All entries point to the same nine points, so a change to them would affect every model.
    e->pose_points = shared_pose_points;
}

// Applies the class row and then the maker's changes on top of it; maker may be null.
void fill_class(bike_catalogue_entry *e, const class_row *row, const maker_variation *maker)
{
    e->frame_mass = row->frame_mass, e->fork_mass = row->fork_mass;
    e->fork_spring_min = row->fork_spring[0], e->fork_spring_max = row->fork_spring[1];
    e->fork_high_rebound = row->fork_high_rebound, e->swingarm_mass = row->swingarm_mass;
    e->shock_spring_min = row->shock_spring[0], e->shock_spring_max = row->shock_spring[1];
    e->shock_high_rebound = row->shock_high_rebound;
    e->primary_ratio = row->primary_ratio;
    // The maker offsets are added to the tooth counts. An nx model in the 250f class gets 13 + 1 =
    // 14 in front and 50 + 2 = 52 at the rear.
    e->front_sprocket_teeth = row->sprockets[0] + (maker ? maker->front_teeth : 0);
    e->rear_sprocket_teeth = row->sprockets[1] + (maker ? maker->rear_teeth : 0);
    // The size is taken from the destination, so gear_ratio and class_row::gears must both stay at
    // six floats.
    memcpy(e->gear_ratio, row->gears, sizeof e->gear_ratio);
    e->engine_inertia = row->engine_inertia;
    e->driveline_spring = row->driveline[0], e->driveline_damping = row->driveline[1];
    e->shift_down_rpm = row->shift_down, e->shift_up_rpm = row->shift_up, e->redline_rpm = row->redline;
    e->rider_mass = row->rider_mass;
    for (int i = 0; i < 50; i++) {
        static const float first_points[4] = {2, 2, 1, 0};
        // After the points 2, 2, 1, 0 the braking torque grows by 1 every second step: steps 4 and
        // 5 give -1, 6 and 7 give -2, and step 49 gives -23. The 50 class halves all of this,
        // ending at -11.5.
        float closed = i < 4 ? first_points[i] : -(float)(1 + (i - 4) / 2);
        e->closed_throttle_torque[i] = closed * row->closed_scale;
    }
    // Only the peak is scaled by the maker; the start value and the rpm corners stay those of the
    // class. A trf model in the 250f class peaks at 19.35 * 1.04 = 20.124.
    float scale = maker ? maker->torque_scale : 1;
    shape_open_curve(e->open_throttle_torque, row->open_start, row->open_peak * scale, row->peak_rpm,
                     row->zero_rpm);
}

// Builds a name in the slot that belongs to this index and which, and returns a pointer to that
// slot. Each name of a model needs its own which, or a later call would overwrite an earlier text.
const char *model_file(int index, int which, const char *stem, const char *suffix)
{
    char *name = model_file_names[index][which];
    // A name longer than 47 characters is cut off rather than written into the next slot.
    snprintf(name, file_name_size, "@%s%s", stem, suffix);
    return name;
}

// Stem 450nxfv2016 gives "@450nxfv2016_frame.qb" for the frame, while the graphics texture is the
// bare stem with its extension, "@450nxfv2016.png".
void fill_files(bike_catalogue_entry *e, int index, const char *stem)
{
    e->frame_model = model_file(index, 0, stem, "_frame.qb");
    e->graphics_texture = model_file(index, 1, stem, ".png");
    e->fork_upper_model = model_file(index, 2, stem, "_fork_upper.qb");
    e->fork_lower_model = model_file(index, 3, stem, "_fork_lower.qb");
    e->swingarm_model = model_file(index, 4, stem, "_swingarm.qb");
    e->side_plates_model = model_file(index, 5, stem, "_side_plates.qb");
    e->front_plate_model = model_file(index, 6, stem, "_front_plate.qb");
}

// The measured points of the two models the catalogue is calibrated on.
void fill_measured(bike_catalogue_entry *e)
{
    // The class row already leads to this curve, since its corners are those of the reference and
    // the vz scale is 1. Copying the table avoids rounding differences.
    if (strcmp(e->model, "vz250f(2017)") == 0)
        memcpy(e->open_throttle_torque, reference_open, sizeof reference_open);
    // Overrides values set by both fill_shared and fill_class, so later edits to the 450f row or
    // the trf maker row do not reach these fields of this model.
    if (strcmp(e->model, "trf450(2018)") == 0) {
        static const float gears[6] = {2.1333334f, 1.7058823f, 1.4210526f, 1.2105263f, 1.0434783f, -1};
        e->primary_ratio = 2.3214285f;
        e->front_sprocket_teeth = 13, e->rear_sprocket_teeth = 49;
        memcpy(e->gear_ratio, gears, sizeof gears);
        e->engine_inertia = 0.00885009765625f;
        e->swingarm_travel = 0.53030407f, e->linkage_slope_end = 0.60704899f;
        e->fork_spring_min = 376.30261f, e->fork_spring_max = 913.87781f;
        e->shock_spring_max = 5174.1611f;
        // The general shape supplies the points that are not set one by one below. Here the peak
        // is at step 15 and the zero at step 24.
        shape_open_curve(e->open_throttle_torque, 5, 35.399242f, 7500, 12000);
        e->open_throttle_torque[5] = 8.3858643f;
        e->open_throttle_torque[22] = 24.064228f;
        e->open_throttle_torque[23] = 12.032114f;
        e->open_throttle_torque[24] = 0;
        // Replaces the scaled tail with one that starts at -10 at step 25 and falls by 1 a step to
        // -34 at step 49.
        for (int i = 25; i < 50; i++)
            e->open_throttle_torque[i] = -10 - (float)(i - 25);
    }
}

// The constructor does the work during static initialisation. C++ does not fix the order of such
// constructors between source files, so a global object elsewhere must not read entry contents in
// its own constructor.
struct catalogue_filler {
    catalogue_filler()
    {
        for (int i = 0; i < bike_catalogue_size; i++) {
            bike_catalogue_entry *e = &entries[i];
            const model_row *row = &model_rows[i];
            fill_shared(e);
            // The name must be set before fill_measured, which chooses its model by e->model.
            e->model = row->model;
            e->bike_class = row->bike_class;
            fill_class(e, row_of_class(row->bike_class), maker_of(row->model));
            fill_files(e, i, row->stem);
            // Has to follow fill_files, which has just set the texture from the shared stem
            // vz250f. The other files of this model remain those of the stem.
            if (strcmp(row->model, "vz250f_se(2006)") == 0)
                e->graphics_texture = "@vz250f_se.png";
            fill_measured(e);
        }
    }
};
const catalogue_filler filler;

// Blends from low to high with t held to 0..1. Low may be the larger of the two, as with the fork
// oil level.
float interpolate(float low, float high, float t)
{
    // Written as a negated test so that a NaN setting also becomes 0; t <= 0 would let it through.
    if (!(t > 0))
        t = 0;
    if (t > 1)
        t = 1;
    return low + t * (high - low);
}

}  // namespace

#define E(i) &entries[i]
// The closing null ends the loop in find_bike_definition. The indices are written out by hand, so
// a change of bike_catalogue_size needs the same change here, or the search would stop early or
// miss entries.
const bike_catalogue_entry *const bike_catalogue[bike_catalogue_size + 1] = {
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13),
    E(14), E(15), E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27),
    E(28), E(29), E(30), E(31), E(32), E(33), E(34), E(35), E(36), E(37), E(38), E(39), E(40), E(41),
    E(42), E(43), E(44), E(45), E(46), E(47), E(48), E(49), E(50), E(51), E(52), E(53), E(54), E(55),
    E(56), E(57), E(58), E(59), E(60), E(61), E(62), E(63), E(64), E(65), E(66), E(67), E(68), E(69),
    E(70), E(71), E(72), E(73), E(74), E(75), E(76), E(77), E(78), E(79), NULL,
};
#undef E

// Linear search by exact name. Null and unknown names both give null, so the caller has to check;
// a found entry is static and must not be freed.
const bike_catalogue_entry *find_bike_definition(const char *model_name)
{
    if (!model_name)
        return NULL;
    for (int i = 0; bike_catalogue[i]; i++)
        if (strcmp(bike_catalogue[i]->model, model_name) == 0)
            return bike_catalogue[i];
    return NULL;
}

// Evaluates two cubic Hermite pieces joined at linkage_break. Both use the same value and slope
// there, so the curve has no step or kink. t is not clamped: outside 0..1 the nearer piece is
// simply continued. Either output may be null.
void linkage_curve(const bike_catalogue_entry *entry, float t, float *value, float *slope)
{
    float k = entry->linkage_break;
    float start, length, y0, y1, s0, s1;
    if (t <= k) {
        start = 0, length = k, y0 = 0, y1 = entry->linkage_mid;
        s0 = entry->linkage_slope_start, s1 = entry->linkage_slope_mid;
    } else {
        start = k, length = 1 - k, y0 = entry->linkage_mid, y1 = entry->linkage_end;
        s0 = entry->linkage_slope_mid, s1 = entry->linkage_slope_end;
    }
    // u runs from 0 to 1 within the piece. With the shared values, t = 0.875 lies in the second
    // piece, where u = 0.125 / 0.25 = 0.5 and the value is about 0.344.
    float u = (t - start) / length;
    // The slopes are given per unit of t, so they are multiplied by the piece's length to become
    // slopes per unit of u. The slope output is divided by the length again for the same reason.
    float m0 = s0 * length, m1 = s1 * length;
    float c2 = 3 * (y1 - y0) - 2 * m0 - m1;
    float c3 = 2 * (y0 - y1) + m0 + m1;
    if (value)
        *value = y0 + m0 * u + c2 * u * u + c3 * u * u * u;
    if (slope)
        *slope = (m0 + 2 * u * c2 + 3 * u * u * c3) / length;
}

// The setting t goes from 0 (softest) to 1 (stiffest) and is clamped. For the 450f springs the
// displayed range is 0.28 to 0.68.
float bike_def_fork_rate_display(const bike_catalogue_entry *entry, float t)
{
    return (float)(interpolate(entry->fork_spring_min, entry->fork_spring_max, t) * 0.0007440819724087572);
}

// With the shared limits this runs from 0 to 25.4.
float bike_def_fork_preload_display(const bike_catalogue_entry *entry, float t)
{
    return (float)(interpolate(entry->fork_preload_min, entry->fork_preload_max, t) * 304.79999999999995);
}

// The displayed number falls as the setting rises, from 127 at t = 0 to 76.2 at t = 1.
float bike_def_fork_oil_level_display(const bike_catalogue_entry *entry, float t)
{
    return (float)(interpolate(entry->fork_oil_level_min, entry->fork_oil_level_max, t) * 304.79999999999995);
}

// The factor is twice that of the fork rate. The 450f shock shows 3.7 to 7.7.
float bike_def_shock_rate_display(const bike_catalogue_entry *entry, float t)
{
    return (float)(interpolate(entry->shock_spring_min, entry->shock_spring_max, t) * 0.0014881639448175144);
}

// With the shared limits this runs from 0 to 101.6.
float bike_def_shock_preload_display(const bike_catalogue_entry *entry, float t)
{
    return (float)(interpolate(entry->shock_preload_min, entry->shock_preload_max, t) * 304.79999999999995);
}

// The tooth counts already include the maker's offsets or the measured values, so callers must not
// add them again: trf450(2018) gives 13 and 49.
float bike_def_front_sprocket_teeth(const bike_catalogue_entry *entry) { return entry->front_sprocket_teeth; }
float bike_def_rear_sprocket_teeth(const bike_catalogue_entry *entry) { return entry->rear_sprocket_teeth; }
