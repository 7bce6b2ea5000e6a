# marovin_build_options: warnings and sanitizers for the project's own targets.
# Linked PRIVATE by every target, so nothing leaks to consumers of the library.
add_library(marovin_build_options INTERFACE)
target_compile_features(marovin_build_options INTERFACE cxx_std_17)
target_compile_options(marovin_build_options INTERFACE -Wall -Wextra)

if(MAROVIN_SANITIZE)
  set(_sanitize -fsanitize=${MAROVIN_SANITIZE} -fno-omit-frame-pointer)
  if(MAROVIN_SANITIZE MATCHES "undefined")
    list(APPEND _sanitize -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(marovin_build_options INTERFACE ${_sanitize} -g)
  target_link_options(marovin_build_options INTERFACE ${_sanitize})
endif()
