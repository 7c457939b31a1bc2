#include "tools/glprobe/GLCensus.h"

#include <GL/glew.h>

#include <algorithm>

namespace glprobe
{
namespace
{

const char* const kKindNames[GLCensus::kKinds] = {"programs",      "shaders",       "textures",
                                                  "framebuffers",  "renderbuffers", "buffers",
                                                  "vertex arrays", "samplers",      "queries"};

// The next name each kind would get: one past every name in use so far.
GLuint HighWater(int kind)
{
    GLuint name = 0;
    switch (kind)
    {
    case 0:
        name = glCreateProgram();
        glDeleteProgram(name);
        break;
    case 1:
        name = glCreateShader(GL_FRAGMENT_SHADER);
        glDeleteShader(name);
        break;
    case 2:
        glGenTextures(1, &name);
        glDeleteTextures(1, &name);
        break;
    case 3:
        glGenFramebuffers(1, &name);
        glDeleteFramebuffers(1, &name);
        break;
    case 4:
        glGenRenderbuffers(1, &name);
        glDeleteRenderbuffers(1, &name);
        break;
    case 5:
        glGenBuffers(1, &name);
        glDeleteBuffers(1, &name);
        break;
    case 6:
        glGenVertexArrays(1, &name);
        glDeleteVertexArrays(1, &name);
        break;
    case 7:
        glGenSamplers(1, &name);
        glDeleteSamplers(1, &name);
        break;
    case 8:
        glGenQueries(1, &name);
        glDeleteQueries(1, &name);
        break;
    }
    return name;
}

bool Alive(int kind, GLuint name)
{
    switch (kind)
    {
    case 0:
        return glIsProgram(name);
    case 1:
        return glIsShader(name);
    case 2:
        return glIsTexture(name);
    case 3:
        return glIsFramebuffer(name);
    case 4:
        return glIsRenderbuffer(name);
    case 5:
        return glIsBuffer(name);
    case 6:
        return glIsVertexArray(name);
    case 7:
        return glIsSampler(name);
    case 8:
        return glIsQuery(name);
    }
    return false;
}

} // namespace

GLCensus GLCensus::Take()
{
    GLCensus census;
    for (int kind = 0; kind < kKinds; ++kind)
    {
        // Programs and shaders share one name space: probe both up to the
        // higher mark.
        GLuint top = HighWater(kind);
        if (kind <= 1) top = std::max(top, HighWater(1 - kind));
        // A driver that reuses freed names hands out a low one while higher
        // ones live: probe past every mark seen so far (per process; the
        // contexts' name spaces are probed alike).
        static thread_local GLuint seen[kKinds] = {};
        top = std::max<GLuint>(top + 1024, seen[kind]);
        seen[kind] = top;
        std::uint32_t count = 0;
        for (GLuint name = 1; name < top; ++name)
            if (Alive(kind, name)) ++count;
        census.counts[std::size_t(kind)] = count;
    }
    return census;
}

std::string GLCensus::GrowthSince(const GLCensus& before) const
{
    std::string growth;
    for (int kind = 0; kind < kKinds; ++kind)
    {
        const std::size_t k = std::size_t(kind);
        if (counts[k] <= before.counts[k]) continue;
        if (!growth.empty()) growth += ", ";
        growth += std::to_string(counts[k] - before.counts[k]) + " " + kKindNames[kind];
    }
    return growth;
}

} // namespace glprobe
