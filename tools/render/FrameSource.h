#pragma once
// Where a render's input frames come from: one still picture, a numbered
// picture sequence, or a video decoded by ffmpeg. Frames come out at their own
// size with straight alpha; fitting them to the render size is the caller's.

#include "tools/render/Image.h"
#include "tools/render/Video.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglrender
{

enum class InputKind
{
    Still,
    Sequence,
    Video,
};

// True when the path names a numbered sequence: "%d", "%04d" or a run of '#'.
bool IsSequencePattern(const std::string& path);
// The file name of frame number n of a sequence pattern.
std::string ExpandSequencePattern(const std::string& pattern, long n);

class FrameSource
{
public:
    // Opens the input and reads its first frame, so that a bad input fails
    // here, before any module is loaded. maxFrames > 0: no more frames than
    // that will be asked for (a clip is then decoded no further).
    static std::unique_ptr<FrameSource> Open(const std::string& path, std::string* error,
                                             long maxFrames = -1);

    InputKind Kind() const { return kind_; }
    int Width() const { return first_.width; }
    int Height() const { return first_.height; }
    double Fps() const { return fps_; }        // 0 when the input has no rate
    long FrameCount() const { return count_; } // -1: a still (any number) or unknown

    // The next frame in order. False at the end (error empty) or on failure
    // (error set). A still answers its picture every time.
    bool Next(Image* frame, std::string* error);
    bool Finish(std::string* error);

    // The files the frames are read from: the one file, or every file of a
    // sequence.
    std::vector<std::string> Files() const;

private:
    InputKind kind_ = InputKind::Still;
    std::string path_;
    Image first_;
    bool firstTaken_ = false;
    double fps_ = 0.0;
    long count_ = -1;
    long nextNumber_ = 0; // sequences: file number of the next frame
    long lastNumber_ = 0;
    std::unique_ptr<VideoReader> video_;
};

} // namespace ffglrender
