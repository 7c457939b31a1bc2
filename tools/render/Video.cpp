/*
 * Drives the ffmpeg and ffprobe programs as child processes. ProbeVideo, HasAudio and IsSoundFile
 * run ffprobe and parse its text output. VideoReader runs ffmpeg to decode into raw RGBA on its
 * stdout. VideoWriter runs ffmpeg to encode raw RGBA from its stdin, with codec options chosen by
 * the output's extension. Each reader or writer is used as Open, then Read or Write once per
 * frame, then Finish, which collects ffmpeg's exit status.
 */
#include "tools/render/Video.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace ffglrender
{

namespace
{

std::string Extension(const std::string& path)
{
    // Lower-cased, so Clip.MP4 and clip.mp4 match the same lists; a name without an extension
    // gives an empty string, which matches none.
    std::string ext = platform::Utf8FromPath(platform::PathFromUtf8(path).extension());
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string Num(double v)
{
    char buf[64];
    // Six significant digits: the NTSC rate 30000/1001 (29.97002997...) is written as 29.97.
    std::snprintf(buf, sizeof(buf), "%.6g", v);
    return buf;
}

std::string LastLines(const std::string& text, size_t maxLines)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    std::string out;
    const size_t from = lines.size() > maxLines ? lines.size() - maxLines : 0;
    for (size_t i = from; i < lines.size(); ++i) out += (out.empty() ? "" : "\n  ") + lines[i];
    return out;
}

} // namespace

std::string FindFfmpegTool(const char* program, const std::string& purpose, std::string* error)
{
    // The message is only written when there is somewhere to put it; the empty path alone tells
    // the caller of the failure.
    std::string path = FindProgram(program);
    if (path.empty() && error)
        *error = std::string(program) + " is not installed or not on PATH; it is needed " +
                 purpose +
                 " (on Debian: apt-get install ffmpeg; on Windows: put ffmpeg.exe and ffprobe.exe "
                 "in a folder on PATH). Stills (.png) and PNG sequences (out/%04d.png or a "
                 "folder) need no other program.";
    return path;
}

std::string FfmpegFileArg(const std::string& path)
{
    // ffmpeg's file protocol takes the rest of the argument as the name,
    // whatever it looks like.
    return "file:" + path;
}

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error)
{
    const std::string ffprobe = FindFfmpegTool("ffprobe", "to read the video " + path, error);
    if (ffprobe.empty()) return false;
    SpawnOptions opt;
    opt.pipeStdout = true;
    // stderr is merged into the pipe so that ffprobe's complaints land in text and can become the
    // error message.
    opt.stderrToStdout = true;
    // Counting packets reads the container through without decoding: the
    // only frame count formats such as Matroska and WebM give.
    auto p = Subprocess::Spawn(
        {ffprobe, "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,avg_frame_rate,r_frame_rate,nb_frames,nb_read_packets",
         "-of", "default=noprint_wrappers=1", FfmpegFileArg(path)},
        opt, error);
    if (!p) return false;
    const std::string text = p->ReadAll();
    const int status = p->Wait();

    VideoInfo v;
    double avgRate = 0, realRate = 0;
    long packets = -1;
    std::istringstream in(text);
    std::string line;
    // Rates come as fractions such as 30000/1001, giving 29.97; 0/0 fails the den > 0 test and
    // falls back to atof, which reads 0.
    auto rate = [](const std::string& s)
    {
        double num = 0, den = 1;
        if (std::sscanf(s.c_str(), "%lf/%lf", &num, &den) == 2 && den > 0) return num / den;
        return std::atof(s.c_str());
    };
    while (std::getline(in, line))
    {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), val = line.substr(eq + 1);
        if (key == "codec_name")
            v.codec = val;
        else if (key == "width")
            v.width = std::atoi(val.c_str());
        else if (key == "height")
            v.height = std::atoi(val.c_str());
        else if (key == "avg_frame_rate")
            avgRate = rate(val);
        else if (key == "r_frame_rate")
            realRate = rate(val);
        else if (key == "nb_frames" && !val.empty() &&
                 std::isdigit(static_cast<unsigned char>(val[0])))
            v.frames = std::atol(val.c_str());
        else if (key == "nb_read_packets" && !val.empty() &&
                 std::isdigit(static_cast<unsigned char>(val[0])))
            packets = std::atol(val.c_str());
    }
    // The packet count stands in when the stream states no usable frame count; the digit tests
    // above skip values such as N/A.
    if (v.frames <= 0 && packets > 0) v.frames = packets;
    // The average rate is preferred; r_frame_rate is used when the average is 0 or not finite,
    // else fps stays 0.
    v.fps = avgRate > 0 && std::isfinite(avgRate) ? avgRate : (realRate > 0 ? realRate : 0);
    // A zero exit is not enough: without a positive width and height there is no video stream to
    // read.
    if (status != 0 || v.width <= 0 || v.height <= 0)
    {
        if (error)
        {
            const std::string why = LastLines(text, 4);
            *error = why.empty() ? "no video stream found" : why;
        }
        return false;
    }
    *info = v;
    return true;
}

bool HasAudio(const std::string& path)
{
    std::string error;
    const std::string ffprobe = FindFfmpegTool("ffprobe", "to read the video " + path, &error);
    if (ffprobe.empty()) return false;
    SpawnOptions opt;
    opt.pipeStdout = true;
    // stderr is not piped, so text holds only the csv output, one index per audio stream; any
    // digit means at least one.
    auto p = Subprocess::Spawn({ffprobe, "-v", "error", "-select_streams", "a", "-show_entries",
                                "stream=index", "-of", "csv=p=0", FfmpegFileArg(path)},
                               opt, &error);
    if (!p) return false;
    const std::string text = p->ReadAll();
    return p->Wait() == 0 && text.find_first_of("0123456789") != std::string::npos;
}

bool VideoKeepsAudio(const std::string& path)
{
    const std::string ext = Extension(path);
    return ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".mkv" || ext == ".webm" ||
           ext == ".avi";
}

bool IsSoundFile(const std::string& path)
{
    static const char* kSoundExts[] = {".wav", ".mp3", ".flac", ".ogg", ".oga", ".opus",
                                       ".m4a", ".aac", ".wma",  ".aif", ".aiff"};
    const std::string ext = Extension(path);
    if (std::any_of(std::begin(kSoundExts), std::end(kSoundExts),
                    [&](const char* e) { return ext == e; }))
        return true;
    // A file outside the extension list counts as sound only when it has an audio stream and
    // ffprobe then lists no video stream index.
    if (!HasAudio(path)) return false;
    std::string error;
    const std::string ffprobe = FindFfmpegTool("ffprobe", "to read " + path, &error);
    SpawnOptions opt;
    opt.pipeStdout = true;
    auto p = Subprocess::Spawn({ffprobe, "-v", "error", "-select_streams", "v", "-show_entries",
                                "stream=index", "-of", "csv=p=0", FfmpegFileArg(path)},
                               opt, &error);
    if (!p) return false;
    const std::string text = p->ReadAll();
    return p->Wait() == 0 && text.find_first_of("0123456789") == std::string::npos;
}

std::unique_ptr<VideoReader> VideoReader::Open(const std::string& path, const VideoInfo& info,
                                               std::string* error, long maxFrames)
{
    const std::string ffmpeg = FindFfmpegTool("ffmpeg", "to read the video " + path, error);
    if (ffmpeg.empty()) return nullptr;
    std::vector<std::string> args = {ffmpeg, "-nostdin", "-hide_banner", "-v", "error"};
    // ffmpeg's own VP8/VP9 decoders drop the alpha channel that WebM keeps
    // beside the picture; libvpx's read it.
    if (info.codec == "vp9") args.insert(args.end(), {"-c:v", "libvpx-vp9"});
    if (info.codec == "vp8") args.insert(args.end(), {"-c:v", "libvpx"});
    // Only the first video stream is decoded; -vsync passthrough hands on each decoded frame as it
    // is, neither duplicating nor dropping any.
    args.insert(args.end(), {"-i", FfmpegFileArg(path), "-map", "0:v:0", "-f", "rawvideo",
                             "-pix_fmt", "rgba", "-vsync", "passthrough"});
    // Without a limit ffmpeg decodes to the end of the clip.
    if (maxFrames > 0) args.insert(args.end(), {"-frames:v", std::to_string(maxFrames)});
    args.push_back("pipe:1");
    SpawnOptions opt;
    opt.pipeStdout = true;
    auto p = Subprocess::Spawn(args, opt, error);
    if (!p) return nullptr;
    // width_ and height_ come from the probe and must match what ffmpeg outputs, since Read cuts
    // the byte stream into frames by that size.
    std::unique_ptr<VideoReader> r(new VideoReader);
    r->process_ = std::move(p);
    r->path_ = path;
    r->width_ = info.width;
    r->height_ = info.height;
    return r;
}

bool VideoReader::Read(Image* frame)
{
    if (ended_) return false;
    Image img = Image::Make(width_, height_);
    // Each frame is exactly one image's worth of bytes from the pipe.
    const size_t got = process_->ReadFull(img.rgba.data(), img.rgba.size());
    // A short read means ffmpeg stopped, normally or not; ended_ then stays set so later calls
    // return false at once, and Finish tells the two apart by the exit status.
    if (got != img.rgba.size())
    {
        ended_ = true;
        return false;
    }
    *frame = std::move(img);
    return true;
}

bool VideoReader::Finish(std::string* error)
{
    if (!ended_)
    {
        // The tool stopped reading before the end; ffmpeg's complaint about
        // the closed pipe is no failure.
        process_.reset();
        return true;
    }
    // Only after the whole stream was read does a nonzero exit count as a decoding failure.
    const int status = process_->Wait();
    if (status != 0)
    {
        if (error)
            *error = "ffmpeg could not decode " + path_ + " (exit status " +
                     std::to_string(status) + "; its messages are above)";
        return false;
    }
    return true;
}

bool IsVideoFileName(const std::string& path)
{
    static const char* kExts[] = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".gif"};
    const std::string ext = Extension(path);
    return std::any_of(std::begin(kExts), std::end(kExts), [&](const char* e) { return ext == e; });
}

bool VideoKeepsAlpha(const std::string& path)
{
    const std::string ext = Extension(path);
    return ext == ".mov" || ext == ".webm";
}

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& path, int width, int height,
                                               double fps, std::string* error,
                                               const std::string& audioFrom)
{
    const std::string ffmpeg = FindFfmpegTool("ffmpeg", "to write the video " + path, error);
    if (ffmpeg.empty()) return nullptr;
    // Input 0 is raw RGBA frames of the given size from stdin at the given rate; -y overwrites an
    // existing output.
    std::vector<std::string> args = {ffmpeg,
                                     "-hide_banner",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgba",
                                     "-s",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "-r",
                                     Num(fps),
                                     "-i",
                                     "pipe:0"};
    const std::string ext = Extension(path);
    // Sound is taken only for formats that keep it, so for a .gif output audioFrom is left out.
    const bool withAudio = !audioFrom.empty() && VideoKeepsAudio(path);
    if (withAudio)
        args.insert(args.end(), {"-i", FfmpegFileArg(audioFrom), "-map", "0:v:0", "-map", "1:a:0",
                                 "-shortest"});
    // The branch is chosen by extension; .mkv, .avi and any extension not named here fall to the
    // H.264 branch. ProRes 4444 with a 10-bit alpha plane keeps transparency in .mov.
    if (ext == ".mov")
        args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt",
                                 "yuva444p10le", "-vendor", "apl0"});
    else if (ext == ".webm")
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf",
                                 "30", "-row-mt", "1"});
    else if (ext == ".gif")
        args.insert(args.end(),
                    {"-vf", "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse"});
    else
    {
        // 4:2:0 needs even sizes; an odd frame gets one transparent-black
        // row or column rather than a refusal.
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-crf", "18", "-preset", "medium"});
        // +faststart moves the index to the front of the file so playback can begin before the
        // whole file has arrived.
        if (ext == ".mp4" || ext == ".m4v" || ext == ".mov")
            args.insert(args.end(), {"-movflags", "+faststart"});
    }
    // Matroska holds any sound as it is; MP4 and QuickTime get AAC, which
    // every player reads, whatever the input carried.
    if (withAudio && ext == ".mkv")
        args.insert(args.end(), {"-c:a", "copy"});
    else if (withAudio && ext == ".webm") // WebM takes Opus or Vorbis only
        args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k"});
    else if (withAudio && ext == ".avi") // PCM needs no optional encoder
        args.insert(args.end(), {"-c:a", "pcm_s16le"});
    else if (withAudio)
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    // The output name comes last, and ffmpeg picks the container from its extension.
    args.push_back(FfmpegFileArg(path));

    SpawnOptions opt;
    opt.pipeStdin = true;
    // Only stdin is piped, so ffmpeg's messages go straight to the tool's stderr, which is why
    // Finish's errors point to the messages above.
    auto p = Subprocess::Spawn(args, opt, error);
    if (!p) return nullptr;
    std::unique_ptr<VideoWriter> w(new VideoWriter);
    w->process_ = std::move(p);
    w->path_ = path;
    return w;
}

bool VideoWriter::Write(const Image& frame)
{
    // After one failed write no more are tried; Finish then reports the failure.
    if (failed_) return false;
    if (!process_->Write(frame.rgba.data(), frame.rgba.size())) failed_ = true;
    return !failed_;
}

bool VideoWriter::Finish(std::string* error)
{
    // Closing stdin gives ffmpeg the end of its input, so it can finish the file and exit; waiting
    // first would wait forever.
    process_->CloseStdin();
    const int status = process_->Wait();
    if (failed_ || status != 0)
    {
        if (error)
            *error = "ffmpeg could not write " + path_ + " (exit status " + std::to_string(status) +
                     "; its messages are above)";
        return false;
    }
    return true;
}

} // namespace ffglrender
