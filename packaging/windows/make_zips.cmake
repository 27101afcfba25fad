# cmake -DBUILD_DIR=... -DOUT_DIR=... -DNAME=reel-1.0-win64 -P make_zips.cmake
# Installs the build's components into a stage, a folder NAME for each ZIP, and
# packs OUT_DIR/NAME.zip (the SDK: the program, the engine, the headers and
# libraries, the licences) and OUT_DIR/NAME-debug.zip (the debug files).
cmake_minimum_required(VERSION 3.20)
set(stage ${OUT_DIR}/zip-stage)
file(REMOVE_RECURSE ${stage})
foreach(zip_and_components IN ITEMS "${NAME};runtime;development;program" "${NAME}-debug;debug")
  list(POP_FRONT zip_and_components zip)
  foreach(component IN LISTS zip_and_components)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage}/${zip}/${NAME} --component ${component}
                    OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot install the component ${component} of ${BUILD_DIR}")
    endif()
  endforeach()
  file(REMOVE ${OUT_DIR}/${zip}.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT_DIR}/${zip}.zip --format=zip ${NAME}
                  WORKING_DIRECTORY ${stage}/${zip} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot pack ${OUT_DIR}/${zip}.zip")
  endif()
  message(STATUS "${OUT_DIR}/${zip}.zip")
endforeach()
file(REMOVE_RECURSE ${stage})
