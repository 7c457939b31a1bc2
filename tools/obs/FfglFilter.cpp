#include "tools/obs/FfglFilter.h"

#include "tools/host/HostGL.h"
#include "tools/obs/FilterParams.h"
#include "tools/obs/OBSGLState.h"
#include "tools/render/FfglModule.h"

#include <GL/glew.h>
#include <obs-module.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace obsffgl
{

namespace
{

constexpr const char* kLogPrefix = "[FFGL 2 Effect]";

// The copy between OBS's textures and FFGL's (flipped by the sprite). Point
// sampling at texel centres: a one-to-one copy. Both sides hold premultiplied
// colour: OBS 28 and later draw sources premultiplied (an image source's
// half-transparent pixels arrive as colour x alpha), so no conversion.
constexpr const char* kEffect = R"(
uniform float4x4 ViewProj;
uniform texture2d image;

sampler_state pointSampler {
    Filter   = Point;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VertData {
    float4 pos : POSITION;
    float2 uv  : TEXCOORD0;
};

VertData VSDefault(VertData v_in)
{
    VertData vert_out;
    vert_out.pos = mul(float4(v_in.pos.xyz, 1.0), ViewProj);
    vert_out.uv  = v_in.uv;
    return vert_out;
}

float4 PSCopy(VertData v_in) : TARGET
{
    return image.Sample(pointSampler, v_in.uv);
}

technique Copy { pass { vertex_shader = VSDefault(v_in); pixel_shader = PSCopy(v_in); } }
)";

// One line for the properties and the log: the module's own lines joined.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

void ForwardModuleLog()
{
    for (const std::string& line : ffglrender::TakeModuleLogLines())
        blog(LOG_INFO, "%s the module says: %s", kLogPrefix, line.c_str());
}

// Everything one filter owns. `lock` guards the module side: the module, its
// table, the instance and the values, shared by OBS's UI thread (update,
// properties) and its graphics thread (video_render). Lock order: OBS's
// graphics lock first, then this one.
struct Filter
{
    obs_source_t* context = nullptr;
    std::mutex lock;

    std::string path;
    std::shared_ptr<ffglrender::FfglModule> module;
    std::vector<ffglrender::ParamInfo> params;
    std::vector<ParamValue> values;
    std::unique_ptr<ffglrender::FfglInstance> instance;
    std::string error;           // empty while the module runs
    bool instanceFailed = false; // not retried every frame; a new module or size retries
    bool frameFailed = false;    // logged once
    std::vector<std::uint32_t> pendingEvents;
    std::vector<std::uint32_t> releaseEvents;

    // Graphics objects, made and deleted inside OBS's graphics context.
    gs_effect_t* effect = nullptr;
    gs_eparam_t* image = nullptr;
    gs_texrender_t* sourceRender = nullptr; // the source as OBS draws it
    gs_texrender_t* inputRender = nullptr;  // what the module reads
    gs_texture_t* output = nullptr;         // what the module draws
    GLuint outputFbo = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t startTime = 0;
    bool started = false;
};

bool gGLLoaded = false;

// One loaded module per file for the whole process, shared by every filter
// that runs it, as a host keeps one prototype per plug-in: a filter removed
// must not deinitialise a module another filter's instance still uses. The
// last filter to let go deinitialises it.
std::shared_ptr<ffglrender::FfglModule> LoadShared(const std::string& path, std::string* why)
{
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<ffglrender::FfglModule>> loaded;
    std::lock_guard<std::mutex> hold(lock);
    if (auto existing = loaded[path].lock()) return existing;
    std::shared_ptr<ffglrender::FfglModule> module = ffglrender::FfglModule::Load(path, why);
    loaded[path] = module;
    return module;
}

std::string gBundledModule;

void SetError(Filter& f, const std::string& text)
{
    f.error = OneLine(text);
    blog(LOG_WARNING, "%s %s", kLogPrefix, f.error.c_str());
    obs_source_update_properties(f.context);
}

void ApplyValues(Filter& f)
{
    if (!f.instance) return;
    for (const ParamValue& v : f.values)
    {
        if (v.isText)
            f.instance->SetText(v.number, v.text);
        else
            f.instance->SetFloat(v.number, v.value);
    }
}

// Deletes the instance in OBS's graphics context. Caller holds f.lock and
// has entered graphics.
void DropInstance(Filter& f)
{
    f.instance.reset();
    f.instanceFailed = false;
    f.frameFailed = false;
    f.started = false;
    f.pendingEvents.clear();
    f.releaseEvents.clear();
}

// Loads the module the settings name when it is not the one loaded. Enters
// graphics itself (an old instance is deleted in OBS's context).
void LoadModuleIfChanged(Filter& f, obs_data_t* settings)
{
    const std::string wanted = obs_data_get_string(settings, kModuleKey);
    obs_enter_graphics();
    {
        std::lock_guard<std::mutex> hold(f.lock);
        if (wanted != f.path)
        {
            DropInstance(f);
            f.module.reset();
            f.params.clear();
            f.values.clear();
            f.error.clear();
            f.path = wanted;
            if (!wanted.empty())
            {
                std::string why;
                f.module = LoadShared(wanted, &why);
                ForwardModuleLog();
                if (!f.module)
                    SetError(f, "The module " + wanted + " did not load: " + why);
                else
                {
                    f.params = f.module->ReadParams();
                    SetParamDefaults(settings, f.params);
                    blog(LOG_INFO, "%s loaded %s (%s, %zu parameters)", kLogPrefix, wanted.c_str(),
                         f.module->Info().name.c_str(), f.params.size());
                }
            }
        }
        if (f.module) f.values = ReadParamValues(settings, f.params);
        ApplyValues(f);
    }
    obs_leave_graphics();
}

void ReleaseTargets(Filter& f)
{
    if (f.outputFbo) glDeleteFramebuffers(1, &f.outputFbo);
    f.outputFbo = 0;
    gs_texture_destroy(f.output);
    f.output = nullptr;
    f.width = f.height = 0;
}

// The module's target at width x height. Inside graphics.
bool EnsureTargets(Filter& f, std::uint32_t width, std::uint32_t height)
{
    // The source is drawn as OBS draws it for its own filters, into an sRGB
    // texture, so sources that draw in linear light store sRGB bytes; the
    // passes after it read those bytes without decoding.
    if (!f.sourceRender) f.sourceRender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    if (!f.inputRender) f.inputRender = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
    if (f.output && f.width == width && f.height == height) return true;
    ReleaseTargets(f);
    f.output = gs_texture_create(width, height, GS_RGBA_UNORM, 1, nullptr, GS_RENDER_TARGET);
    if (!f.output) return false;
    const GLuint texture = *static_cast<GLuint*>(gs_texture_get_obj(f.output));
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &f.outputFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f.outputFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete)
    {
        ReleaseTargets(f);
        return false;
    }
    f.width = width;
    f.height = height;
    return true;
}

// The instance for width x height: made on first use, resized (code 23) or
// made again when the size changes. Inside graphics, f.lock held.
bool EnsureInstance(Filter& f, std::uint32_t width, std::uint32_t height)
{
    if (f.instance)
    {
        const standin::ViewportRecord& current = f.instance->Host().Viewport();
        if (current.width == width && current.height == height) return true;
        const standin::ViewportRecord viewport{0, 0, width, height};
        if (f.instance->Host().Resize(viewport) == standin::kSuccess) return true;
        DropInstance(f);
    }
    if (f.instanceFailed) return false;
    std::string why;
    f.instance = ffglrender::FfglInstance::Create(*f.module, int(width), int(height), &why);
    ForwardModuleLog();
    if (!f.instance)
    {
        f.instanceFailed = true;
        SetError(f, "The module " + f.path + " did not start in OBS's OpenGL context: " + why);
        return false;
    }
    f.error.clear();
    obs_source_update_properties(f.context);
    ApplyValues(f);
    return true;
}

// Draws texture at width x height with one of the effect's techniques into
// whatever OBS has bound, with framebuffer sRGB off so bytes are copied as
// they are.
void DrawWith(Filter& f, const char* technique, gs_texture_t* texture, std::uint32_t flip,
              std::uint32_t width, std::uint32_t height)
{
    const bool srgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(false);
    gs_effect_set_texture(f.image, texture);
    while (gs_effect_loop(f.effect, technique)) gs_draw_sprite(texture, flip, width, height);
    gs_enable_framebuffer_srgb(srgb);
}

// Renders the filter's target (the next filter or the source) as OBS would
// for a filter: premultiplied, top row first, sRGB bytes. Inside graphics.
bool RenderTarget(Filter& f, obs_source_t* target, obs_source_t* parent, std::uint32_t width,
                  std::uint32_t height)
{
    gs_texrender_reset(f.sourceRender);
    if (!gs_texrender_begin(f.sourceRender, width, height)) return false;
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    const std::uint32_t flags = obs_source_get_output_flags(target);
    const bool customDraw = (flags & OBS_SOURCE_CUSTOM_DRAW) != 0;
    const bool async = (flags & OBS_SOURCE_ASYNC) != 0;
    // The parent through obs_source_video_render would run its filters again.
    if (target == parent && !customDraw && !async)
        obs_source_default_render(target);
    else
        obs_source_video_render(target);
    gs_blend_state_pop();
    gs_texrender_end(f.sourceRender);
    return true;
}

// The module's input: the source's bytes, flipped to bottom row first, in a
// texture GL reads without sRGB decoding.
bool RenderInput(Filter& f, std::uint32_t width, std::uint32_t height)
{
    gs_texrender_reset(f.inputRender);
    if (!gs_texrender_begin(f.inputRender, width, height)) return false;
    gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
    gs_blend_state_push();
    gs_enable_blending(false);
    DrawWith(f, "Copy", gs_texrender_get_texture(f.sourceRender), GS_FLIP_V, width, height);
    gs_blend_state_pop();
    gs_texrender_end(f.inputRender);
    return true;
}

// One module frame into f.output. Inside graphics, f.lock held.
bool RunModule(Filter& f, std::uint32_t width, std::uint32_t height)
{
    const std::uint64_t now = obs_get_video_frame_time();
    if (!f.started)
    {
        f.startTime = now;
        f.started = true;
    }
    f.instance->SetTime(double(now - f.startTime) / 1e9);
    for (std::uint32_t number : f.releaseEvents) f.instance->SetFloat(number, 0.0f);
    for (std::uint32_t number : f.pendingEvents) f.instance->SetFloat(number, 1.0f);
    f.releaseEvents.swap(f.pendingEvents);
    f.pendingEvents.clear();

    gs_texture_t* inputTexture = gs_texrender_get_texture(f.inputRender);
    standin::TextureRecord input{width, height, width, height,
                                 *static_cast<GLuint*>(gs_texture_get_obj(inputTexture))};
    standin::TextureRecord* inputs[] = {&input};
    standin::ProcessRecord record{1, inputs, f.outputFbo};

    OBSGLState saved;
    saved.Capture();
    OBSGLState::PrepareForModule(f.outputFbo, width, height);
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, transparent);
    const std::uint64_t result = f.instance->Host().Process(record);
    saved.Restore();
    // A module's pending GL error would be blamed on OBS's next call.
    int errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 32) ++errors;
    ForwardModuleLog();

    if (result != standin::kSuccess && !f.frameFailed)
    {
        f.frameFailed = true;
        SetError(f, "The module " + f.path + " failed a frame; the source is shown unchanged");
    }
    else if (result == standin::kSuccess && f.frameFailed)
    {
        f.frameFailed = false;
        f.error.clear();
        obs_source_update_properties(f.context);
    }
    if (errors > 0)
        blog(LOG_DEBUG, "%s the module left %d GL error(s) pending", kLogPrefix, errors);
    return result == standin::kSuccess;
}

// ---- OBS callbacks ------------------------------------------------------------

void GetDefaults(obs_data_t* settings)
{
    obs_data_set_default_string(settings, kModuleKey, gBundledModule.c_str());
}

const char* GetName(void*)
{
    return "FFGL 2 Effect";
}

void* Create(obs_data_t* settings, obs_source_t* source)
{
    auto* f = new Filter;
    f->context = source;
    obs_enter_graphics();
    if (!gGLLoaded)
    {
        std::string why;
        gGLLoaded = standin::LoadHostGL(&why);
        if (!gGLLoaded)
            blog(LOG_ERROR, "%s OpenGL is not usable here: %s", kLogPrefix, why.c_str());
    }
    char* errors = nullptr;
    f->effect = gs_effect_create(kEffect, "ffgl2-effect-passes", &errors);
    if (errors) blog(LOG_ERROR, "%s %s", kLogPrefix, errors);
    bfree(errors);
    if (f->effect) f->image = gs_effect_get_param_by_name(f->effect, "image");
    obs_leave_graphics();
    LoadModuleIfChanged(*f, settings);
    return f;
}

void Destroy(void* data)
{
    auto* f = static_cast<Filter*>(data);
    obs_enter_graphics();
    {
        std::lock_guard<std::mutex> hold(f->lock);
        DropInstance(*f);
        f->module.reset();
        ReleaseTargets(*f);
        gs_texrender_destroy(f->sourceRender);
        gs_texrender_destroy(f->inputRender);
        gs_effect_destroy(f->effect);
    }
    obs_leave_graphics();
    delete f;
}

void Update(void* data, obs_data_t* settings)
{
    LoadModuleIfChanged(*static_cast<Filter*>(data), settings);
}

const ffglrender::ParamInfo* FindParam(const Filter& f, const char* name)
{
    for (const ffglrender::ParamInfo& p : f.params)
        if (p.name == name) return &p;
    return nullptr;
}

bool EventClicked(obs_properties_t*, obs_property_t* property, void* data)
{
    auto* f = static_cast<Filter*>(data);
    std::lock_guard<std::mutex> hold(f->lock);
    if (const ffglrender::ParamInfo* p = FindParam(*f, obs_property_name(property)))
        f->pendingEvents.push_back(p->number);
    return false;
}

// Shows the module's own text for the value (code 7) beside the name.
bool SliderModified(void* data, obs_properties_t*, obs_property_t* property, obs_data_t* settings)
{
    auto* f = static_cast<Filter*>(data);
    std::lock_guard<std::mutex> hold(f->lock);
    const ffglrender::ParamInfo* p = FindParam(*f, obs_property_name(property));
    if (!p || !f->instance) return false;
    f->instance->SetFloat(p->number, float(obs_data_get_double(settings, p->name.c_str())));
    const char* text = f->instance->Host().Display(p->number);
    const std::string label = text ? p->displayName + " (" + text + ")" : p->displayName;
    if (label == obs_property_description(property)) return false;
    obs_property_set_description(property, label.c_str());
    return true;
}

bool ModuleModified(void* data, obs_properties_t*, obs_property_t*, obs_data_t* settings)
{
    LoadModuleIfChanged(*static_cast<Filter*>(data), settings);
    return true;
}

obs_properties_t* GetProperties(void* data)
{
    auto* f = static_cast<Filter*>(data);
    obs_properties_t* props = obs_properties_create();
    obs_property_t* file =
        obs_properties_add_path(props, kModuleKey, "FFGL 2 module", OBS_PATH_FILE,
#if defined(_WIN32)
                                "FFGL modules (*.dll)",
#else
                                "FFGL modules (*.so)",
#endif
                                nullptr);
    obs_property_set_modified_callback2(file, ModuleModified, f);
    std::lock_guard<std::mutex> hold(f->lock);
    std::string status = f->error;
    if (status.empty())
        status = f->module ? f->module->Info().name + " (" + std::to_string(f->params.size()) +
                                 " parameters)"
                           : std::string("Choose an FFGL 2 effect module file.");
    obs_property_t* info =
        obs_properties_add_text(props, kStatusKey, status.c_str(), OBS_TEXT_INFO);
    obs_property_text_set_info_type(info,
                                    f->error.empty() ? OBS_TEXT_INFO_NORMAL : OBS_TEXT_INFO_ERROR);
    AddParamProperties(props, f->params, EventClicked, SliderModified, f);
    return props;
}

void VideoRender(void* data, gs_effect_t*)
{
    auto* f = static_cast<Filter*>(data);
    obs_source_t* target = obs_filter_get_target(f->context);
    obs_source_t* parent = obs_filter_get_parent(f->context);
    const std::uint32_t width = target ? obs_source_get_base_width(target) : 0;
    const std::uint32_t height = target ? obs_source_get_base_height(target) : 0;

    std::unique_lock<std::mutex> hold(f->lock);
    const bool ready = gGLLoaded && f->effect && f->module && width > 0 && height > 0 &&
                       EnsureTargets(*f, width, height) && EnsureInstance(*f, width, height);
    if (!ready || !RenderTarget(*f, target, parent, width, height))
    {
        hold.unlock();
        obs_source_skip_video_filter(f->context);
        return;
    }
    if (RenderInput(*f, width, height) && RunModule(*f, width, height))
        DrawWith(*f, "Copy", f->output, GS_FLIP_V, width, height);
    else
        DrawWith(*f, "Copy", gs_texrender_get_texture(f->sourceRender), 0, width, height);
}

obs_source_info MakeInfo()
{
    obs_source_info info = {};
    info.id = "nuv_ffgl2_effect";
    info.type = OBS_SOURCE_TYPE_FILTER;
    // Custom draw: the filter runs effect loops of its own.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.video_render = VideoRender;
    return info;
}

} // namespace

void SetBundledModule(const char* path)
{
    gBundledModule = path ? path : "";
}

const obs_source_info& FfglFilterInfo()
{
    static const obs_source_info info = MakeInfo();
    return info;
}

} // namespace obsffgl
