# The warnings of the project's own code, errors with MAROVIN_WERROR; also
# for the few targets that must do without marovin_build_options.
set(MAROVIN_WARNINGS -Wall -Wextra)
if(MAROVIN_WERROR)
  list(APPEND MAROVIN_WARNINGS -Werror)
endif()

# marovin_build_options: warnings and sanitizers for the project's own targets.
# Linked PRIVATE by every target, so nothing leaks to consumers of the library.
add_library(marovin_build_options INTERFACE)
target_compile_features(marovin_build_options INTERFACE cxx_std_17)
target_compile_options(marovin_build_options INTERFACE ${MAROVIN_WARNINGS})

if(MAROVIN_SANITIZE)
  set(_sanitize -fsanitize=${MAROVIN_SANITIZE} -fno-omit-frame-pointer)
  if(MAROVIN_SANITIZE MATCHES "undefined")
    list(APPEND _sanitize -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(marovin_build_options INTERFACE ${_sanitize} -g)
  target_link_options(marovin_build_options INTERFACE ${_sanitize})
endif()

if(MAROVIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MAROVIN_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback for libFuzzer in every target; only the fuzzer links libFuzzer's main.
  target_compile_options(marovin_build_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# GCC 12's <regex>, optimised with the sanitizers, makes -Wmaybe-uninitialized
# warn inside its own std::function members (a false positive of the
# compiler). marovin_uses_regex(file...) turns that one warning off for the
# given sources of the calling directory, the ones that use <regex>.
function(marovin_uses_regex)
  if(MAROVIN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-maybe-uninitialized)
  endif()
endfunction()
