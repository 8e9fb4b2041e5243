# Writes the header OUTPUT, which holds the bytes of INPUT. See quovix_embed in Library.cmake.
get_filename_component(name ${OUTPUT} NAME_WLE)
string(MAKE_C_IDENTIFIER ${name} name)
string(TOLOWER ${name} name)
file(SIZE ${INPUT} size)
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${bytes}")
file(WRITE ${OUTPUT} "#pragma once
#include <string_view>
namespace quovix::embedded {
inline constexpr std::string_view ${name}{\"${bytes}\", ${size}};
}
")
