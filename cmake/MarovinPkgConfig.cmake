# marovin_pc_oscpack(OUT PREFIX dir INCLUDE_DIR dir LIBRARY file
#                    [MODULE name] [SEARCHED_INCLUDE_DIRS dir...] [SEARCHED_LINK_DIRS dir...])
# oscpack's share of marovin.pc, in OUT_REQUIRES, OUT_CFLAGS and OUT_LIBS.
# The library's headers include oscpack's as "osc/..." and "ip/...", so a
# consumer needs oscpack's header directory and library. An oscpack with a
# pkg-config module of its own (MODULE) is required by that name. Debian's has
# none: its directories are written out, relative to ${prefix} when they lie
# in PREFIX, so that a tree installed with its dependencies still moves as a
# whole, and left out when the compiler or the linker searches them anyway.
function(marovin_pc_oscpack out)
  cmake_parse_arguments(arg "" "PREFIX;INCLUDE_DIR;LIBRARY;MODULE" "SEARCHED_INCLUDE_DIRS;SEARCHED_LINK_DIRS" ${ARGN})
  set(requires)
  set(cflags)
  set(libs)
  if(arg_MODULE)
    set(requires ${arg_MODULE})
  else()
    if(arg_INCLUDE_DIR AND NOT arg_INCLUDE_DIR IN_LIST arg_SEARCHED_INCLUDE_DIRS)
      _marovin_pc_path(include ${arg_INCLUDE_DIR} ${arg_PREFIX})
      set(cflags "-I${include}")
    endif()
    get_filename_component(library_dir ${arg_LIBRARY} DIRECTORY)
    if(library_dir AND NOT library_dir IN_LIST arg_SEARCHED_LINK_DIRS)
      _marovin_pc_path(library_dir ${library_dir} ${arg_PREFIX})
      set(libs "-L${library_dir} ")
    endif()
    string(APPEND libs -loscpack)
  endif()
  set(${out}_REQUIRES "${requires}" PARENT_SCOPE)
  set(${out}_CFLAGS "${cflags}" PARENT_SCOPE)
  set(${out}_LIBS "${libs}" PARENT_SCOPE)
endfunction()

# PATH as marovin.pc writes it: from ${prefix} when it lies in PREFIX.
function(_marovin_pc_path out path prefix)
  file(RELATIVE_PATH relative ${prefix} ${path})
  if(relative MATCHES "^\\.\\.(/|$)" OR IS_ABSOLUTE "${relative}")
    set(${out} ${path} PARENT_SCOPE)
  elseif(relative STREQUAL "")
    set(${out} "\${prefix}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${relative}" PARENT_SCOPE)
  endif()
endfunction()
