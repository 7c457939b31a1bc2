// The model reader and the op list built from it: the shipped model gives
// the network the matte evaluates; a damaged or foreign model is refused with
// a reason, by the library and by the build step, and never read past its end.

#include "matte/BuildOpList.h"
#include "matte/EmbeddedNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace nuvmatte;

namespace
{

std::vector<uint8_t> ModelBytes()
{
    std::ifstream in(MATTE_MODEL, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Bytes that are read with nothing after them, so a read past the end is
// caught by the sanitizer build rather than landing in the vector's slack.
bool BuildExact(const std::vector<uint8_t>& bytes, size_t size, std::string* error)
{
    // Copies only the first `size` bytes, so `size` must not exceed `bytes.size()`; the sizes the
    // tests pass run from zero up to the whole file.
    std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + size);
    exact.shrink_to_fit();
    OwnedNetwork net;
    return BuildOpListFromBytes(exact.data(), exact.size(), &net, error);
}

} // namespace

TEST(ModelReader, ShippedModelGivesTheNetwork)
{
    const std::vector<uint8_t> bytes = ModelBytes();
    // Pinning the exact byte count catches a missing model, since an unopened stream yields an
    // empty vector, and also catches a different model, before any count below is checked.
    ASSERT_EQ(bytes.size(), 249792u);
    ModelFile model;
    std::string error;
    ASSERT_TRUE(ReadModelFile(bytes.data(), bytes.size(), &model, &error)) << error;
    EXPECT_EQ(model.operators.size(), 246u);

    OwnedNetwork net;
    ASSERT_TRUE(BuildOpList(model, &net, &error)) << error;
    // `std::map` value-initialises each count, so a kind the list never holds reads as 0 rather
    // than failing to look up.
    std::map<OpKind, int> count;
    for (const Op& op : net.ops) ++count[op.kind];
    EXPECT_EQ(count[OpKind::Conv], 43);
    EXPECT_EQ(count[OpKind::Depthwise], 11);
    EXPECT_EQ(count[OpKind::TransposeConv], 1);
    EXPECT_EQ(count[OpKind::Relu], 22);
    EXPECT_EQ(count[OpKind::HardSwish], 11);
    EXPECT_EQ(count[OpKind::Logistic], 11);
    EXPECT_EQ(count[OpKind::Add], 14);
    EXPECT_EQ(count[OpKind::Mul], 10);
    EXPECT_EQ(count[OpKind::Mean], 10);
    EXPECT_EQ(count[OpKind::Resize], 3);

    const Shape in = net.tensors[net.input], out = net.tensors[net.output];
    // Comparing h, w, c as one vector prints all three on failure instead of stopping at the first
    // mismatch.
    EXPECT_EQ((std::vector<int>{in.h, in.w, in.c}), (std::vector<int>{144, 256, 3}));
    EXPECT_EQ((std::vector<int>{out.h, out.w, out.c}), (std::vector<int>{144, 256, 1}));

    // The first convolution: 3 x 3, stride 2, "same" padding, which for an
    // even input puts the extra row and column after it, none before.
    const Op& first = net.ops[0];
    EXPECT_EQ(first.kind, OpKind::Conv);
    EXPECT_EQ(first.kh, 3);
    EXPECT_EQ(first.stride, 2);
    EXPECT_EQ(first.padTop, 0);
    EXPECT_EQ(first.padLeft, 0);

    // What the module embeds is the same list, weight for weight.
    const NetworkView& embedded = PersonNetwork();
    // Both sizes are asserted first because `std::equal` below walks `embedded.weights` as a raw
    // pointer for `net.weights.size()` floats; a shorter embedded array would be read past its
    // end.
    ASSERT_EQ(embedded.opCount, static_cast<int>(net.ops.size()));
    ASSERT_EQ(embedded.weightCount, static_cast<int>(net.weights.size()));
    EXPECT_TRUE(std::equal(net.weights.begin(), net.weights.end(), embedded.weights));
    // Without this, two empty weight lists would pass the equality above.
    EXPECT_GT(embedded.weightCount, 100000);
}

TEST(ModelReader, HalfFloats)
{
    const struct
    {
        uint16_t half;
        float value;
    } cases[] = {{0x0000, 0.0f},          {0x3c00, 1.0f},
                 {0xc000, -2.0f},         {0x3555, 0.333251953125f},
                 {0x7bff, 65504.0f},      {0x0001, 5.96046448e-8f},
                 {0x0400, 6.10351562e-5f}};
    // Each half is exactly representable as a float, so exact equality is the right test;
    // `std::hex` prints the failing bit pattern in hex.
    for (const auto& c : cases) EXPECT_EQ(HalfToFloat(c.half), c.value) << std::hex << c.half;
    EXPECT_TRUE(std::isinf(HalfToFloat(0x7c00)));
    // A NaN never compares equal to anything, so infinity and NaN are checked by class rather than
    // in the table.
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7e00)));
}

TEST(ModelReader, TruncatedOrForeignFilesAreRefused)
{
    const std::vector<uint8_t> bytes = ModelBytes();
    ASSERT_FALSE(bytes.empty());
    // The sizes run from an empty buffer to one byte short of the full file, so the reader is cut
    // off at several depths into its tables.
    for (size_t size : {size_t(0), size_t(4), size_t(7), size_t(64), size_t(4096), bytes.size() / 2,
                        bytes.size() - 1})
    {
        std::string error;
        EXPECT_FALSE(BuildExact(bytes, size, &error)) << size;
        // Each refusal must carry a reason, not just return false.
        EXPECT_FALSE(error.empty()) << size;
    }
    std::vector<uint8_t> foreign = bytes;
    // In the FlatBuffers layout, byte 4 begins the four-byte file identifier, so the refusal is
    // expected to name the identifier it wanted.
    foreign[4] = 'X';
    std::string error;
    EXPECT_FALSE(BuildExact(foreign, foreign.size(), &error));
    EXPECT_NE(error.find("TFL3"), std::string::npos) << error;
}

TEST(ModelReader, DamagedBytesNeverCrash)
{
    // Flipped bytes anywhere: each file is refused or read, and whatever is
    // read is a network whose tensors all exist.
    const std::vector<uint8_t> bytes = ModelBytes();
    // A fixed seed makes the 300 damaged files the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    int refused = 0;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> damaged = bytes;
        // Damage concentrated in the tables at the file's two ends, where
        // offsets live, and a few bytes anywhere.
        for (int k = 0; k < 4; ++k)
        {
            const size_t region = rng() % 3;
            // Region 1 counts back from the last byte, which stays inside the file only because
            // the model is far larger than 8192 bytes.
            size_t at = region == 0   ? rng() % 2048
                        : region == 1 ? damaged.size() - 1 - rng() % 8192
                                      : rng() % damaged.size();
            // The random byte can equal the one it replaces, so some rounds change fewer than four
            // bytes, and some files still read.
            damaged[at] = static_cast<uint8_t>(rng());
        }
        OwnedNetwork net;
        std::string error;
        if (!BuildOpListFromBytes(damaged.data(), damaged.size(), &net, &error))
        {
            ++refused;
            EXPECT_FALSE(error.empty());
            continue;
        }
        for (const Op& op : net.ops)
        {
            // Only `in0`, `out` and the weight offset are bounds-checked here; `weights` may equal
            // the size, as an offset one past the end.
            ASSERT_LT(op.in0, static_cast<int>(net.tensors.size()));
            ASSERT_LT(op.out, static_cast<int>(net.tensors.size()));
            ASSERT_LE(op.weights, static_cast<int>(net.weights.size()));
        }
    }
    // At least one refusal shows the damage actually reached the checks, rather than every round
    // landing in bytes the reader ignores.
    EXPECT_GT(refused, 0);
}

TEST(ModelReader, OperatorsNotEvaluatedAreRefusedByName)
{
    const std::vector<uint8_t> bytes = ModelBytes();
    ModelFile model;
    std::string error;
    ASSERT_TRUE(ReadModelFile(bytes.data(), bytes.size(), &model, &error)) << error;

    struct Case
    {
        const char* what;
        void (*change)(ModelFile&);
        const char* message;
    };
    const Case cases[] = {
        {"an unknown builtin",
         [](ModelFile& m)
         {
             for (OperatorCode& c : m.codes)
                 if (c.builtin == kBuiltinMul) c.builtin = 99;
         },
         "builtin code 99): this operator is not evaluated"},
        {"another custom operator",
         [](ModelFile& m)
         {
             for (OperatorCode& c : m.codes)
                 if (c.builtin == kBuiltinCustom) c.customName = "MaxPoolingWithArgmax2D";
         },
         "custom 'MaxPoolingWithArgmax2D'): this custom operator is not evaluated"},
        {"a fused tanh",
         [](ModelFile& m)
         {
             for (Operator& o : m.operators)
                 if (o.options.type == kOptionsConv2D)
                 {
                     o.options.fields[opt::kConvActivation] = 4;
                     o.options.present[opt::kConvActivation] = true;
                     // `break` alters only the first matching operator, so a single changed
                     // operator must be enough for the whole build to be refused.
                     break;
                 }
         },
         "fused activation 4 is not evaluated"},
        {"a dilated convolution",
         [](ModelFile& m)
         {
             for (Operator& o : m.operators)
                 if (o.options.type == kOptionsDepthwise)
                 {
                     o.options.fields[opt::kDwDilationW] = 2;
                     o.options.present[opt::kDwDilationW] = true;
                     break;
                 }
         },
         "dilated convolutions are not evaluated"},
        {"a resize with aligned corners",
         [](ModelFile& m)
         {
             for (Operator& o : m.operators)
                 if (o.options.type == kOptionsResizeBilinear)
                 {
                     o.options.fields[opt::kResizeHalfPixel] = 0;
                     // Both flags are rewritten so the resize asks for aligned corners and no
                     // longer asks for half-pixel centres, the only mode the message says is
                     // evaluated.
                     o.options.fields[opt::kResizeAlignCorners] = 1;
                     o.options.present[opt::kResizeAlignCorners] = true;
                     break;
                 }
         },
         "half-pixel centres"},
        {"an operator reading a tensor nobody made",
         [](ModelFile& m)
         {
             // The first two computing operators, the second reading the first's output.
             std::vector<size_t> computing;
             // Dequantize operators are skipped, so the two indices are the first operators that
             // compute.
             for (size_t i = 0; i < m.operators.size() && computing.size() < 2; ++i)
                 if (m.codes[m.operators[i].opcode].builtin != kBuiltinDequantize)
                     computing.push_back(i);
             // After the swap, the operator that read the first one's output runs first, before
             // that output exists.
             std::swap(m.operators[computing[0]], m.operators[computing[1]]);
         },
         "is neither the model's input nor made by an earlier operator"},
    };
    for (const Case& c : cases)
    {
        // Each case changes its own copy, so one case's change never leaks into the next.
        ModelFile changed = model;
        c.change(changed);
        OwnedNetwork net;
        std::string why;
        EXPECT_FALSE(BuildOpList(changed, &net, &why)) << c.what;
        EXPECT_NE(why.find(c.message), std::string::npos) << c.what << ": " << why;
        // A refused build must leave the op list empty rather than holding the operators read
        // before the failure.
        EXPECT_TRUE(net.ops.empty()) << c.what;
    }
}

TEST(ModelReader, BuildStepStopsOnABadModelWithItsReason)
{
    const std::vector<uint8_t> bytes = ModelBytes();
    // The temp directory is joined by plain concatenation, which relies on `TempDir` ending in a
    // separator.
    const std::string dir = ::testing::TempDir();
    const std::string bad = dir + "matte_truncated.tflite", out = dir + "matte_out.cpp",
                      log = dir + "matte_gen.log";
    {
        std::ofstream f(bad, std::ios::binary);
        // A third of the file cuts through its tables, so some offset points outside the file,
        // which is the reason checked below.
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size() / 3));
    }
    // Removing any earlier output means the existence check below sees only what this run left.
    std::remove(out.c_str());
    const std::string cmd =
        std::string("'") + MATTE_GEN + "' '" + bad + "' '" + out + "' > '" + log + "' 2>&1";
    // Both stdout and stderr go to the log, and a nonzero status from the shell means the
    // generator refused the file.
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::ifstream logIn(log);
    const std::string said((std::istreambuf_iterator<char>(logIn)),
                           std::istreambuf_iterator<char>());
    // The reason is prefixed with the model's path, so a build log names which input failed.
    EXPECT_NE(said.find("matte_truncated.tflite: "), std::string::npos) << said;
    EXPECT_NE(said.find("outside the file"), std::string::npos) << said;
    EXPECT_FALSE(std::ifstream(out).good()) << "no output is left for the build to take as made";
    // The temporary file must be gone too, not just the final output.
    EXPECT_FALSE(std::ifstream(out + ".tmp").good());
}
