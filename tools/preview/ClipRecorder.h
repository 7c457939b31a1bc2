#pragma once
// The preview's recording: every frame the window draws goes into an MP4 at
// the time it was drawn for, so a preview that draws 12 frames a second
// records 12 a second and plays back at the speed it was seen. The input's
// sound, when it has one, goes beside the frames from the moment of the input
// the recording started at, looping as the picture loops.
//
// The frames travel to ffmpeg as a Matroska stream of raw RGBA frames, the
// simplest form that carries a time for each frame; ffmpeg encodes them with
// those times kept into "<name>.part.mp4" beside the target. Finish adds the
// sound (cut to the frames' length) and gives the file its name, so a
// recording that failed or was cut short never stands under the final name.
//
// Thread: the window's thread.

#include "tools/render/Image.h"
#include "tools/render/Subprocess.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglpreview
{

struct RecordingSound
{
    std::string file;   // empty: no sound
    double from = 0.0;  // seconds into the file where the recording starts
    bool loops = false; // the picture loops at the file's end; so does the sound
};

class ClipRecorder
{
public:
    // Starts ffmpeg writing the frames for path (H.264; the sound as AAC).
    // Null with *error when ffmpeg is missing or does not start.
    static std::unique_ptr<ClipRecorder> Open(const std::string& path, int width, int height,
                                              const RecordingSound& sound, std::string* error);
    // frame: opaque straight RGBA at the size given to Open. seconds: the
    // frame's time from the start of the recording; a time not after the last
    // one is moved one millisecond past it.
    bool Write(const ffglrender::Image& frame, double seconds);
    // Ends the file, with the sound, under its name. Waits for ffmpeg (a
    // moment: the picture is copied, only the sound is encoded). False with
    // *error when ffmpeg failed or nothing was written; nothing is left then.
    bool Finish(std::string* error);

    long Frames() const { return frames_; }
    // From the first frame to the end of the last one.
    double Seconds() const;
    const std::string& Path() const { return path_; }

private:
    ClipRecorder() = default;
    bool Send(const std::vector<uint8_t>& bytes);

    std::unique_ptr<ffglrender::Subprocess> process_;
    std::string ffmpeg_, path_;
    std::string partPath_; // the frames go here; path appears only when complete
    RecordingSound sound_;
    int width_ = 0, height_ = 0;
    long frames_ = 0;
    int64_t lastMs_ = -1, stepMs_ = 33;
    bool failed_ = false;
    std::vector<uint8_t> head_; // one frame's element headers, reused
};

} // namespace ffglpreview
