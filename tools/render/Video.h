#pragma once
// Video in and out through the ffmpeg and ffprobe programs, as raw RGBA
// frames over pipes. Both are run without a shell and every file name is
// handed over with ffmpeg's "file:" prefix, so neither a leading '-' nor a
// "protocol:" in a name can change what ffmpeg does.

#include "tools/render/Image.h"
#include "tools/render/Subprocess.h"

#include <memory>
#include <string>

namespace ffglrender
{

// Full path of ffmpeg (or ffprobe); on failure empty, with a message that
// says what it was needed for and how to install it.
std::string FindFfmpegTool(const char* program, const std::string& purpose, std::string* error);

// The name ffmpeg must be given so that it opens exactly this file.
std::string FfmpegFileArg(const std::string& path);

struct VideoInfo
{
    int width = 0;
    int height = 0;
    double fps = 0.0;  // 0 when the file does not say
    long frames = -1;  // -1 when the file does not say
    std::string codec; // as ffprobe names it
};

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error);

// True when the file has a sound stream (asked of ffprobe; false when it
// cannot tell).
bool HasAudio(const std::string& path);

// True for the output formats whose sound the tool keeps: .mp4, .m4v, .mov
// (encoded as AAC), .mkv (copied as it is), .webm (Opus) and .avi (PCM,
// which every build of ffmpeg writes). A .gif holds no sound.
bool VideoKeepsAudio(const std::string& path);

// True when the file holds sound and no pictures (by its extension, else
// as ffprobe sees it): an input a user may have picked by mistake.
bool IsSoundFile(const std::string& path);

// Decodes a video frame by frame at its own size, straight RGBA.
class VideoReader
{
public:
    // maxFrames > 0: ffmpeg stops by itself after that many frames, so a
    // render shorter than the clip does not end it with a broken pipe.
    static std::unique_ptr<VideoReader> Open(const std::string& path, const VideoInfo& info,
                                             std::string* error, long maxFrames = -1);
    // False at the end of the video or when ffmpeg failed; Finish tells which.
    bool Read(Image* frame);
    // Stops ffmpeg; false with *error when it failed before the end.
    bool Finish(std::string* error);

private:
    std::unique_ptr<Subprocess> process_;
    std::string path_;
    int width_ = 0, height_ = 0;
    bool ended_ = false;
};

// True for file names the tool writes as a video (by extension).
bool IsVideoFileName(const std::string& path);
// True when the format keeps the alpha channel (.mov as ProRes 4444, .webm as
// VP9 with alpha); other formats are flattened over a background colour.
bool VideoKeepsAlpha(const std::string& path);

// Encodes straight RGBA frames into a video file chosen by its extension.
// audioFrom, when given, is a file whose first sound stream goes into the
// output beside the frames (VideoKeepsAudio formats only), cut to the
// frames' length.
class VideoWriter
{
public:
    static std::unique_ptr<VideoWriter> Open(const std::string& path, int width, int height,
                                             double fps, std::string* error,
                                             const std::string& audioFrom = {});
    bool Write(const Image& frame);
    bool Finish(std::string* error);

private:
    std::unique_ptr<Subprocess> process_;
    std::string path_;
    bool failed_ = false;
};

} // namespace ffglrender
