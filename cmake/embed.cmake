# kv_embed(TARGET SYMBOL FILE): links FILE's bytes into TARGET as the
# read-only symbols SYMBOL and SYMBOL_end (declare them extern "C" const
# char[]). The data is placed with .incbin, so large blobs cost no compile
# time.
function(kv_embed target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
    set(note "")
  else()
    set(section ".section .rodata")
    set(note ".section .note.GNU-stack,\"\",@progbits")
  endif()
  file(CONFIGURE OUTPUT "${asm}" CONTENT "${section}
  .balign 16
  .globl ${symbol}
${symbol}:
  .incbin \"${file}\"
  .globl ${symbol}_end
${symbol}_end:
  .byte 0
${note}
" @ONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}" LANGUAGE ASM)
  target_sources(${target} PRIVATE "${asm}")
endfunction()
