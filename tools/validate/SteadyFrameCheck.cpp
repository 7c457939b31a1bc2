// What a steady frame asks of the driver: state queries, uniform look-ups by
// name, and GL objects made or deleted, counted from the module's own calls
// (tools/glcount/GLCallCount.h) once its first frames have built what they
// need. On drivers that run GL on a worker thread each query makes the host's
// render thread wait for that thread; objects made and deleted every frame
// churn the driver's memory, so those fail the check. The counts themselves
// are information.

#include "tools/glcount/GLCallCount.h"
#include "tools/validate/HostFrame.h"
#include "tools/validate/Validator.h"

#include <cstdio>

namespace ffglvalidate
{

using namespace standin;

void CheckSteadyFrames(CheckContext& c)
{
    if (!glprobe::GLCallCountingWorks())
    {
        c.Note("not counted: the module's GL calls cannot be counted on this platform");
        return;
    }
    constexpr std::uint32_t w = 320, h = 180;
    std::vector<std::string> problems;
    HostScene scene;
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
    std::unique_ptr<HostTarget> target = HostTarget::Create(w, h);
    std::unique_ptr<Instance> instance = Instance::Create(c.module, {0, 0, w, h});
    if (!picture || !target || !instance)
    {
        c.Fail("code 18 failed, or the host could not make its picture and target");
        return;
    }
    FrameInput input;
    input.texture = picture.get();
    const int warmUp = 6;
    const int counted = c.Scaled(3, 5, 5, 10, 20);
    int f = 0;
    for (; f < warmUp; ++f)
    {
        instance->SetTime(f / 60.0);
        CheckedFrame(*instance, *target, scene, 0, input, false, "frame " + std::to_string(f),
                     &problems);
    }
    glprobe::GLCallCounts counts;
    {
        glprobe::GLCallCounter counter;
        for (int i = 0; i < counted; ++i, ++f)
        {
            instance->SetTime(f / 60.0);
            scene.Apply(0, *target);
            TextureRecord record = picture->Record();
            TextureRecord* records[] = {&record};
            ProcessRecord process{1, records, target->FBO()};
            // Only the module's own calls are counted: nothing of the host's
            // runs while the counter is on.
            counter.Resume();
            instance->Process(process);
            counter.Pause();
        }
        counts = counter.Stop();
    }
    CheckedCall("code 19", &problems, [&] { instance->Deinstantiate(); });
    for (const std::string& problem : problems) c.Fail(problem);

    using glprobe::GLCallKind;
    const auto perFrame = [&](GLCallKind kind) { return double(counts.Of(kind)) / counted; };
    char line[256];
    std::snprintf(line, sizeof line,
                  "per steady frame at %ux%u: %.1f state queries, %.1f uniform look-ups, "
                  "%.1f objects made, %.1f deleted (over %d frames)",
                  w, h, perFrame(GLCallKind::Query), perFrame(GLCallKind::UniformLookup),
                  perFrame(GLCallKind::Create), perFrame(GLCallKind::Delete), counted);
    c.Note(line);
    if (counts.Of(GLCallKind::Query) > 0)
        c.Note("queries over those frames: " + counts.Describe(GLCallKind::Query));
    if (counts.Of(GLCallKind::UniformLookup) > 0)
        c.Note("look-ups over those frames: " + counts.Describe(GLCallKind::UniformLookup));
    if (counts.Of(GLCallKind::Create) > 0 || counts.Of(GLCallKind::Delete) > 0)
        c.Fail("GL objects made or deleted in steady frames (object churn; make them once and "
               "keep them): " +
               counts.Describe(GLCallKind::Create) + "; " + counts.Describe(GLCallKind::Delete));
}

} // namespace ffglvalidate
