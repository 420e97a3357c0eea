# The fuzz build (preset "fuzz"): every library instrumented for libFuzzer and the sanitizers by
# the preset's flags, the targets of fuzz/ linked with -fsanitize=fuzzer.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VANTREL_FUZZ needs clang (libFuzzer); use the fuzz preset")
endif()

# vantrel_fuzz_allow_sanitizer_symbols(targets...): clang puts the sanitizer runtime into the
# executable only, so a shared library leaves its symbols undefined; the libraries linked with
# --no-undefined are allowed that in this build (the option after theirs wins).
function(vantrel_fuzz_allow_sanitizer_symbols)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -Wl,-z,undefs)
  endforeach()
endfunction()
