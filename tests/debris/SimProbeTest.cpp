// The simulation shader on its own: births (where, how often, drips), the
// exact drag solution of a free piece, the floor, the frame sides and the
// body, and pieces whose state is not finite.

#include "DebrisRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace debris_test;

namespace
{

// Each value indexes a row of nuvfx::kDebrisMaterials and is passed as SimInputs::row, so the
// order must follow that table's rows.
enum Row
{
    kFragment,
    kSolid,
    kLeaf,
    kWater,
    kViscous,
    kGas,
    kLight,
    kSparks,
    kSand,
    kDigital
};

// Builds a live piece in the layout the tests read: s0 holds position then velocity, s1 starts
// with remaining life and gravity, s2 with size 0.02 and a born flag of 0, and s3 with depth,
// depth velocity, an angle and the angle's rate.
Piece Live(float x, float y, float vx, float vy, float grav, float life = 0.5f)
{
    Piece p;
    p.s0 = {x, y, vx, vy};
    // The last two lanes are a value and its rate: a step adds s1.a·dt to s1.b and decays s1.a
    // with a 1.5 s time constant.
    p.s1 = {life, grav, 0.3f, 2.0f};
    // s2.a scales the material's lifetime: one step takes dt / (mLife·s2.a) off the life in s1.r.
    p.s2 = {0.02f, 12.0f, 0.0f, 1.0f};
    p.s3 = {0.1f, 0.3f, 0.2f, 1.0f};
    return p;
}

// True only when all four channels are finite, so a single NaN or infinity in a texel fails the
// check.
bool Finite(const Texel& t)
{
    return std::isfinite(t.r) && std::isfinite(t.g) && std::isfinite(t.b) && std::isfinite(t.a);
}

class Sim : public RigTest
{
protected:
    // Every candidate point qualifies: on the wide mask's outline, the body
    // moving fast, the effect opaque.
    void EverywhereBreaksOff()
    {
        // Field blue 0.5 is the outline, phys red 0.5 is well above the 0.15 stillness limit, and
        // fx alpha 1 is full coverage; field and phys share a 48x27 grid while the effect image is
        // 64x36.
        rig.field = Image(48, 27, {0, 0, 0.5f, 0});
        rig.phys = Image(48, 27, {0.5f, 0.1f, 0, 0});
        rig.fx = Image(64, 36, {0.2f, 0.3f, 0.4f, 1.0f});
    }
};

// Counts slots flagged as born this step (s2.b above 0.5), out of the simulation's 96 slots.
int Born(const std::array<Piece, 96>& pieces)
{
    return int(
        std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.s2.b > 0.5f; }));
}

} // namespace

TEST_F(Sim, BirthsFollowTheSpawnChanceCappedAtNinetyFivePercent)
{
    EverywhereBreaksOff();
    struct Case
    {
        int row;
        float amount;
        float chance;
    };
    // Sand Dust at full amount would be 1.8 uncapped.
    for (const Case c :
         {Case{kSand, 1.0f, 0.95f}, Case{kFragment, 0.5f, 0.3f}, Case{kSparks, 0.25f, 0.3f}})
    {
        for (float seed : {1.61803f, 7.18f, 311.5f})
        {
            rig.pieces = {};
            SimInputs in;
            in.row = c.row;
            in.amount = c.amount;
            in.seed = seed;
            const auto out = rig.Step(in);
            int expected = 0;
            for (int i = 0; i < 96; ++i)
            {
                // The expected births replay the shader's per-slot hash: slot i is born when
                // H21(i, seed) falls below the capped chance, so Sand at amount 1 uses 0.95, about
                // 91 of 96 slots.
                const bool born = H21(float(i), seed) < c.chance;
                expected += born;
                if (born && out[i].s2.b > 0.5f)
                {
                    // A newborn starts with full life.
                    EXPECT_FLOAT_EQ(out[i].s1.r, 1.0f);
                }
            }
            // One slot of slack lets a hash value sitting on the chance boundary round differently
            // in the shader.
            EXPECT_NEAR(Born(out), expected, 1) << "row " << c.row << " seed " << seed;
            // Even at the 0.95 cap, at least one slot stays empty for these seeds.
            EXPECT_LT(Born(out), 96);
        }
    }
}

TEST_F(Sim, NothingIsBornWhereTheBodyIsStillUncoveredOffTheOutlineOrStill)
{
    struct Case
    {
        const char* what;
        Texel field, phys, fx, motion;
        bool useMotion;
    };
    // One texel for each condition a birth needs; each case swaps in exactly one failing texel,
    // or, with useMotion on, a motion field whose red 0.1 means no motion.
    const Texel outline{0, 0, 0.5f, 0}, fast{0.5f, 0.1f, 0, 0}, opaque{0.2f, 0.3f, 0.4f, 1};
    const Case cases[] = {
        {"body still (speed below 0.15)",
         outline,
         {0.05f, 0.0f, 0, 0},
         opaque,
         {1, 0, 0, 1},
         false},
        {"effect coverage 0.5", outline, fast, {0.1f, 0.1f, 0.1f, 0.5f}, {1, 0, 0, 1}, false},
        {"deep inside the wide mask", {1, 1, 1, 0}, fast, opaque, {1, 0, 0, 1}, false},
        {"far outside the wide mask", {0, 0, 0.05f, 0}, fast, opaque, {1, 0, 0, 1}, false},
        {"no motion in the motion field", outline, fast, opaque, {0.1f, 0, 0, 1}, true},
    };
    for (const Case& c : cases)
    {
        rig.pieces = {};
        rig.field = Image(48, 27, c.field);
        rig.phys = Image(48, 27, c.phys);
        rig.fx = Image(64, 36, c.fx);
        rig.motion = Image(48, 27, c.motion);
        SimInputs in;
        in.row = kSand;
        in.useMotion = c.useMotion;
        EXPECT_EQ(Born(rig.Step(in)), 0) << c.what;
    }
}

TEST_F(Sim, WaterAndViscousDripFromStillUndersidesOthersDoNot)
{
    // The wide mask rises with y: every point is on an underside.
    rig.field = Image(48, 27);
    // The wide-mask value runs from about 0.21 on row 0 to about 0.79 on row 26, so its gradient
    // points up everywhere.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 48; ++x)
            rig.field.at(x, y) = {0, 0, 0.5f + 0.6f * ((y + 0.5f) / 27 - 0.5f), 0};
    rig.fx = Image(64, 36, {0.2f, 0.3f, 0.4f, 1.0f});
    const float seed = 5.5f;
    for (int row : {kWater, kViscous, kFragment, kSand})
    {
        rig.pieces = {};
        SimInputs in;
        in.row = row;
        in.seed = seed;
        const auto out = rig.Step(in);
        // The drip chance is 0.6 of the material's spawn rate, capped at 0.95 like ordinary
        // births.
        const float chance = std::min(0.6f * nuvfx::kDebrisMaterials[row].mSpawn, 0.95f);
        int expected = 0;
        // Only rows with mDrip above 0 can drip: a slot drips when it passes the spawn hash and a
        // second hash, on i + 3 and 2.3·seed, is at most 0.25, so the other rows expect none.
        for (int i = 0; i < 96; ++i)
            expected += nuvfx::kDebrisMaterials[row].mDrip > 0 && H21(float(i), seed) < chance &&
                        H21(i + 3.0f, 2.3f * seed) <= 0.25f;
        EXPECT_NEAR(Born(out), expected, 1) << "row " << row;
        // Drips leave with no sideways speed, fall at 0.05 and carry no depth velocity.
        for (const Piece& p : out)
        {
            if (p.s2.b < 0.5f) continue;
            EXPECT_NEAR(p.s0.b, 0.0f, 1e-6);
            EXPECT_NEAR(p.s0.a, -0.05f, 1e-6);
            EXPECT_EQ(p.s3.g, 0.0f);
        }
    }
}

TEST_F(Sim, AFreePieceFollowsTheExactDragSolution)
{
    rig.field = Image(48, 27, {0, 0, 0.5f, 0}); // nobody here: no body collision
    for (int row : {kFragment, kSolid, kGas, kSparks})
    {
        const nuvfx::DebrisMaterial& m = nuvfx::kDebrisMaterials[row];
        // Gas gets negative gravity, so its terminal velocity gvy is positive and it rises; the
        // others fall under 4.9.
        const Piece p = Live(0.4f, 0.6f, 0.1f, 0.2f, row == kGas ? -0.9f : 4.9f);
        rig.pieces = {};
        rig.pieces[7] = p;
        SimInputs in;
        in.row = row;
        // Amount 0 keeps births out, so slot 7 is the only live piece.
        in.amount = 0.0f;
        in.dt = 1.0f / 30.0f;
        const Piece q = rig.Step(in)[7];

        const double dt = in.dt, size = p.s2.r, sizeMid = (m.mSizeMin + m.mSizeMax) / 2.0;
        // Drag time scales with size over the material's mid size, with the ratio clamped to
        // 0.35..2.8.
        const double tau = m.mTau * std::clamp(size / sizeMid, 0.35, 2.8);
        // k is the part of the velocity above terminal that is kept over one step; for example,
        // tau 0.5 and dt 1/30 give k ≈ 0.936.
        const double k = std::exp(-dt / tau);
        // Terminal velocity is gravity times tau and points down for positive s1.g; gravity 4.9
        // with tau 0.5 gives -2.45.
        const double gvy = -p.s1.g * tau;
        // Turbulence kicks the velocity, not this frame's position.
        const double kick = std::sqrt(dt) * 4.0 * m.mTurb;
        // The horizontal kick is divided by the aspect ratio, and the two kicks draw different
        // hashes of the seed.
        const double vx = p.s0.b * k + (H21(7.0f, in.seed) - 0.5) * kick / in.aspect;
        const double vy = gvy + (p.s0.a - gvy) * k + (H21(in.seed, 12.0f) - 0.5) * kick;
        // Position integrates the old velocity exactly over the step: x moves by vx·tau·(1−k), and
        // y adds the terminal drift gvy·dt plus the decaying excess (vy − gvy)·tau·(1−k).
        const double x = p.s0.r + p.s0.b * tau * (1 - k);
        const double y = p.s0.g + gvy * dt + (p.s0.a - gvy) * tau * (1 - k);
        const double tol = 2e-5;
        EXPECT_NEAR(q.s0.r, x, tol) << row;
        EXPECT_NEAR(q.s0.g, y, tol) << row;
        EXPECT_NEAR(q.s0.b, vx, tol) << row;
        EXPECT_NEAR(q.s0.a, vy, tol) << row;
        // Life falls by dt over the material lifetime scaled by s2.a.
        EXPECT_NEAR(q.s1.r, p.s1.r - dt / (m.mLife * p.s2.a), tol) << row;
        EXPECT_NEAR(q.s1.b, p.s1.b + p.s1.a * dt, tol) << row;
        EXPECT_NEAR(q.s1.a, p.s1.a * std::exp(-dt / 1.5), tol) << row;
        // Depth velocity decays by the same k as the drag, and depth moves by the decayed velocity
        // times dt.
        EXPECT_NEAR(q.s3.g, p.s3.g * k, tol) << row;
        EXPECT_NEAR(q.s3.r, p.s3.r + p.s3.g * k * dt, tol) << row;
        // The angle advances by its rate, which decays with a 2 s time constant.
        EXPECT_NEAR(q.s3.b, p.s3.b + p.s3.a * dt, tol) << row;
        EXPECT_NEAR(q.s3.a, p.s3.a * std::exp(-dt / 2.0), tol) << row;
        // A piece carried over from the last step is not flagged as born.
        EXPECT_EQ(q.s2.b, 0.0f);
        if (row == kGas)
        {
            EXPECT_GT(q.s0.a, p.s0.a) << "gas rises";
        }
    }
}

TEST_F(Sim, FloorAndFrameSidesDependOnGroundCollideAndGravity)
{
    rig.field = Image(48, 27, {0, 0, 0.5f, 0});
    struct Case
    {
        const char* what;
        int row;
        float ground, collide, grav;
        bool caught;
    };
    const Case cases[] = {
        {"Solid on the floor", kSolid, 1, 1, 4.9f, true},
        {"Ground 0", kSolid, 0, 1, 4.9f, false},
        {"Ground 0.4", kSolid, 0.4f, 1, 4.9f, false},
        {"Collide 0", kSolid, 1, 0, 4.9f, false},
        {"Light passes through", kLight, 1, 1, 0.1f, false},
        {"Gas Fire never lands", kGas, 1, 1, -0.9f, false},
    };
    for (const Case& c : cases)
    {
        rig.pieces = {};
        // All three move outward: slot 3 down past the floor, slots 4 and 5 out through the sides.
        rig.pieces[3] = Live(0.5f, 0.036f, 0.0f, -0.5f, c.grav); // size 0.02: floor at 0.04
        rig.pieces[4] = Live(-0.01f, 0.5f, -0.3f, 0.0f, c.grav); // past the left side
        rig.pieces[5] = Live(1.01f, 0.5f, 0.3f, 0.0f, c.grav);   // past the right side
        SimInputs in;
        in.row = c.row;
        in.amount = 0.0f;
        in.ground = c.ground;
        in.collide = c.collide;
        const auto out = rig.Step(in);
        if (c.caught)
        {
            // Caught means held at the floor with its downward velocity removed or reversed.
            EXPECT_FLOAT_EQ(out[3].s0.g, 0.04f) << c.what;
            EXPECT_GE(out[3].s0.a, 0.0f) << c.what;
        }
        else
        {
            // A piece that is not caught keeps falling, even at Ground 0.4, so the floor needs
            // Ground above 0.4; Gas and Light are not caught even at full Ground.
            EXPECT_LT(out[3].s0.g, 0.036f) << c.what;
        }
        // The sides ignore Ground: they hold only when both the Collide control and the material's
        // mCollide are above 0, and then clamp x to 0 or 1 with the velocity stopped or pointing
        // back in.
        const bool walls = c.collide > 0 && nuvfx::kDebrisMaterials[c.row].mCollide > 0;
        EXPECT_EQ(out[4].s0.r == 0.0f && out[4].s0.b >= 0.0f, walls) << c.what;
        EXPECT_EQ(out[5].s0.r == 1.0f && out[5].s0.b <= 0.0f, walls) << c.what;
    }
}

TEST_F(Sim, WithGroundAFallingPieceComesToRestLyingFlatWithoutItFallsOutAndDies)
{
    rig.field = Image(48, 27, {0, 0, 0.5f, 0});
    for (float ground : {1.0f, 0.0f})
    {
        rig.pieces = {};
        Piece p = Live(0.5f, 0.3f, 0.0f, 0.0f, 4.9f, 1.0f);
        // An angle of 2.9 is close to pi, so lying flat means turning on to pi rather than back to
        // 0.
        p.s3 = {0.0f, 0.0f, 2.9f, 0.0f}; // tilted almost face-down
        rig.pieces[0] = p;
        SimInputs in;
        in.row = kSolid;
        in.amount = 0.0f;
        in.ground = ground;
        // The state carries over in rig.pieces between calls, and ninety steps give the piece time
        // to land and settle.
        for (int f = 0; f < 90; ++f) rig.Step(in);
        const Piece& q = rig.pieces[0];
        if (ground > 0.5f)
        {
            EXPECT_GT(q.s1.r, 0.0f);
            // At rest the height is held exactly and the vertical velocity is exactly 0, not just
            // small.
            EXPECT_FLOAT_EQ(q.s0.g, 0.03f + 0.01f);
            EXPECT_EQ(q.s0.a, 0.0f);
            EXPECT_NEAR(q.s3.b, 3.14159f, 0.01f);
        }
        else
        {
            EXPECT_EQ(q.s1.r, 0.0f) << "fell below -0.2 and died";
        }
    }
}

TEST_F(Sim, TheBodyBouncesOnlyPiecesPastTheirFirstMomentsAtItsDepth)
{
    // Inside the person everywhere, the wide mask falling to the right: the
    // outward normal points to +x. The piece flies into the body (to -x).
    rig.field = Image(48, 27);
    // Red 1 marks inside the person everywhere; blue falls from about 0.89 at column 0 to about
    // 0.41 at column 47.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 48; ++x)
            rig.field.at(x, y) = {1, 0.5f, 0.9f - 0.5f * (x + 0.5f) / 48, 0};
    const nuvfx::DebrisMaterial& m = nuvfx::kDebrisMaterials[kFragment];
    struct Case
    {
        const char* what;
        float age, z, collide;
        bool bounces;
    };
    const Case cases[] = {
        {"old enough, at the body's depth", 0.5f, 0.0f, 1.0f, true},
        {"Collide 0.2: a softer bounce, a smaller push", 0.5f, 0.0f, 0.2f, true},
        {"just born (age 0.05)", 0.05f, 0.0f, 1.0f, false},
        {"in front of the body (z -0.3)", 0.5f, -0.3f, 1.0f, false},
        {"behind the body (z 0.3)", 0.5f, 0.3f, 1.0f, false},
        {"Collide 0", 0.5f, 0.0f, 0.0f, false},
    };
    // No gravity, no turbulence: the drag alone slows the piece by k before
    // the body sends it back at restitution x Collide.
    const double tau = m.mTau * std::clamp(0.02 / ((m.mSizeMin + m.mSizeMax) / 2.0), 0.35, 2.8);
    // These expectations assume the default SimInputs step of 1/60 s, since the cases leave dt
    // unset.
    const double k = std::exp(-(1.0 / 60.0) / tau);
    // Where drag alone carries x from 0.5 at velocity -0.5 in one step; a bounce only adds the
    // push on top.
    const double drifted = 0.5 - 0.5 * tau * (1.0 - k);
    for (const Case& c : cases)
    {
        rig.pieces = {};
        // The life is set so the piece's age equals c.age: life is 1 − age/mLife.
        Piece p = Live(0.5f, 0.5f, -0.5f, 0.0f, 0.0f, 1.0f - c.age / m.mLife);
        // s3.r is depth; at ±0.3 the piece lies outside the depth where the body collides.
        p.s3 = {c.z, 0.0f, 0.0f, 0.0f};
        rig.pieces[0] = p;
        SimInputs in;
        in.row = kFragment;
        in.amount = 0.0f;
        in.collide = c.collide;
        const Piece q = rig.Step(in)[0];
        // A bounce reverses the drag-slowed velocity and scales it by mRest·Collide, so Collide
        // 0.2 keeps a fifth of the full bounce; otherwise the piece keeps going in at -0.5·k.
        const double bounce = c.bounces ? m.mRest * c.collide * 0.5 * k : -0.5 * k;
        EXPECT_NEAR(q.s0.b, bounce, 1e-5) << c.what << ": vel.x";
        // The push out of the body: 0.004 / aspect at full Collide.
        const double push = c.bounces ? 0.004 * c.collide / in.aspect : 0.0;
        // The push scales with Collide and is divided by aspect, as horizontal distances are.
        EXPECT_NEAR(q.s0.r, drifted + push, 1e-5) << c.what << ": x";
    }
}

TEST_F(Sim, APieceWhoseStateIsNotFiniteDiesAndIsBornAgainCleanly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rig.field = Image(48, 27, {0, 0, 0.5f, 0});
    rig.pieces = {};
    // Four kinds of broken state: NaN velocity, infinite position, an absurd size and infinite
    // depth velocity.
    rig.pieces[0] = Live(0.5f, 0.5f, nan, 0.0f, 4.9f);
    rig.pieces[1] = Live(inf, 0.5f, 0.0f, 0.0f, 4.9f);
    rig.pieces[2] = Live(0.5f, 0.5f, 0.0f, 0.0f, 4.9f);
    rig.pieces[2].s2.r = 1e30f; // an absurd size
    rig.pieces[3] = Live(0.5f, 0.5f, 0.0f, 0.0f, 4.9f);
    rig.pieces[3].s3.g = -inf;
    SimInputs in;
    // Amount 0 means the broken slots are only cleared in this step, not refilled.
    in.amount = 0.0f;
    auto out = rig.Step(in);
    for (int i = 0; i < 4; ++i)
    {
        // A killed slot is cleared: every texel is finite and its first channel, which includes
        // position x and life, is 0.
        for (const Texel& t : {out[i].s0, out[i].s1, out[i].s2, out[i].s3})
        {
            EXPECT_TRUE(Finite(t)) << i;
            EXPECT_EQ(t.r, 0.0f) << i;
        }
    }

    // Reborn where the body moves, and bad controls or fields never leave
    // anything that is not finite behind.
    EverywhereBreaksOff();
    in.amount = 1.0f;
    in.row = kSand;
    // Three steps at chance 0.95 with changing seeds let each of the four cleared slots be picked
    // again.
    for (int f = 0; f < 3; ++f)
    {
        in.seed = 1.0f + 0.61803f * f;
        out = rig.Step(in);
    }
    for (int i = 0; i < 4; ++i) EXPECT_GT(out[i].s1.r, 0.0f) << i;

    // NaN and infinite body motion and infinite inertia must not reach any slot; two steps cover
    // both births and the moving of those pieces.
    rig.phys = Image(48, 27, {nan, inf, 0, 0});
    in.inertia = inf;
    in.seed = 77.0f;
    rig.pieces = {};
    out = rig.Step(in);
    out = rig.Step(in);
    for (const Piece& p : out)
        for (const Texel& t : {p.s0, p.s1, p.s2, p.s3}) EXPECT_TRUE(Finite(t));
}
