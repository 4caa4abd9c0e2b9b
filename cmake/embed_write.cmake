# Writes OUTPUT: a function FUNCTION returning PREFIX + the bytes of INPUT (see embed.cmake).
string(REPLACE "\\" "\\\\" input "${INPUT}")
string(REPLACE "\"" "\\\"" input "${input}")
set(label "zarkel_embedded_${FUNCTION}")
# Windows objects (COFF) name the read-only section otherwise and know no symbol visibility.
if(COFF)
  set(section ".section .rdata,\"dr\"")
  set(hide_label "")
  set(hide_size "")
  set(back ".text")
else()
  set(section ".section .rodata")
  set(hide_label ".hidden ${label}")
  set(hide_size ".hidden ${label}_size")
  set(back ".previous")
endif()
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <string_view>

asm(R\"(
    ${section}
    .balign 16
    .globl ${label}
    ${hide_label}
${label}:
    .ascii \"${PREFIX}\"
    .incbin \"${input}\"
${label}_end:
    .balign 8
    .globl ${label}_size
    ${hide_size}
${label}_size:
    .quad ${label}_end - ${label}
    ${back}
)\");

extern \"C\" const char ${label}[];
extern \"C\" const std::size_t ${label}_size;

std::string_view ${FUNCTION}() { return {${label}, ${label}_size}; }
")
