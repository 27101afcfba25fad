# reel_entry_point_names(<variable>): the names of the engine's entry points, in the
# order reel.h declares them. They are read from reel.h as the compiler sees it
# (preprocessed, comments gone, every list of entry points expanded), so whatever
# the header declares is what the library exports: the symbol version script and
# the Debian symbols file on POSIX, the .def file on Windows. A change to either
# header configures again.
function(reel_entry_point_names result)
  set(include_dir ${PROJECT_SOURCE_DIR}/engine/include)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${include_dir}/reel.h ${include_dir}/reel_api.h)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -E -P -x c -DREEL_BUILDING_ENGINE -I${include_dir} ${include_dir}/reel.h
                  OUTPUT_VARIABLE declarations ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot preprocess reel.h with ${CMAKE_C_COMPILER}:\n${errors}")
  endif()
  string(REGEX MATCHALL "libreel_[A-Za-z0-9_]+[ \t\r\n]*\\(" calls "${declarations}")
  set(names "")
  foreach(call IN LISTS calls)
    string(REGEX MATCH "libreel_[A-Za-z0-9_]+" name "${call}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  if(NOT names)
    message(FATAL_ERROR "reel.h declares no libreel_ entry point")
  endif()
  set(${result} ${names} PARENT_SCOPE)
endfunction()
