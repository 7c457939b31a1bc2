/*
 * Runs the tool's three commands against one FFGL module in a headless OpenGL context. RunList
 * prints the module's parameters as a table. RunRender feeds input frames through it into a video,
 * a PNG sequence, a folder or a single PNG, and RunBench times it against a plain copy. Each
 * command first fills a Session with StartGL and then StartModule, in that order, then applies the
 * --param assignments with ApplyParams. RunRender writes every output through PendingOutputs and
 * sends every failure after that point through its abandon lambda, so files appear only after
 * Commit.
 */
#include "tools/render/Render.h"

#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "platform/FileIdentity.h"
#include "platform/Interrupt.h"
#include "platform/Paths.h"
#include "tools/host/Describe.h"
#include "tools/host/EglContext.h"
#include "tools/render/ContactSheet.h"
#include "tools/render/CopyPass.h"
#include "tools/render/FfglModule.h"
#include "tools/render/FrameSource.h"
#include "tools/render/InputMatte.h"
#include "tools/render/ParamMatch.h"
#include "tools/render/PendingOutputs.h"
#include "tools/render/Progress.h"
#include "tools/render/Terminal.h"
#include "tools/render/Video.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

namespace ffglrender
{

namespace
{

namespace fs = std::filesystem;

// ResolveModulePath looks for this file name when no --module is given; the suffix is the
// platform's shared-library ending.
const std::string kModuleFile = std::string("NuvBrindlecast") + platform::LibrarySuffix();
const std::string kCopyModuleFile = std::string("FfglCopy") + platform::LibrarySuffix();

// Prints the message with the tool's prefix and returns 1, so a Run function can end with return
// Fail(...) as its exit status.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "ffglrender: error: %s\n", message.c_str());
    return 1;
}

void Warn(const std::string& message)
{
    std::fprintf(stderr, "ffglrender: warning: %s\n", message.c_str());
}

// What the module sent to the host's log since the last call: a setting that
// cannot work (a logo file that is not there) is said there, and a user of
// the tool has no other host to read it in.
void ShowModuleLog(ProgressBar* bar = nullptr)
{
    // TakeModuleLogLines empties the log, so each line is printed once. The bar is erased first so
    // that a message does not land on its line. Trailing line ends are stripped because the prefix
    // and newline are added here.
    std::vector<std::string> lines = TakeModuleLogLines();
    if (lines.empty()) return;
    if (bar) bar->Finish(); // drawn again at the next frame
    for (std::string& line : lines)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::fprintf(stderr, "ffglrender: the module says: %s\n", line.c_str());
    }
}

// fmt must consume exactly one double, as the callers' "%g" and "%.1f" do.
std::string Format(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

// "40" rather than "40.000000"; enough digits to tell 0.05 from 0.1.
std::string Number(float v)
{
    char buf[64];
    // Four significant digits: 40 gives "40", 0.05 gives "0.05", and 0.123456 gives "0.1235".
    std::snprintf(buf, sizeof(buf), "%.4g", double(v));
    return buf;
}

// The host side of one session: a context, the module and one instance.
struct Session
{
    // Declared first, so it is destroyed last, after the instance and the module.
    std::unique_ptr<standin::EglContext> context;
    std::unique_ptr<FfglModule> module;
    std::unique_ptr<FfglInstance> instance;
    std::vector<ParamInfo> params;
    // Shares its index with params. HintWhenAlphaIsMissing compares option values against it.
    std::vector<float> values; // each numeric parameter's value as last sent (its default first)

    ~Session()
    {
        instance.reset(); // before the module that runs it
        module.reset();
    }
};

bool StartGL(Session* s, std::string* error)
{
    std::string why;
    // Default options. The reason a context cannot be made comes back in why and is added to the
    // message; LoadHostGL then reports into *error itself.
    s->context = standin::EglContext::Create({}, &why);
    if (!s->context)
    {
        *error = "cannot create a headless OpenGL 4.1 context: " + why;
        return false;
    }
    return standin::LoadHostGL(error);
}

std::unique_ptr<standin::HostTarget> MakeTarget(int width, int height, std::string* error)
{
    GLint maxSize = 0;
    // The size is checked against GL_MAX_TEXTURE_SIZE first so the message can name the limit:
    // with a limit of 16384, 20000x720 is refused without trying. A Create that fails within the
    // limit gets the same message.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    std::unique_ptr<standin::HostTarget> target;
    if (width <= maxSize && height <= maxSize)
        target = standin::HostTarget::Create(uint32_t(width), uint32_t(height));
    if (!target)
        *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                 " output (this GL allows up to " + std::to_string(maxSize) + " each way)";
    return target;
}

std::unique_ptr<standin::HostTexture> MakeInput(const Image& premultiplied)
{
    // The image must already be premultiplied, as every caller makes it with Premultiply before
    // placing.
    return standin::HostTexture::FromRGBA8(premultiplied.rgba.data(), uint32_t(premultiplied.width),
                                           uint32_t(premultiplied.height), 0, 0, true);
}

Image ReadTarget(const standin::HostTarget& target)
{
    Image image;
    image.width = int(target.Width());
    image.height = int(target.Height());
    image.rgba = target.ReadRGBA8(true);
    return image;
}

bool StartModule(Session* s, const std::string& given, int width, int height, std::string* error)
{
    const std::string path = ResolveModulePath(given, error);
    // An empty path means ResolveModulePath has already put its reason in *error.
    if (path.empty()) return false;
    s->module = FfglModule::Load(path, error);
    if (!s->module) return false;
    // Type 0 is an effect. A module of any other type still gets the input texture and runs the
    // same way.
    if (s->module->Info().type != 0)
        Warn("the module " + path + " is not an effect (type " +
             std::to_string(s->module->Info().type) + "); it gets the input anyway");
    s->instance = FfglInstance::Create(*s->module, width, height, error);
    if (!s->instance) return false;
    s->instance->Host().SetHostInfo("ffglrender", "1.0");
    s->params = s->module->ReadParams(s->instance.get());
    // values starts as each parameter's default, so it lines up index for index with params before
    // any --param is applied.
    for (const ParamInfo& p : s->params) s->values.push_back(p.defaultValue);
    return true;
}

bool ApplyParams(Session* s, const std::vector<std::string>& assignments, std::string* error)
{
    // Assignments are applied in command-line order, so a parameter named twice ends with its last
    // value. The first bad one stops the run with a message, after the earlier ones have already
    // been sent.
    for (const std::string& text : assignments)
    {
        ParamAssignment a;
        if (!SplitAssignment(text, &a))
        {
            *error = "parameter \"" + text + "\" has no name; write it as NAME=VALUE";
            return false;
        }
        const int index = FindParam(s->params, a.name);
        if (index < 0)
        {
            *error = "the module has no parameter \"" + a.name + "\"";
            const auto close = ClosestNames(s->params, a.name);
            if (!close.empty())
            {
                *error += "; did you mean ";
                // Builds "A", "B" or "C": the first name gets only a quote, the last one " or ",
                // and the others a comma. Two names give "A" or "B".
                for (size_t i = 0; i < close.size(); ++i)
                    *error +=
                        (i ? (i + 1 == close.size() ? " or \"" : ", \"") : "\"") + close[i] + "\"";
                *error += "?";
            }
            *error += " (--list shows them all)";
            return false;
        }
        const ParamInfo& p = s->params[size_t(index)];
        ParamValue v;
        std::string why;
        if (!ParseParamValue(p, a.value, &v, &why))
        {
            *error = why;
            return false;
        }
        bool ok = false;
        if (v.isText)
            ok = s->instance->SetText(p.number, v.text);
        else
        {
            // Only standard and integer parameters have a range to check, and a range whose
            // maximum is not above its minimum counts as none. A value outside the range draws a
            // warning and is still sent.
            const bool ranged = p.type == kTypeStandard || p.type == kTypeInteger;
            if (ranged && p.maximum > p.minimum && (v.number < p.minimum || v.number > p.maximum))
                Warn("\"" + p.displayName + "\" = " + Number(v.number) + " is outside its range " +
                     Number(p.minimum) + " to " + Number(p.maximum) + "; sent as given");
            ok = s->instance->SetFloat(p.number, v.number);
            // Recorded right after sending, even when the module refuses it; a refusal ends the
            // run anyway.
            s->values[size_t(index)] = v.number;
        }
        if (!ok)
        {
            *error = "the module refused \"" + p.displayName + "\" = \"" + a.value + "\"";
            return false;
        }
    }
    return true;
}

// A module that takes its subject from the input's alpha ("Mask Source" at
// "Alpha") sees an opaque input as one subject filling the frame. Said once,
// with the setting that finds a person instead.
void HintWhenAlphaIsMissing(const Session& s, const Image& firstFrame)
{
    // Every fourth byte from offset 3 is a pixel's alpha. Any value below 255 means the input
    // carries alpha, so no hint is given.
    for (size_t i = 3; i < firstFrame.rgba.size(); i += 4)
        if (firstFrame.rgba[i] != 255) return;
    for (size_t i = 0; i < s.params.size(); ++i)
    {
        const ParamInfo& p = s.params[i];
        if (p.type != kTypeOption) continue;
        const ParamOptionInfo* current = nullptr;
        const ParamOptionInfo* person = nullptr;
        for (const ParamOptionInfo& o : p.options)
        {
            if (o.value == s.values[i]) current = &o;
            // Labels are compared normalized, so "Alpha Channel" and "alpha_channel" both start
            // with "alpha". When several options mention person, the last one is offered.
            if (NormalizeName(o.label).find("person") != std::string::npos) person = &o;
        }
        // Only an option parameter whose current value's label starts with alpha gets the hint,
        // and the first such parameter gives the single hint printed.
        if (!current || !NormalizeName(current->label).starts_with("alpha")) continue;
        std::string hint = "hint: the input has no alpha (every pixel is opaque) and \"" +
                           p.displayName + "\" is \"" + current->label +
                           "\", so the whole frame is taken as the subject; ";
        if (person)
            hint += "-p \"" + p.displayName + "=" + person->label +
                    "\" finds the person in the picture instead";
        else
            hint += "--matte person gives the input a person matte first";
        std::fprintf(stderr, "ffglrender: %s\n", hint.c_str());
        return;
    }
}

enum class OutputKind
{
    Video,
    Sequence,
    Folder,
    Still,
};

bool ClassifyOutput(const std::string& path, OutputKind* kind, std::string* error)
{
    std::error_code ec;
    // Order matters. A pattern is tested first so out/%04d.png is a sequence rather than a still.
    // Folders come before videos, so a name without an extension, such as renders, becomes a
    // folder to make. Only then is a video name or a .png taken, in any case, since .PNG is
    // lowered to .png.
    if (IsSequencePattern(path))
        *kind = OutputKind::Sequence;
    else if (path.ends_with("/") || path.ends_with("\\") ||
             fs::is_directory(platform::PathFromUtf8(path), ec) ||
             platform::PathFromUtf8(path).extension().empty())
        *kind = OutputKind::Folder; // a name without an extension is a folder to make
    else if (IsVideoFileName(path))
        *kind = OutputKind::Video;
    else
    {
        std::string ext = platform::Utf8FromPath(platform::PathFromUtf8(path).extension());
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".png")
        {
            *error = "cannot tell what to write from \"" + path +
                     "\": give a video (.mp4 .mov .webm .mkv .avi .gif), a .png, a pattern such as "
                     "out/%04d.png, or a folder";
            return false;
        }
        *kind = OutputKind::Still;
    }
    return true;
}

bool MakeParentFolder(PendingOutputs* outputs, const std::string& file, std::string* error)
{
    const fs::path parent = platform::PathFromUtf8(file).parent_path();
    // A bare file name has no parent to make.
    if (parent.empty()) return true;
    return outputs->MakeFolder(platform::Utf8FromPath(parent), error);
}

// Writing a file the render reads would destroy it: refused by the files'
// identity, so "in.png", "./in.png" and a link to it are all caught.
bool WritesOverTheInput(const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs, const std::string& inputName,
                        std::string* error)
{
    // Answers true when there is a clash, with the message in *error. An output that IdentifyFile
    // cannot identify, such as one not yet written, is passed.
    std::set<platform::FileIdentity> read;
    for (const std::string& f : inputs)
        if (const auto id = platform::IdentifyFile(f)) read.insert(*id);
    for (const std::string& f : outputs)
    {
        const auto id = platform::IdentifyFile(f);
        if (!id || !read.count(*id)) continue;
        *error = "the output " + f + " is the input " + inputName +
                 " itself: rendering would write over the pictures it reads; give the output "
                 "another name";
        return true;
    }
    return false;
}

Image BenchPicture(int w, int h)
{
    // A lit oval "person" over transparency: enough alpha edge and colour for
    // a keyed effect to do real work.
    Image img = Image::Make(w, h);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // u and v run about -0.5 to 0.5 from the picture's centre, with v shifted down by
            // 0.05. r is an elliptical distance, with u stretched by 4 and v by 1.6 under the
            // root.
            const double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.55;
            const double r = std::sqrt(u * u * 4.0 + v * v * 1.6);
            // Alpha ramps over a thin edge: fully opaque for r up to about 0.403 (0.42 - 1/60) and
            // transparent from 0.42 outward.
            const double a = std::clamp((0.42 - r) * 60.0, 0.0, 1.0);
            uint8_t* p = img.Pixel(x, y);
            // For u and v in range the channels stay within a byte: red runs 70 to 170, green
            // about 94 to 174, and blue 130 to 190.
            p[0] = uint8_t(120 + 100 * u);
            p[1] = uint8_t(90 + 80 * (0.5 - v));
            p[2] = uint8_t(160 - 60 * u);
            p[3] = uint8_t(std::lround(a * 255));
        }
    }
    Premultiply(img);
    return img;
}

struct Timing
{
    double median = 0, p95 = 0, fps = 0;
};

Timing Summarise(std::vector<double> ms)
{
    // The vector is taken by value, so sorting leaves the caller's times in frame order.
    Timing t;
    if (ms.empty()) return t;
    double total = 0;
    for (double m : ms) total += m;
    std::sort(ms.begin(), ms.end());
    // For an even count this is the upper of the two middle times.
    t.median = ms[ms.size() / 2];
    // p95 takes index ceil(0.95 n) - 1, which for 10 times is index 9, the slowest. fps is the
    // count over the total time, so 10 frames totalling 500 ms give 20 fps.
    t.p95 = ms[std::min(ms.size() - 1, size_t(std::ceil(0.95 * double(ms.size()))) - 1)];
    t.fps = total > 0 ? 1000.0 * double(ms.size()) / total : 0;
    return t;
}

} // namespace

std::string ResolveModulePath(const std::string& given, std::string* error)
{
    std::error_code ec;
    if (!given.empty())
    {
        // A given path is only checked to exist; a file that is not a module fails later in
        // FfglModule::Load.
        if (!fs::exists(platform::PathFromUtf8(given), ec))
        {
            if (error) *error = "cannot load the module " + given + ": no such file";
            return {};
        }
        return given;
    }
    const std::string dir = ExecutableDirectory();
    std::vector<fs::path> candidates;
    if (!dir.empty())
    {
        // Installed side by side, or run from tools/render/ of a build tree.
        const fs::path d = platform::PathFromUtf8(dir);
        // Searched in order: the executable's folder, its parent, then its grandparent. The first
        // regular file found wins.
        candidates = {d / kModuleFile, d.parent_path() / kModuleFile,
                      d.parent_path().parent_path() / kModuleFile};
    }
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c, ec)) return platform::Utf8FromPath(c);
    if (error)
        *error =
            std::string("no module given and ") + kModuleFile +
            " is not next to ffglrender or in its build folder; build it or give one with --module";
    return {};
}

int RunList(const Options& o)
{
    Session s;
    std::string error;
    if (!StartGL(&s, &error)) return Fail(error);
    // A fixed 640x360 instance is enough here, since listing reads parameters and draws nothing.
    if (!StartModule(&s, o.module, 640, 360, &error)) return Fail(error);
    const ModuleInfo& info = s.module->Info();
    // Indexed by the module type; types 3 and up print as plug-in.
    static const char* kTypes[] = {"effect", "source", "mixer"};
    std::printf("%s (%s), FFGL %u.%u %s, %zu parameters\n", info.name.c_str(), info.id.c_str(),
                info.apiMajor, info.apiMinor, info.type < 3 ? kTypes[info.type] : "plug-in",
                s.params.size());

    struct Row
    {
        std::string cells[6];
    };
    std::vector<Row> rows;
    // rows[0] is the header, so from here on rows[i] describes params[i - 1].
    rows.push_back({{"#", "Name", "Type", "Default", "Range", "Group"}});
    for (const ParamInfo& p : s.params)
    {
        Row r;
        r.cells[0] = std::to_string(p.number);
        r.cells[1] = p.displayName + (p.visible ? "" : " (hidden)");
        r.cells[2] = standin::ParamTypeName(p.type);
        if (IsTextType(p.type))
            r.cells[3] = "\"" + p.defaultText + "\"";
        else if (p.type == kTypeOption)
        {
            // An option default shows the label whose value matches it, and otherwise the bare
            // number.
            r.cells[3] = Number(p.defaultValue);
            for (const ParamOptionInfo& opt : p.options)
                if (opt.value == p.defaultValue) r.cells[3] = opt.label;
        }
        else if (p.type == kTypeBoolean)
            r.cells[3] = p.defaultValue != 0 ? "on" : "off";
        else
            r.cells[3] = Number(p.defaultValue);
        if (p.type == kTypeStandard || p.type == kTypeInteger)
            r.cells[4] = Number(p.minimum) + " .. " + Number(p.maximum);
        // The extensions a file parameter takes are appended with dots, for example .png .jpg.
        for (const std::string& kind : p.extensions)
            r.cells[4] += (r.cells[4].empty() ? "." : " .") + kind;
        r.cells[5] = p.group;
        rows.push_back(r);
    }
    size_t width[6] = {};
    for (const Row& r : rows)
        for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], r.cells[c].size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        std::string line = "  ";
        for (int c = 0; c < 6; ++c)
        {
            std::string cell = rows[i].cells[c];
            // The number column is right-aligned, the middle ones are padded on the right, and the
            // last is left unpadded. Trailing spaces from empty cells are trimmed below.
            if (c == 0)
                cell = std::string(width[0] - cell.size(), ' ') + cell;
            else if (c < 5)
                cell += std::string(width[c] - cell.size(), ' ');
            line += cell + (c < 5 ? "  " : "");
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
        // Row i > 0 is params[i - 1], so a parameter with options gets them printed right under
        // its own row.
        if (i > 0 && !s.params[i - 1].options.empty())
        {
            // Long lists (a font menu has hundreds) wrap under themselves.
            const std::string indent = "  " + std::string(width[0], ' ') + "  ";
            // At least 60 columns, even on a narrow terminal.
            const size_t columns = size_t(std::max(60, StdoutColumns()));
            std::string wrapped = indent + "options: ";
            const size_t hang = wrapped.size();
            bool first = true;
            for (const ParamOptionInfo& opt : s.params[i - 1].options)
            {
                const std::string piece = (first ? "" : " | ") + opt.label;
                // The extra 2 leaves room for the " |" that ends a broken line. The next line
                // starts at the hang column, under the first label.
                if (!first && wrapped.size() + piece.size() + 2 > columns)
                {
                    std::printf("%s |\n", wrapped.c_str());
                    wrapped = std::string(hang, ' ') + opt.label;
                }
                else
                    wrapped += piece;
                first = false;
            }
            std::printf("%s\n", wrapped.c_str());
        }
    }
    return 0;
}

int RunRender(const Options& o)
{
    std::string error;
    OutputKind outKind;
    // The output is classified and ffmpeg looked for before the input is opened, so a bad output
    // name fails before any decoding starts.
    if (!ClassifyOutput(o.output, &outKind, &error)) return Fail(error);
    if (outKind == OutputKind::Video &&
        FindFfmpegTool("ffmpeg", "to write the video " + o.output, &error).empty())
        return Fail(error);

    auto source = FrameSource::Open(o.input, &error, o.frames);
    if (!source) return Fail(error);

    const int width = o.width > 0 ? o.width : source->Width();
    const int height = o.height > 0 ? o.height : source->Height();
    // Frame rate: --fps, else the input's own, else 30.
    const double fps = o.fps > 0 ? o.fps : (source->Fps() > 0 ? source->Fps() : 30.0);
    long frames = o.frames;
    // A negative o.frames means none was given. The count is then the input's own. A video of
    // unknown length gets -1 and runs until it ends. A still output with --still N gets N + 1.
    // Anything else gets one second for a still output or three seconds otherwise, and at least 1.
    // At 30 fps with a video output that is 90 frames.
    if (frames < 0)
    {
        if (source->FrameCount() > 0)
            frames = source->FrameCount();
        else if (source->Kind() == InputKind::Video)
            frames = -1; // until the video ends
        else if (outKind == OutputKind::Still && o.still >= 0)
            frames = o.still + 1; // no need to render past the frame that is kept
        else
            frames = std::max(1L, std::lround(fps * (outKind == OutputKind::Still ? 1.0 : 3.0)));
    }
    // A sequence cannot give more pictures than it holds, so a larger --frames is cut to its
    // count.
    if (source->Kind() == InputKind::Sequence && frames > source->FrameCount())
    {
        Warn("the sequence has " + std::to_string(source->FrameCount()) +
             " frames; rendering those");
        frames = source->FrameCount();
    }
    // With 10 frames the last index is 9, so --still 10 is refused here rather than after
    // rendering.
    if (outKind == OutputKind::Still && o.still >= 0 && frames >= 0 && o.still >= frames)
        return Fail("--still " + std::to_string(o.still) + " is beyond the last frame (" +
                    std::to_string(frames - 1) + ")");

    // SheetFrameIndices spreads the thumbnails over a known length, which frames < 0 cannot give.
    if (!o.contactSheet.empty() && frames < 0)
        return Fail("--contact-sheet needs to know the render's length, and " + o.input +
                    " does not say how many frames it has; give --frames");

    std::string pattern = o.output;
    // A folder gets numbered PNGs: frame_00000.png, frame_00001.png and so on.
    if (outKind == OutputKind::Folder)
        pattern = platform::Utf8FromPath(platform::PathFromUtf8(o.output) / "frame_%05d.png");
    const bool manyFiles = outKind == OutputKind::Folder || outKind == OutputKind::Sequence;
    const std::vector<std::string> inputFiles = source->Files();
    // Frame names of a clip of unknown (or huge) length are checked as
    // they come; all others before anything is rendered.
    const bool checkEachFrame = manyFiles && (frames < 0 || frames > 100000);
    {
        // Every name the render will write is compared by file identity against the input files
        // before anything starts. For an open-ended or very long clip the frame names are checked
        // one by one in the loop instead.
        std::vector<std::string> targets;
        if (!manyFiles)
            targets.push_back(o.output);
        else if (!checkEachFrame)
            for (long i = 0; i < frames; ++i) targets.push_back(ExpandSequencePattern(pattern, i));
        if (!o.contactSheet.empty()) targets.push_back(o.contactSheet);
        if (WritesOverTheInput(inputFiles, targets, o.input, &error)) return Fail(error);
    }

    // Effects of this family run their shader clock on real time unless
    // told to follow the host's; a render must not depend on how fast the
    // machine is.
    if (!o.wallClock) platform::SetEnvironmentDefault("FX_DEMO_CLOCK", "1");

    Session s;
    if (!StartGL(&s, &error)) return Fail(error);
    if (!StartModule(&s, o.module, width, height, &error)) return Fail(error);
    if (!ApplyParams(&s, o.params, &error)) return Fail(error);
    ShowModuleLog();

    auto target = MakeTarget(width, height, &error);
    if (!target) return Fail(error);

    // A clip's sound goes into outputs that hold it; the user hears when it
    // cannot.
    std::string audioFrom;
    if (source->Kind() == InputKind::Video && HasAudio(o.input))
    {
        if (outKind == OutputKind::Video && VideoKeepsAudio(o.output))
            audioFrom = o.input;
        else
            Warn("the sound of " + o.input + " is not kept: " +
                 (outKind == OutputKind::Video ? "a .gif holds" : "PNG pictures hold") +
                 " no sound (write .mp4, .mov, .mkv, .webm or .avi to keep it)");
    }

    // From here on every file goes under a temporary name, renamed into
    // place only when the render is complete. Ctrl-C stops the render
    // between frames; what was written is then removed.
    platform::CatchInterrupts();
    PendingOutputs outputs;
    std::error_code ec;
    // Whether a single output file already existed is noted before anything is written, for
    // abandon's message that it was kept.
    const bool hadOutput = !manyFiles && fs::is_regular_file(platform::PathFromUtf8(o.output), ec);
    std::unique_ptr<VideoWriter> video;
    // --progress 1 forces the bar, and a negative value leaves it to whether stderr is a terminal.
    // Any other value turns it off.
    const bool showBar = o.progress == 1 || (o.progress < 0 && StderrIsTerminal());
    ProgressBar bar(frames, showBar, TerminalColumns());
    long done = 0;
    // A failed or stopped render: ffmpeg is stopped (a file it holds open
    // cannot be removed everywhere), the unfinished files go, and the user
    // is told which.
    auto abandon = [&](const std::string& message)
    {
        bar.Finish();
        if (video)
        {
            std::string ignored;
            video->Finish(&ignored);
        }
        // An interrupt is reported by its signal and the frame count instead of the message, which
        // is empty on that path.
        const int signal = platform::Interrupted();
        if (signal)
            std::fprintf(
                stderr, "ffglrender: stopped by %s after %ld %s\n", platform::InterruptName(signal),
                done,
                (frames >= 0 ? "of " + std::to_string(frames) + " frames" : "frames").c_str());
        else
            std::fprintf(stderr, "ffglrender: error: %s\n", message.c_str());
        // Discard removes the temporaries and the folders this run made, when they are left empty.
        // removed lists the targets whose temporaries existed.
        const std::vector<std::string> removed = outputs.Discard();
        const std::string kept =
            hadOutput ? " (the " + o.output + " that was there is kept as it was)" : "";
        if (!removed.empty())
            std::fprintf(stderr, "ffglrender: removed the unfinished %s%s\n",
                         DescribeOutputs(removed, pattern).c_str(), kept.c_str());
        else
            std::fprintf(stderr, "ffglrender: nothing was written to %s%s\n", o.output.c_str(),
                         kept.c_str());
        // An interrupt exits with 128 + signal, as shells report it: 130 for SIGINT. Any other
        // failure exits with 1.
        return signal ? 128 + signal : 1;
    };

    if (outKind == OutputKind::Folder)
    {
        // A folder output is made whole, while other outputs only get their parent made. Either
        // way PendingOutputs remembers the folders and removes them on failure when empty.
        if (!outputs.MakeFolder(o.output, &error)) return abandon(error);
    }
    else if (!MakeParentFolder(&outputs, o.output, &error))
        return abandon(error);
    // Outputs that cannot hold alpha are flattened over --background below. PNGs and videos that
    // keep alpha get unpremultiplied pixels.
    const bool keepAlpha = outKind != OutputKind::Video || VideoKeepsAlpha(o.output);
    if (outKind == OutputKind::Video)
    {
        // ffmpeg writes to the temporary name from outputs.Add, and Commit renames it over the
        // real file.
        video = VideoWriter::Open(outputs.Add(o.output), width, height, fps, &error, audioFrom);
        if (!video) return abandon(error);
    }

    std::vector<long> sheetIndices;
    if (!o.contactSheet.empty() && frames > 0)
        sheetIndices = SheetFrameIndices(frames, o.sheetFrames);
    std::vector<Image> thumbs;
    const long stillIndex = o.still; // -1: the last frame
    Image still;

    const auto start = std::chrono::steady_clock::now();
    Image placed;
    // One input texture for the whole render, filled again when the picture
    // moves on, as a host that plays a clip keeps its texture.
    std::unique_ptr<standin::HostTexture> texture;
    std::unique_ptr<InputMatte> matte;
    if (o.mattePerson) matte = std::make_unique<InputMatte>();
    // With frames < 0 the loop ends only when the source reports its end without an error.
    for (long i = 0; frames < 0 || i < frames; ++i)
    {
        if (platform::Interrupted()) return abandon({});
        Image in;
        if (!source->Next(&in, &error))
        {
            // Ctrl-C stops the ffmpeg that decodes as well: its end is not
            // the clip's.
            if (!error.empty() || platform::Interrupted()) return abandon(error);
            break; // the video ended
        }
        if (i == 0 && !o.mattePerson) HintWhenAlphaIsMissing(s, in);
        const double t = double(i) / fps;
        // A still that does not move is placed once.
        const bool fixed = source->Kind() == InputKind::Still && o.motion.path == MotionPath::None;
        // For a still without motion, matting, premultiplying, placing and uploading happen once,
        // on the first frame. Every other input is matted, premultiplied and placed at its motion
        // position t seconds in.
        if (!fixed || placed.Empty())
        {
            if (matte) matte->Apply(in);
            Premultiply(in);
            placed = PlaceImage(in, width, height, o.fit, MotionAt(o.motion, t, width, height));
            // The texture is refilled in place. When there is none yet or Replace fails, a new one
            // is made; a null result makes the Process check below fail the frame.
            if (!texture || !texture->Replace(placed.rgba.data(), uint32_t(placed.width),
                                              uint32_t(placed.height), true))
                texture = MakeInput(placed);
        }

        // The host clock follows the frame number, so a render is the same
        // every time it runs.
        s.instance->SetTime(o.startTime + t);
        // The beat phase within a four-beat bar: beats are t * tempo / 60, bars are that over 4,
        // plus the start phase, and only the fraction is sent. At 120 bpm and t = 1 s from phase 0
        // that is 0.5.
        const double phase = o.barPhase + t * double(o.tempo) / 60.0 / 4.0;
        s.instance->SetBeat(o.tempo, float(phase - std::floor(phase)));
        // Cleared to transparent black each frame, so nothing of the last frame shows where the
        // module does not draw.
        target->Clear(0, 0, 0, 0);
        const bool ok = texture && s.instance->Process(*texture, *target);
        if (!ok) return abandon("the module failed to draw frame " + std::to_string(i));
        Image out = ReadTarget(*target);
        if (!keepAlpha)
            FlattenOver(out, o.background);
        else
            Unpremultiply(out);

        if (outKind == OutputKind::Video)
        {
            if (!video->Write(out))
            {
                video->Finish(&error);
                return abandon(error.empty() ? "ffmpeg stopped taking frames" : error);
            }
        }
        else if (outKind == OutputKind::Still)
        {
            // With stillIndex -1 each frame replaces the kept one, which leaves the last.
            // Otherwise only frame stillIndex is kept.
            if (stillIndex < 0 || i == stillIndex) still = out;
        }
        else
        {
            const std::string file = ExpandSequencePattern(pattern, i);
            if (checkEachFrame && WritesOverTheInput(inputFiles, {file}, o.input, &error))
                return abandon(error);
            // Each PNG goes to its temporary name at once; a failed save abandons the whole
            // render.
            if (!SavePng(outputs.Add(file), out, &error)) return abandon(error);
        }
        // Thumbnails are 320 wide and collected in frame order for the contact sheet.
        if (std::find(sheetIndices.begin(), sheetIndices.end(), i) != sheetIndices.end())
            thumbs.push_back(MakeThumbnail(out, 320));
        ++done;
        // Module log lines are shown after each frame, erasing the bar first, and bar.Update then
        // draws it again.
        ShowModuleLog(&bar);
        bar.Update(done);
    }
    bar.Finish();
    // The source's own end is checked, so a decoder that failed shows up here rather than as a
    // short render.
    if (!source->Finish(&error)) return abandon(error);
    // A source that ends before its first frame fails the render instead of committing nothing.
    if (done == 0) return abandon("the input " + o.input + " gave no frames");

    if (video)
    {
        const bool finished = video->Finish(&error);
        // video is reset once Finish returns, so abandon does not finish it a second time.
        video.reset();
        if (!finished || platform::Interrupted()) return abandon(error);
    }
    if (outKind == OutputKind::Still)
    {
        // still stays empty when the input ended before stillIndex was reached.
        if (still.Empty())
            return abandon("the input ended before frame " + std::to_string(stillIndex));
        if (!SavePng(outputs.Add(o.output), still, &error)) return abandon(error);
    }
    if (!o.contactSheet.empty())
    {
        // At most three thumbnails across.
        const Image sheet = MakeContactSheet(thumbs, std::min(3, int(thumbs.size())));
        if (!MakeParentFolder(&outputs, o.contactSheet, &error) ||
            !SavePng(outputs.Add(o.contactSheet), sheet, &error))
            return abandon(error);
    }
    // The last moment to stop: after this the outputs are in place.
    if (platform::Interrupted()) return abandon({});
    // On a failed rename, abandon removes what is still pending; files renamed before it stay in
    // place.
    if (!outputs.Commit(&error)) return abandon(error);
    if (!o.quiet)
    {
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The summary is printed unless --quiet is set, with frames, size, rate, module, output
        // and wall time.
        std::fprintf(stderr, "ffglrender: %ld frame%s at %dx%d, %s fps through %s -> %s (%s s)\n",
                     done, done == 1 ? "" : "s", width, height, Format("%g", fps).c_str(),
                     s.module->Info().name.c_str(), o.output.c_str(), Format("%.1f", secs).c_str());
    }
    return 0;
}

int RunBench(const Options& o)
{
    std::string error;
    Image input;
    int width = o.width, height = o.height;
    if (!o.input.empty())
    {
        // Only the first frame is read. It is premultiplied and placed once, with no motion, and
        // reused for every timed frame.
        auto source = FrameSource::Open(o.input, &error, 1);
        if (!source) return Fail(error);
        if (width <= 0)
        {
            width = source->Width();
            height = source->Height();
        }
        source->Next(&input, &error);
        source->Finish(&error);
        Premultiply(input);
        input = PlaceImage(input, width, height, o.fit);
    }
    else
    {
        if (width <= 0)
        {
            // Without an input or a size, the synthetic picture is 1280x720.
            width = 1280;
            height = 720;
        }
        input = BenchPicture(width, height);
    }
    // 60 timed frames, unless --frames gives more than zero.
    const long frames = o.frames > 0 ? o.frames : 60;

    Session s;
    if (!StartGL(&s, &error)) return Fail(error);
    if (!StartModule(&s, o.module, width, height, &error)) return Fail(error);
    if (!ApplyParams(&s, o.params, &error)) return Fail(error);
    auto target = MakeTarget(width, height, &error);
    if (!target) return Fail(error);
    const auto texture = MakeInput(input);
    if (!texture) return Fail("cannot upload the input picture");

    // Timing waits for the GPU after every frame: this is a measurement,
    // not a render path.
    // A large frame on a software rasteriser takes seconds: each run says
    // what it times, and draws a bar on a terminal.
    const bool showBar = o.progress == 1 || (o.progress < 0 && StderrIsTerminal());
    // run draws o.warmup untimed frames, then frames timed ones. Each time includes glFinish, so
    // queued GPU work is counted. A failed draw ends it with the single value -1, which callers
    // test in place of times.
    auto run = [&](const std::string& what, auto&& drawOne)
    {
        if (!o.quiet)
            std::fprintf(stderr, "ffglrender: timing %s: %ld frames after %d warm-up\n",
                         what.c_str(), frames, o.warmup);
        ProgressBar bar(o.warmup + frames, showBar, TerminalColumns());
        std::vector<double> ms;
        for (long i = 0; i < o.warmup + frames; ++i)
        {
            const auto t0 = std::chrono::steady_clock::now();
            if (!drawOne(i))
            {
                bar.Finish();
                return std::vector<double>{-1.0};
            }
            glFinish();
            const auto t1 = std::chrono::steady_clock::now();
            if (i >= o.warmup)
                ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            // The bar counts the warm-up frames as well.
            bar.Update(i + 1);
        }
        bar.Finish();
        return ms;
    };
    const double fps = o.fps > 0 ? o.fps : 60.0;
    auto effectFrame = [&](FfglInstance* inst)
    {
        return [&, inst](long i)
        {
            // Time advances by 1/fps per frame from o.startTime, while the beat phase stays fixed
            // at o.barPhase.
            inst->SetTime(o.startTime + double(i) / fps);
            inst->SetBeat(o.tempo, o.barPhase);
            target->Clear(0, 0, 0, 0);
            return inst->Process(*texture, *target);
        };
    };
    const std::vector<double> effectMs = run(s.module->Info().name, effectFrame(s.instance.get()));
    ShowModuleLog();
    if (!effectMs.empty() && effectMs[0] < 0) return Fail("the module failed to draw a frame");

    std::vector<double> copyMs;
    std::string copyName = "plain copy (built-in)";
    std::string baseline = o.baseline;
    // The baseline is an explicit --baseline module path, or "builtin" for the GL copy pass. When
    // none is given, the copy module beside the executable is used if there is one, and the GL
    // copy pass otherwise.
    if (baseline.empty())
    {
        // The copy module built beside the tool runs through the same
        // framework as the product; without it, a bare GL copy stands in.
        std::error_code ec;
        const fs::path beside = platform::PathFromUtf8(ExecutableDirectory()) / kCopyModuleFile;
        if (fs::is_regular_file(beside, ec)) baseline = platform::Utf8FromPath(beside);
    }
    if (!baseline.empty() && baseline != "builtin")
    {
        Session base; // no context of its own: it shares the current one
        // The baseline has its own module and instance but draws with the same target and input
        // texture as the effect.
        if (!StartModule(&base, baseline, width, height, &error)) return Fail("baseline: " + error);
        copyName = base.module->Info().name;
        copyMs = run(copyName, effectFrame(base.instance.get()));
        if (!copyMs.empty() && copyMs[0] < 0)
            return Fail("the baseline module failed to draw a frame");
    }
    else
    {
        CopyPass copy;
        if (!copy.Create(&error)) return Fail(error);
        copyMs = run(copyName,
                     [&](long)
                     {
                         // The built-in baseline draws the input into the same target and viewport
                         // size with CopyPass, then unbinds the framebuffer.
                         target->Clear(0, 0, 0, 0);
                         glBindFramebuffer(GL_FRAMEBUFFER, target->FBO());
                         glViewport(0, 0, width, height);
                         copy.Draw(texture->Name());
                         glBindFramebuffer(GL_FRAMEBUFFER, 0);
                         return true;
                     });
    }

    const Timing e = Summarise(effectMs), c = Summarise(copyMs);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("bench %dx%d, %ld frames after %d warm-up, on %s\n", width, height, frames,
                o.warmup, renderer ? renderer : "an unknown renderer");
    const std::string effectName = s.module->Info().name;
    const size_t nameWidth = std::max(effectName.size(), copyName.size());
    auto line = [&](const std::string& name, const Timing& t)
    {
        std::printf("  %-*s  %8.1f fps   median %8.2f ms   p95 %8.2f ms\n", int(nameWidth),
                    name.c_str(), t.fps, t.median, t.p95);
    };
    line(effectName, e);
    line(copyName, c);
    // The ratio is printed only when the copy has a median above zero; 8 ms against 2 ms reads
    // 4.0x.
    if (c.median > 0)
        std::printf("  %s costs %.1fx the copy (median)\n", effectName.c_str(),
                    e.median / c.median);
    return 0;
}

} // namespace ffglrender
