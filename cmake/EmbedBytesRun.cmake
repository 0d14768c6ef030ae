# Writes OUT_CPP with the bytes of IN as `const std::array<std::uint8_t, N> NAME` in namespace NS,
# declared by the header HEADER.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT_CPP}.tmp
  "// Generated from ${IN}.\n#include \"${HEADER}\"\nnamespace ${NS} {\n"
  "static_assert(${size} == ${NAME}_size);\n"
  "const std::array<std::uint8_t, ${size}> ${NAME} = {\n${bytes}\n};\n}  // namespace ${NS}\n")
file(COPY_FILE ${OUT_CPP}.tmp ${OUT_CPP} ONLY_IF_DIFFERENT)
