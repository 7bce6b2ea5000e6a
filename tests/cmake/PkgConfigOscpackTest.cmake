# oscpack's share of marovin.pc for the places oscpack may lie, run with cmake -P.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MarovinPkgConfig.cmake)

# expect(NAME REQUIRES CFLAGS LIBS ARGUMENTS...): marovin_pc_oscpack on the
# arguments gives these three.
function(expect name requires cflags libs)
  marovin_pc_oscpack(pc ${ARGN})
  foreach(part REQUIRES CFLAGS LIBS)
    string(TOLOWER ${part} wanted)
    if(NOT "${pc_${part}}" STREQUAL "${${wanted}}")
      message(SEND_ERROR "${name}: ${part} is '${pc_${part}}', not '${${wanted}}'")
    endif()
  endforeach()
endfunction()

set(debian_library LIBRARY /usr/lib/x86_64-linux-gnu/liboscpack.so
  SEARCHED_INCLUDE_DIRS /usr/include /usr/local/include SEARCHED_LINK_DIRS /usr/lib/x86_64-linux-gnu /usr/lib)
expect("Debian's oscpack, Marovin in /usr/local" "" "-I/usr/include/oscpack" "-loscpack"
  PREFIX /usr/local INCLUDE_DIR /usr/include/oscpack ${debian_library})
expect("Debian's oscpack, Marovin in /usr beside it" "" "-I\${prefix}/include/oscpack" "-loscpack"
  PREFIX /usr INCLUDE_DIR /usr/include/oscpack ${debian_library})
expect("oscpack in Marovin's own prefix" "" "-I\${prefix}/include/oscpack" "-L\${prefix}/lib -loscpack"
  PREFIX /opt/marovin INCLUDE_DIR /opt/marovin/include/oscpack LIBRARY /opt/marovin/lib/liboscpack.so)
expect("oscpack in a prefix of its own" "" "-I/opt/oscpack/include" "-L/opt/oscpack/lib -loscpack"
  PREFIX /opt/marovin INCLUDE_DIR /opt/oscpack/include LIBRARY /opt/oscpack/lib/liboscpack.so)
expect("a prefix whose name begins another's is not inside it" "" "-I/opt/marovin-deps/include"
  "-L/opt/marovin-deps/lib -loscpack"
  PREFIX /opt/marovin INCLUDE_DIR /opt/marovin-deps/include LIBRARY /opt/marovin-deps/lib/liboscpack.so)
expect("headers in a directory the compiler searches" "" "" "-loscpack"
  PREFIX /usr/local INCLUDE_DIR /usr/local/include ${debian_library})
expect("an oscpack with a pkg-config module" "oscpack" "" ""
  PREFIX /usr/local INCLUDE_DIR /usr/include/oscpack MODULE oscpack ${debian_library})
