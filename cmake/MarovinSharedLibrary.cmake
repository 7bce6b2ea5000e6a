# marovin_library_kind(TARGET): the library is static, or shared with
# BUILD_SHARED_LIBS=ON. Either way its code is position-independent, so that
# the Python module can take in the static library too. A shared library
# carries a SONAME from the project's version: while the major version is 0
# each minor version may change the interface, so the SONAME names both
# (libmarovin-tuio.so.0.1); from 1.0 on it names the major version alone.
# It exports the TUIO namespace and nothing else (marovin-tuio.map): neither
# oscpack's code nor the standard library's instances of the library's own
# code are anyone else's to link against.
function(marovin_library_kind target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(soversion 0.${PROJECT_VERSION_MINOR})
  else()
    set(soversion ${PROJECT_VERSION_MAJOR})
  endif()
  set(map ${PROJECT_SOURCE_DIR}/cmake/marovin-tuio.map)
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${soversion}
    LINK_DEPENDS ${map})
  # --no-undefined: a symbol the library needs and links nothing for fails here, not in an application.
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
endfunction()
