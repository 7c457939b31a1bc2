#include "text/EmbeddedFonts.h"

namespace nuv::text
{

// Defined in the sources generated from assets/fonts by text/layer.cmake.
namespace embedded
{
#define NUV_EMBEDDED_FONT(symbol)                                                                  \
    extern const unsigned char symbol[];                                                           \
    extern const std::size_t symbol##Size;
NUV_EMBEDDED_FONT(kAnton)
NUV_EMBEDDED_FONT(kOswald)
NUV_EMBEDDED_FONT(kBebasNeue)
NUV_EMBEDDED_FONT(kBeVietnamProBlack)
NUV_EMBEDDED_FONT(kArchivoBlack)
NUV_EMBEDDED_FONT(kShareTechMono)
NUV_EMBEDDED_FONT(kVT323)
NUV_EMBEDDED_FONT(kPressStart2P)
#undef NUV_EMBEDDED_FONT
} // namespace embedded

std::span<const EmbeddedFont> EmbeddedFonts()
{
    using namespace embedded;
    // Sizes are only known at link time, so the table is filled on first use.
    static const EmbeddedFont fonts[] = {
        {"Anton", kAnton, kAntonSize},
        {"Oswald", kOswald, kOswaldSize},
        {"Bebas Neue", kBebasNeue, kBebasNeueSize},
        {"Be Vietnam Pro Black", kBeVietnamProBlack, kBeVietnamProBlackSize},
        {"Archivo Black", kArchivoBlack, kArchivoBlackSize},
        {"Share Tech Mono", kShareTechMono, kShareTechMonoSize},
        {"VT323", kVT323, kVT323Size},
        {"Press Start 2P", kPressStart2P, kPressStart2PSize},
    };
    return fonts;
}

} // namespace nuv::text
