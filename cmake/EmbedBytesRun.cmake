# Writes OUT_CPP with the bytes of IN as `const std::array<std::uint8_t, N> NAME` in namespace NS,
# declared by the header HEADER. With OUT_HPP it writes that header too, for a file whose size only
# the build knows.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
if(OUT_HPP)
  file(WRITE ${OUT_HPP}.tmp
    "// Generated from ${IN}.\n#pragma once\n#include <array>\n#include <cstddef>\n#include <cstdint>\n"
    "namespace ${NS} {\ninline constexpr std::size_t ${NAME}_size = ${size};\n"
    "extern const std::array<std::uint8_t, ${NAME}_size> ${NAME};\n}  // namespace ${NS}\n")
  file(COPY_FILE ${OUT_HPP}.tmp ${OUT_HPP} ONLY_IF_DIFFERENT)
endif()
file(WRITE ${OUT_CPP}.tmp
  "// Generated from ${IN}.\n#include \"${HEADER}\"\nnamespace ${NS} {\n"
  "static_assert(${size} == ${NAME}_size);\n"
  "const std::array<std::uint8_t, ${size}> ${NAME} = {\n${bytes}\n};\n}  // namespace ${NS}\n")
file(COPY_FILE ${OUT_CPP}.tmp ${OUT_CPP} ONLY_IF_DIFFERENT)
