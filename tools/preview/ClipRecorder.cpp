/*
 * Records the preview as MP4 by piping a minimal Matroska stream of raw RGBA frames into an ffmpeg
 * process, which encodes H.264 to a .part.mp4 file. Open writes the stream header, and Write sends
 * one cluster with one block per frame at its own millisecond time. Finish closes the pipe and
 * waits, then either renames the part file to the final name or runs a second ffmpeg that adds the
 * input's sound. Once a pipe write fails, failed_ stays set: later writes are refused and Finish
 * discards the part file.
 */
#include "tools/preview/ClipRecorder.h"

#include "platform/Paths.h"
#include "tools/render/Video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace ffglpreview
{

namespace
{

// Matroska element ids and the pieces of its variable-length sizes.
using Bytes = std::vector<uint8_t>;

void PutId(Bytes* out, uint32_t id)
{
    // Written big-endian in as few bytes as the value needs: 0x4286 goes out as 0x42 0x86, 0xE7 as
    // a single byte.
    int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    while (bytes-- > 0) out->push_back(uint8_t(id >> (8 * bytes)));
}

// Always eight bytes: simple, and any frame size fits.
void PutSize(Bytes* out, uint64_t size)
{
    // The leading 0x01 marks an eight-byte size, followed by the low 56 bits of size, big-endian.
    out->push_back(0x01);
    for (int b = 6; b >= 0; --b) out->push_back(uint8_t(size >> (8 * b)));
}

void PutElement(Bytes* out, uint32_t id, const Bytes& body)
{
    // The body is built first, so its length is known when the size is written.
    PutId(out, id);
    PutSize(out, body.size());
    out->insert(out->end(), body.begin(), body.end());
}

void PutUnsigned(Bytes* out, uint32_t id, uint64_t value)
{
    PutId(out, id);
    // Every unsigned takes the full eight bytes, so its element is the id plus 16 bytes.
    PutSize(out, 8);
    for (int b = 7; b >= 0; --b) out->push_back(uint8_t(value >> (8 * b)));
}

void PutText(Bytes* out, uint32_t id, const std::string& text)
{
    PutElement(out, id, Bytes(text.begin(), text.end()));
}

Bytes StreamHead(int width, int height)
{
    // Elements are assembled inside out: each body goes into its own buffer and is then wrapped
    // with its id and size by the level above.
    Bytes ebml, out;
    PutUnsigned(&ebml, 0x4286, 1); // EBMLVersion
    PutUnsigned(&ebml, 0x42F7, 1); // EBMLReadVersion
    PutUnsigned(&ebml, 0x42F2, 4); // EBMLMaxIDLength
    PutUnsigned(&ebml, 0x42F3, 8); // EBMLMaxSizeLength
    PutText(&ebml, 0x4282, "matroska");
    PutUnsigned(&ebml, 0x4287, 4); // DocTypeVersion
    PutUnsigned(&ebml, 0x4285, 2); // DocTypeReadVersion
    PutElement(&out, 0x1A45DFA3, ebml);
    // The segment's size is unknown while the stream is written.
    PutId(&out, 0x18538067);
    out.insert(out.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes info;
    PutUnsigned(&info, 0x2AD7B1, 1000000); // TimestampScale: milliseconds
    PutText(&info, 0x4D80, "ffglpreview");
    PutText(&info, 0x5741, "ffglpreview");
    PutElement(&out, 0x1549A966, info);
    Bytes video, track, tracks;
    // The raw frames' width and height; Write refuses frames of any other size.
    PutUnsigned(&video, 0xB0, uint64_t(width));
    PutUnsigned(&video, 0xBA, uint64_t(height));
    PutElement(&video, 0x2EB524, Bytes{'R', 'G', 'B', 'A'}); // ColourSpace
    PutUnsigned(&track, 0xD7, 1);                            // TrackNumber
    PutUnsigned(&track, 0x73C5, 1);                          // TrackUID
    PutUnsigned(&track, 0x83, 1);                            // TrackType: video
    PutText(&track, 0x86, "V_UNCOMPRESSED");
    PutElement(&track, 0xE0, video);
    PutElement(&tracks, 0xAE, track);
    PutElement(&out, 0x1654AE6B, tracks);
    return out;
}

std::string Seconds3(double s)
{
    char buf[32];
    // Three decimals match the millisecond times the recording uses.
    std::snprintf(buf, sizeof(buf), "%.3f", s);
    return buf;
}

} // namespace

std::unique_ptr<ClipRecorder> ClipRecorder::Open(const std::string& path, int width, int height,
                                                 const RecordingSound& sound, std::string* error)
{
    using ffglrender::FfmpegFileArg;
    const std::string ffmpeg =
        ffglrender::FindFfmpegTool("ffmpeg", "to record the preview to " + path, error);
    // No ffmpeg means no recorder.
    if (ffmpeg.empty()) return nullptr;
    std::unique_ptr<ClipRecorder> r(new ClipRecorder);
    r->ffmpeg_ = ffmpeg;
    r->path_ = path;
    // The encoder writes beside the final name, as "clip.part.mp4" for "clip.mp4", so the final
    // name appears only once Finish succeeds.
    r->partPath_ =
        platform::Utf8FromPath(platform::PathFromUtf8(path).replace_extension()) + ".part.mp4";
    r->sound_ = sound;
    r->width_ = width;
    r->height_ = height;
    // 4:2:0 needs even sizes. Each frame keeps its own time (variable rate,
    // millisecond steps); the fast preset keeps the encoder up with the window.
    const std::vector<std::string> args = {ffmpeg,
                                           "-hide_banner",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "matroska",
                                           "-i",
                                           "pipe:0",
                                           "-vf",
                                           "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                           "-c:v",
                                           "libx264",
                                           "-pix_fmt",
                                           "yuv420p",
                                           "-crf",
                                           "18",
                                           "-preset",
                                           "veryfast",
                                           "-fps_mode",
                                           "vfr",
                                           "-enc_time_base",
                                           "1:1000",
                                           "-video_track_timescale",
                                           "1000",
                                           FfmpegFileArg(r->partPath_)};
    ffglrender::SpawnOptions opt;
    opt.pipeStdin = true;
    r->process_ = ffglrender::Subprocess::Spawn(args, opt, error);
    if (!r->process_) return nullptr;
    // If the header cannot be sent, Finish still closes the pipe, reaps ffmpeg and removes the
    // part file before null is returned.
    if (!r->Send(StreamHead(width, height)))
    {
        r->Finish(error);
        return nullptr;
    }
    return r;
}

bool ClipRecorder::Send(const std::vector<uint8_t>& bytes)
{
    // Once a write fails, later sends write nothing and keep returning false.
    if (!failed_ && !process_->Write(bytes.data(), bytes.size())) failed_ = true;
    return !failed_;
}

bool ClipRecorder::Write(const ffglrender::Image& frame, double seconds)
{
    // A frame of another size would not match the header's dimensions, so it is refused.
    if (failed_ || frame.width != width_ || frame.height != height_) return false;
    // Negative times clamp to 0, and equal or earlier times move to one millisecond past the last,
    // so times always rise. The gap to the previous frame is kept for Seconds.
    int64_t ms = int64_t(std::llround(std::max(0.0, seconds) * 1000.0));
    if (ms <= lastMs_) ms = lastMs_ + 1;
    if (lastMs_ >= 0) stepMs_ = ms - lastMs_;
    lastMs_ = ms;
    // One cluster per frame: its own time (an unsigned of 1 + 8 + 8 bytes),
    // one block. head_ keeps its capacity, so a steady frame allocates nothing.
    const uint64_t blockSize = 4 + frame.rgba.size();
    head_.clear();
    PutId(&head_, 0x1F43B675);
    // The cluster body is the time element (one-byte id, 8-byte size and 8-byte value: 17 bytes),
    // then the block's one-byte id and 8-byte size, then the block. For a 640x360 frame, blockSize
    // is 921604.
    PutSize(&head_, 17 + 1 + 8 + blockSize);
    PutUnsigned(&head_, 0xE7, uint64_t(ms));
    PutId(&head_, 0xA3); // SimpleBlock
    PutSize(&head_, blockSize);
    head_.insert(head_.end(), {0x81, 0x00, 0x00, 0x80}); // track 1, time +0, key frame
    // The header and the pixels are sent as two writes, so the frame's bytes need not be appended
    // to head_.
    if (!Send(head_) || !process_->Write(frame.rgba.data(), frame.rgba.size()))
    {
        failed_ = true;
        return false;
    }
    ++frames_;
    return true;
}

double ClipRecorder::Seconds() const
{
    // Frames at 0, 33 and 67 ms give lastMs_ 67 and stepMs_ 34, so 0.101 s: the last frame counts
    // as lasting as long as the gap before it.
    return frames_ == 0 ? 0.0 : double(lastMs_ + stepMs_) / 1000.0;
}

bool ClipRecorder::Finish(std::string* error)
{
    namespace fs = std::filesystem;
    // Closing stdin ends the stream, so ffmpeg can finish the file and exit before Wait returns
    // its status.
    process_->CloseStdin();
    const int status = process_->Wait();
    std::error_code ec;
    const fs::path part = platform::PathFromUtf8(partPath_);
    // A failed write, an encoder error or no frames at all each remove the part file; the frame
    // count picks which message is given.
    if (failed_ || status != 0 || frames_ == 0)
    {
        fs::remove(part, ec);
        if (error)
            *error = frames_ == 0 ? "nothing was drawn while recording " + path_ + "; no file made"
                                  : "ffmpeg could not write " + path_ + " (exit status " +
                                        std::to_string(status) + "; its messages are above)";
        return false;
    }
    // The sound goes in once the length is known: cut to exactly the
    // frames' time (ffmpeg's -shortest ends a looped sound early by the
    // encoder's look-ahead). The picture is copied as it is.
    if (!sound_.file.empty())
    {
        using ffglrender::FfmpegFileArg;
        std::vector<std::string> args = {ffmpeg_, "-hide_banner",          "-v", "error", "-y",
                                         "-i",    FfmpegFileArg(partPath_)};
        // The looped sound's times run on across its loops, so one trim
        // finds the start wherever in the loop it falls.
        if (sound_.loops) args.insert(args.end(), {"-stream_loop", "-1"});
        // atrim starts the sound at sound_.from, asetpts restarts its times at 0, and -t cuts the
        // output to Seconds(); this ffmpeg writes straight to the final name.
        args.insert(
            args.end(),
            {"-i", FfmpegFileArg(sound_.file), "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy",
             "-af", "atrim=start=" + Seconds3(std::max(0.0, sound_.from)) + ",asetpts=PTS-STARTPTS",
             "-c:a", "aac", "-b:a", "192k", "-t", Seconds3(Seconds()), "-movflags", "+faststart",
             FfmpegFileArg(path_)});
        auto mux = ffglrender::Subprocess::Spawn(args, {}, error);
        // A process that could not be started counts as status -1.
        const int muxed = mux ? mux->Wait() : -1;
        // The part file goes whether or not the sound was added; on failure the half-written final
        // file is removed too.
        fs::remove(part, ec);
        if (muxed != 0)
        {
            fs::remove(platform::PathFromUtf8(path_), ec);
            if (error && mux)
                *error = "ffmpeg could not add the sound of " + sound_.file + " to " + path_ +
                         " (exit status " + std::to_string(muxed) + "; its messages are above)";
            return false;
        }
        return true;
    }
    // Without sound the part file only needs renaming; if that fails it is removed, so no file
    // stays behind.
    fs::rename(part, platform::PathFromUtf8(path_), ec);
    if (ec)
    {
        fs::remove(part, ec);
        if (error) *error = "cannot write " + path_ + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace ffglpreview
