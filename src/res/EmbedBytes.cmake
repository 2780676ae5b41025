# Writes the bytes of a file as a C++ array definition, so that the plain
# resource library carries binary resources without Qt's resource system.
function(ostrel_embed_bytes input output name)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT ${output}
    CONTENT "constexpr std::uint8_t ${name}[] = {${bytes}};\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()
