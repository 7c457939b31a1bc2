// The one translation unit that holds stb_truetype's implementation. Its
// functions keep the layer's hidden visibility, so a host that carries its own
// copy never binds to ours.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
