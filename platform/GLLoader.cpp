#include "platform/GLLoader.h"

#include "platform/GLContext.h"

#include <GL/glew.h>

namespace platform
{

bool LoadGLEntryPoints()
{
    glewExperimental = GL_TRUE; // core profiles need it for the extension entry points
    const GLenum result = glewInit();
    if (result == GLEW_OK) return true;
#if defined(GLEW_ERROR_NO_GLX_DISPLAY)
    if (result == GLEW_ERROR_NO_GLX_DISPLAY && CurrentContextIsEGL()) return true;
#endif
    return false;
}

} // namespace platform
