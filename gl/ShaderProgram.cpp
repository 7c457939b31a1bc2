/*
 * Builds GL programs from GLSL texts and shares linked ones through ProgramCache, looked up by the
 * current context record and a key made from the texts plus varyings. Build checks its inputs and
 * releases what was held. It then takes a cached program, or compiles each stage, links, deletes
 * the stage objects and inserts the result. Compile, link and missing-context failures each write
 * one diagnostic line with a stage prefix. Release hands a cached program back to the cache
 * instead of deleting it, so a shared program outlives any one holder.
 */
#include "gl/ShaderProgram.h"

#include "gl/ContextRecord.h"
#include "gl/ProgramCache.h"
#include "gl/ScopedShaderBinding.h"
#include "platform/DebugOutput.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace ffglex
{

namespace
{

// g_lastBuildId is pre-incremented, so the first build gets 1 and 0 can mean nothing built.
std::atomic<uint64_t> g_shadersCompiled{0};
std::atomic<uint64_t> g_programsLinked{0};
std::atomic<uint64_t> g_lastBuildId{0};

constexpr const char* kVertexPrefix = "Vertex Shader error: ";
constexpr const char* kGeometryPrefix = "Geometry Shader error: ";
constexpr const char* kFragmentPrefix = "Fragment Shader error: ";

bool IsEmpty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// GL logs end with a newline and may hold one line per error; the report is
// one line, so the log's own line breaks become spaces and the trailing ones
// go. A reader (or a test) can then tell one failure from the next.
std::string OneLine(const char* prefix, const char* log)
{
    std::string line = prefix;
    line += log ? log : "";
    // Example: "Vertex Shader error: " with log "0:3: error\n0:5: error\n" loses the trailing
    // newline and the inner one becomes a space: "Vertex Shader error: 0:3: error 0:5: error".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void WriteLogLine(const char* prefix, const char* log)
{
    platform::DiagnosticLine(OneLine(prefix, log).c_str());
}

const char* StagePrefix(GLenum stage)
{
    // Any stage but vertex or geometry gets the fragment prefix, as do link failures.
    switch (stage)
    {
    case GL_VERTEX_SHADER:
        return kVertexPrefix;
    case GL_GEOMETRY_SHADER:
        return kGeometryPrefix;
    default:
        return kFragmentPrefix;
    }
}

} // namespace

uint64_t ShaderProgram::ShadersCompiled()
{
    return g_shadersCompiled.load();
}
uint64_t ShaderProgram::ProgramsLinked()
{
    return g_programsLinked.load();
}

bool ShaderProgram::Build(const char* vertex, const char* geometry, const char* fragment)
{
    // These checks run before Release, so bad input keeps the earlier program; an empty fragment
    // is allowed only with varyings set.
    if (IsEmpty(vertex)) return false;
    if (IsEmpty(fragment) && varyings_.empty()) return false;

    // Released before the context check, so failing for lack of a context leaves nothing built.
    Release();

    std::shared_ptr<ContextRecord> record = ContextRecord::Current();
    if (!record)
    {
        WriteLogLine(kVertexPrefix, "no GL context is current");
        return false;
    }
    std::string key = ProgramCache::MakeKey(vertex, geometry, fragment, varyings_);
    ProgramCache& cache = ProgramCache::Instance();
    // A hit compiles nothing; the held locations belonged to the previous program, so they are
    // cleared and a fresh build id marks the change.
    if (ProgramCacheEntry* shared = cache.Acquire(record, key))
    {
        cacheEntry_ = shared;
        program_ = shared->program;
        locations_.clear();
        buildId_ = ++g_lastBuildId;
        return true;
    }

    if (!CompileAndLink(vertex, geometry, fragment)) return false;

    // The linked program keeps its code; the stage objects are no longer needed.
    for (GLuint* shader : {&vertexShader_, &geometryShader_, &fragmentShader_})
    {
        if (*shader == 0) continue;
        glDetachShader(program_, *shader);
        glDeleteShader(*shader);
        *shader = 0;
    }
    // Insert takes the record and key; cacheEntry_ is what Release later gives back.
    cacheEntry_ = cache.Insert(std::move(record), std::move(key), program_);
    buildId_ = ++g_lastBuildId;
    return true;
}

bool ShaderProgram::CompileAndLink(const char* vertex, const char* geometry, const char* fragment)
{
    // Stops at the first failing stage; empty geometry or fragment texts are skipped and their
    // names stay 0, so Link leaves them unattached.
    bool ok = CompileStage(GL_VERTEX_SHADER, vertex, vertexShader_);
    if (ok && !IsEmpty(geometry)) ok = CompileStage(GL_GEOMETRY_SHADER, geometry, geometryShader_);
    if (ok && !IsEmpty(fragment)) ok = CompileStage(GL_FRAGMENT_SHADER, fragment, fragmentShader_);
    if (ok) ok = Link();
    if (!ok) Release();
    return ok;
}

bool ShaderProgram::CompileStage(GLenum stage, const char* text, GLuint& shader)
{
    shader = glCreateShader(stage);
    if (shader == 0)
    {
        WriteLogLine(StagePrefix(stage), "could not create a shader object");
        return false;
    }
    ++g_shadersCompiled;
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return true;

    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length < 0) length = 0;
    // One byte beyond GL's length, so a terminator exists even when GL reports 0.
    std::string log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    WriteLogLine(StagePrefix(stage), log.c_str());
    return false;
}

bool ShaderProgram::Link()
{
    locations_.clear();
    program_ = glCreateProgram();
    if (program_ == 0)
    {
        WriteLogLine(kFragmentPrefix, "could not create a program object");
        return false;
    }
    glAttachShader(program_, vertexShader_);
    if (geometryShader_ != 0) glAttachShader(program_, geometryShader_);
    if (fragmentShader_ != 0) glAttachShader(program_, fragmentShader_);
    if (!varyings_.empty())
    {
        std::vector<const char*> names;
        names.reserve(varyings_.size());
        for (const std::string& name : varyings_) names.push_back(name.c_str());
        glTransformFeedbackVaryings(program_, static_cast<GLsizei>(names.size()), names.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(program_);
    ++g_programsLinked;
    GLint status = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return true;

    // The size passed to GL counts the terminator: 1024 holds 1023 characters.
    char log[1024] = {};
    GLsizei written = 0;
    glGetProgramInfoLog(program_, sizeof(log), &written, log);
    if (written < 0) written = 0;
    // Clamped to 0..1023 so the write at log[written] stays inside the array.
    if (written > 1023) written = 1023;
    log[written] = '\0';
    WriteLogLine(kFragmentPrefix, log);
    return false;
}

void ShaderProgram::DeleteShaders()
{
    for (GLuint* shader : {&vertexShader_, &fragmentShader_, &geometryShader_})
    {
        // When GLDeletesAllowed answers false nothing is deleted, yet the names are zeroed so no
        // later call tries again.
        if (*shader != 0 && GLDeletesAllowed()) glDeleteShader(*shader);
        *shader = 0;
    }
}

void ShaderProgram::Release()
{
    // The cache decides when a shared program is deleted; zeroing program_ keeps the
    // glDeleteProgram below from deleting one that other holders still use.
    if (cacheEntry_)
    {
        ProgramCacheEntry* entry = cacheEntry_;
        cacheEntry_ = nullptr;
        ProgramCache::Instance().Release(entry);
        program_ = 0;
    }
    DeleteShaders();
    if (program_ != 0)
    {
        if (GLDeletesAllowed()) glDeleteProgram(program_);
        program_ = 0;
    }
    locations_.clear();
    buildId_ = 0;
}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other)
{
    if (this == &other) return *this;
    Release();
    Swap(other);
    // Release leaves varyings_ alone, so after Swap the source holds the target's old varyings;
    // clearing them leaves it empty.
    other.varyings_.clear();
    return *this;
}

void ShaderProgram::Swap(ShaderProgram& other) noexcept
{
    std::swap(vertexShader_, other.vertexShader_);
    std::swap(geometryShader_, other.geometryShader_);
    std::swap(fragmentShader_, other.fragmentShader_);
    std::swap(program_, other.program_);
    varyings_.swap(other.varyings_);
    locations_.swap(other.locations_);
    std::swap(cacheEntry_, other.cacheEntry_);
    std::swap(buildId_, other.buildId_);
}

uint64_t ShaderProgram::LastBuildId()
{
    return g_lastBuildId.load();
}

void ShaderProgram::Use() const
{
    ffglex::UseProgram(program_);
}
void ShaderProgram::Unuse() const
{
    ffglex::UseProgram(0);
}

GLint ShaderProgram::UniformLocation(const char* name)
{
    if (name == nullptr) throw std::logic_error("ShaderProgram::UniformLocation: null name");
    // The transparent NameHash with std::equal_to<> lets a string_view find a cached name without
    // building a std::string.
    const std::string_view key(name);
    auto found = locations_.find(key);
    if (found != locations_.end()) return found->second;
    // With nothing built the answer is −1 without asking GL, cached until Build or Release clears
    // the map.
    const GLint location = program_ != 0 ? glGetUniformLocation(program_, name) : -1;
    locations_.emplace(std::string(key), location);
    return location;
}

void ShaderProgram::SetFloat(const char* name, float x)
{
    glUniform1f(UniformLocation(name), x);
}

void ShaderProgram::SetVec2(const char* name, float x, float y)
{
    glUniform2f(UniformLocation(name), x, y);
}

void ShaderProgram::SetVec3(const char* name, float x, float y, float z)
{
    glUniform3f(UniformLocation(name), x, y, z);
}

void ShaderProgram::SetVec4(const char* name, float x, float y, float z, float w)
{
    glUniform4f(UniformLocation(name), x, y, z, w);
}

void ShaderProgram::SetInt(const char* name, int x)
{
    glUniform1i(UniformLocation(name), x);
}

} // namespace ffglex
