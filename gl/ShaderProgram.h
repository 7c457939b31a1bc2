#pragma once
// One linked GL program built from GLSL source texts, with its uniform
// locations cached by name.
//
// Owner: a plug-in instance (or one of its passes). Every call is made on the
// host's render thread with the instance's GL context current. Linked programs
// are shared through the ProgramCache: a second ShaderProgram built from the
// same texts in the same context (the same gl/ContextRecord) compiles nothing
// and uses the first one's GL program, which lives until the last holder
// calls Release or the context's record ends. Release deletes nothing inside
// a ForgetGLScope (an instance torn down outside its context).
//
// Lifetime: Build (again: releases first) ... Release. The destructor frees
// memory only and never touches GL, so the owner must call Release while its
// context is current (in DeInitGL or its clean-up) or the program leaks.
// Moving constructs touch no GL: the new object takes over the program and the
// cache hold, the moved-from one is left empty. Move assignment first releases
// what the target held (so it needs the target's context current), then takes
// over the source's program the same way.

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ffglex
{

struct ProgramCacheEntry;

class ShaderProgram
{
public:
    ShaderProgram() = default;
    ~ShaderProgram() = default;
    // A copy would hold the cache entry twice and release it twice.
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ShaderProgram(ShaderProgram&& other) noexcept { Swap(other); }
    ShaderProgram& operator=(ShaderProgram&& other);

    // Builds the program. A null or empty vertex text, or a null or empty
    // fragment text without varyings, answers false and leaves whatever was
    // built before untouched. Otherwise the previous program is released
    // first. A compile or link failure writes one line ("Vertex Shader error:
    // ", "Geometry Shader error: " or "Fragment Shader error: " and the GL
    // log) to the debugger output and the standard output, leaves no GL object
    // behind and answers false. geometry may be null.
    bool Build(const char* vertex, const char* geometry, const char* fragment);
    bool Build(const char* vertex, const char* fragment)
    {
        return Build(vertex, nullptr, fragment);
    }
    bool Build(const std::string& vertex, const std::string& fragment)
    {
        return Build(vertex.c_str(), nullptr, fragment.c_str());
    }

    // Gives up the GL program (deleted when this was its last holder) and
    // any shader objects still held. Safe to call when nothing is built.
    void Release();

    // Transform-feedback varyings for the next Build, captured interleaved in
    // list order. Part of the cache key.
    void SetVaryings(std::vector<std::string> names) { varyings_ = std::move(names); }

    // glUseProgram of this program / of 0. Most callers use ScopedShaderBinding.
    void Use() const;
    void Unuse() const;

    // Uniform location by name, asked of GL once per name and build; −1 (also
    // cached) for a name the program lacks. A null name throws
    // std::logic_error.
    GLint UniformLocation(const char* name);

    // Set a uniform of the currently bound program by name. A name the
    // program lacks sets nothing (GL ignores location −1).
    void SetFloat(const char* name, float x);
    void SetVec2(const char* name, float x, float y);
    void SetVec3(const char* name, float x, float y, float z);
    void SetVec4(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, int x);

    GLuint ProgramName() const { return program_; }
    bool IsBuilt() const { return program_ != 0; }
    // Changes with every successful Build (unique in the process), 0 when
    // nothing is built: lets a holder of locations tell a rebuilt program
    // from the one it looked them up in, even when GL reuses the name.
    uint64_t BuildId() const { return buildId_; }
    // The last BuildId handed out by any program in the process: a holder of
    // locations found under a bare program name re-finds them once this moves.
    static uint64_t LastBuildId();

    // Process-wide counts of shader stages compiled and programs linked (not
    // taken from the cache), for tests and benchmarks.
    static uint64_t ShadersCompiled();
    static uint64_t ProgramsLinked();

private:
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    // Exchanges everything two programs hold; no GL call.
    void Swap(ShaderProgram& other) noexcept;
    bool CompileAndLink(const char* vertex, const char* geometry, const char* fragment);
    bool CompileStage(GLenum stage, const char* text, GLuint& shader);
    bool Link();
    void DeleteShaders();

    GLuint vertexShader_ = 0;
    GLuint geometryShader_ = 0;
    GLuint fragmentShader_ = 0;
    GLuint program_ = 0;
    std::vector<std::string> varyings_;
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> locations_;
    ProgramCacheEntry* cacheEntry_ = nullptr;
    uint64_t buildId_ = 0;
};

} // namespace ffglex
