# Embeds the eight font files of assets/fonts into the text layer as read-only
# byte arrays. Each file becomes one generated source; the symbol names are the
# ones text/EmbeddedFonts.cpp declares.
set(_nuv_font_dir ${PROJECT_SOURCE_DIR}/assets/fonts)
set(_nuv_font_out ${PROJECT_BINARY_DIR}/generated/text)
set(_nuv_fonts
  kAnton:Anton_400Regular.ttf
  kOswald:Oswald_400Regular.ttf
  kBebasNeue:BebasNeue_400Regular.ttf
  kBeVietnamProBlack:BeVietnamPro_900Black.ttf
  kArchivoBlack:ArchivoBlack_400Regular.ttf
  kShareTechMono:ShareTechMono_400Regular.ttf
  kVT323:VT323_400Regular.ttf
  kPressStart2P:PressStart2P_400Regular.ttf)
foreach(_nuv_font IN LISTS _nuv_fonts)
  string(REPLACE ":" ";" _nuv_pair ${_nuv_font})
  list(GET _nuv_pair 0 _nuv_symbol)
  list(GET _nuv_pair 1 _nuv_file)
  set(_nuv_cpp ${_nuv_font_out}/${_nuv_symbol}.cpp)
  add_custom_command(
    OUTPUT ${_nuv_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_nuv_font_dir}/${_nuv_file} -DOUTPUT=${_nuv_cpp}
            -DSYMBOL=${_nuv_symbol} -P ${PROJECT_SOURCE_DIR}/text/EmbedFile.cmake
    DEPENDS ${_nuv_font_dir}/${_nuv_file} ${PROJECT_SOURCE_DIR}/text/EmbedFile.cmake
    COMMENT "Embedding ${_nuv_file}"
    VERBATIM)
  target_sources(${NUV_LAYER_TARGET} PRIVATE ${_nuv_cpp})
endforeach()
