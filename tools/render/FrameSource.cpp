/*
 * Opens a render input as a still picture, a numbered sequence or a video, and hands out its
 * frames in order. Open picks the kind. A path that names an existing regular file is that file
 * even if it looks like a pattern. A pattern with no such file is a sequence: its first number is
 * searched from 0 to 1000, and the run ends at the first missing number. Other paths are checked
 * for existence and for folders, then taken as video by name, else decoded as a picture. Open
 * always decodes the first frame into first_; Next hands that frame out once, then reads on by
 * kind, and Finish lets a video reader report how decoding ended.
 */
#include "tools/render/FrameSource.h"

#include "platform/Paths.h"

#include <cstdio>
#include <filesystem>

namespace ffglrender
{

namespace
{

// Position and width of the number placeholder: "%d", "%0Nd" or "###".
bool FindPlaceholder(const std::string& path, size_t* pos, size_t* len, int* digits)
{
    // Only the file name after the last slash or backslash is searched, so a '%' or '#' in a
    // folder name is no placeholder.
    const size_t name =
        path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
    for (size_t i = name; i < path.size(); ++i)
    {
        // "%d" gives 0 digits and "%04d" gives 4; a width over 12 or a '%' not closed by 'd' is
        // skipped and the scan goes on.
        if (path[i] == '%')
        {
            size_t j = i + 1;
            int width = 0;
            while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j])))
                width = width * 10 + (path[j++] - '0');
            if (j < path.size() && path[j] == 'd' && width <= 12)
            {
                *pos = i;
                *len = j + 1 - i;
                *digits = width;
                return true;
            }
        }
        // A run of '#' sets the digit count from its length, so "f_###.png" gives pos 2, len 3,
        // digits 3; the first placeholder found wins.
        if (path[i] == '#')
        {
            size_t j = i;
            while (j < path.size() && path[j] == '#') ++j;
            *pos = i;
            *len = j - i;
            *digits = int(j - i);
            return true;
        }
    }
    return false;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::PathFromUtf8(path), ec);
}

} // namespace

bool IsSequencePattern(const std::string& path)
{
    size_t pos, len;
    int digits;
    return FindPlaceholder(path, &pos, &len, &digits);
}

std::string ExpandSequencePattern(const std::string& pattern, long n)
{
    size_t pos, len;
    int digits;
    // A pattern without a placeholder comes back unchanged for every n.
    if (!FindPlaceholder(pattern, &pos, &len, &digits)) return pattern;
    char num[32];
    // Zero-padded to the digit count but never cut: "frames/%04d.png" with 7 gives
    // "frames/0007.png", with 12345 gives "frames/12345.png", and "###" with 7 gives "007".
    std::snprintf(num, sizeof(num), "%0*ld", digits, n);
    return pattern.substr(0, pos) + num + pattern.substr(pos + len);
}

namespace
{

std::string SoundOnlyMessage(const std::string& path)
{
    return "cannot read the input " + path +
           ": it holds sound only, no pictures; give a picture (PNG, JPEG, TGA, BMP), a numbered "
           "sequence such as frames/%04d.png or a video clip (.mp4 .mov .mkv .webm .avi), whose "
           "own sound is kept in a video output";
}

} // namespace

std::unique_ptr<FrameSource> FrameSource::Open(const std::string& path, std::string* error,
                                               long maxFrames)
{
    std::unique_ptr<FrameSource> s(new FrameSource);
    s->path_ = path;
    std::string why;
    // A file that really exists is that file, even with a '#' in its name.
    std::error_code ec;
    if (IsSequencePattern(path) &&
        !std::filesystem::is_regular_file(platform::PathFromUtf8(path), ec))
    {
        s->kind_ = InputKind::Sequence;
        // Sequences start at 0 or 1 by habit; a little further covers
        // renders cut from a longer take.
        long first = -1;
        // Stops at the first number whose file exists.
        for (long n = 0; n <= 1000 && first < 0; ++n)
            if (Exists(ExpandSequencePattern(path, n))) first = n;
        if (first < 0)
        {
            if (error)
                *error = "cannot read the input " + path +
                         ": no file of that sequence exists (looked for " +
                         ExpandSequencePattern(path, 0) + " to " +
                         ExpandSequencePattern(path, 1000) + ")";
            return nullptr;
        }
        // A gap ends the run, so with files 1, 2, 3 and 5 the sequence is 1 to 3 and count_ is 3.
        long last = first;
        while (Exists(ExpandSequencePattern(path, last + 1))) ++last;
        s->nextNumber_ = first;
        s->lastNumber_ = last;
        s->count_ = last - first + 1;
        const std::string firstFile = ExpandSequencePattern(path, first);
        // The first file is decoded now, so unreadable data fails in Open rather than mid-render.
        s->first_ = LoadImageFile(firstFile, &why);
        if (s->first_.Empty())
        {
            if (error) *error = "cannot read the input " + firstFile + ": " + why;
            return nullptr;
        }
        return s;
    }

    // With the error code, a path that cannot be inspected is reported as missing.
    if (!std::filesystem::exists(platform::PathFromUtf8(path), ec))
    {
        if (error) *error = "cannot read the input " + path + ": no such file";
        return nullptr;
    }
    if (std::filesystem::is_directory(platform::PathFromUtf8(path), ec))
    {
        if (error)
            *error = "cannot read the input " + path +
                     ": it is a folder; give a picture, a video or a sequence pattern such as "
                     "frames/%04d.png";
        return nullptr;
    }
    // A name ending in ".gif" is decoded as a still picture even when the video name check accepts
    // it.
    if (IsVideoFileName(path) && !path.ends_with(".gif"))
    {
        s->kind_ = InputKind::Video;
        VideoInfo info;
        if (!ProbeVideo(path, &info, &why))
        {
            // A file the probe rejects that holds only sound gets the sound-only advice instead of
            // the probe's reason.
            if (error)
                *error = IsSoundFile(path) ? SoundOnlyMessage(path)
                                           : "cannot read the input " + path + ": " + why;
            return nullptr;
        }
        s->fps_ = info.fps;
        s->count_ = info.frames;
        // maxFrames goes to the reader so a clip is decoded no further than the render will ask.
        s->video_ = VideoReader::Open(path, info, &why, maxFrames);
        // When the first frame cannot be read, Finish collects the reader's reason into why; an
        // empty reason is reported as a clip with no frames.
        if (!s->video_ || !s->video_->Read(&s->first_))
        {
            if (s->video_) s->video_->Finish(&why);
            if (error)
                *error = "cannot read the input " + path + ": " +
                         (why.empty() ? "it has no frames" : why);
            return nullptr;
        }
        return s;
    }

    s->kind_ = InputKind::Still;
    s->first_ = LoadImageFile(path, &why);
    if (s->first_.Empty())
    {
        if (error)
            *error = IsSoundFile(path) ? SoundOnlyMessage(path)
                                       : "cannot read the input " + path + ": " + why;
        return nullptr;
    }
    return s;
}

bool FrameSource::Next(Image* frame, std::string* error)
{
    // Cleared first, so a false return with an empty error means the input has ended.
    if (error) error->clear();
    if (!firstTaken_)
    {
        firstTaken_ = true;
        // The first frame already used its file number, so a sequence moves on to the next one.
        if (kind_ == InputKind::Sequence) ++nextNumber_;
        *frame = first_;
        if (kind_ == InputKind::Video) first_ = {}; // videos can be long; keep one frame at a time
        return true;
    }
    switch (kind_)
    {
    case InputKind::Still:
        *frame = first_;
        return true;
    case InputKind::Sequence:
    {
        // Past the last number found by Open, the sequence has ended.
        if (nextNumber_ > lastNumber_) return false;
        const std::string file = ExpandSequencePattern(path_, nextNumber_++);
        std::string why;
        *frame = LoadImageFile(file, &why);
        if (frame->Empty())
        {
            if (error) *error = "cannot read " + file + ": " + why;
            return false;
        }
        return true;
    }
    case InputKind::Video:
        if (video_->Read(frame)) return true;
        // The reader's Finish fills error when decoding did not end cleanly.
        video_->Finish(error);
        return false;
    }
    return false;
}

std::vector<std::string> FrameSource::Files() const
{
    if (kind_ != InputKind::Sequence) return {path_};
    std::vector<std::string> files;
    // Runs from first to last number, as set in Open, however many frames Next has read.
    for (long n = lastNumber_ - count_ + 1; n <= lastNumber_; ++n)
        files.push_back(ExpandSequencePattern(path_, n));
    return files;
}

bool FrameSource::Finish(std::string* error)
{
    if (video_) return video_->Finish(error);
    return true;
}

} // namespace ffglrender
