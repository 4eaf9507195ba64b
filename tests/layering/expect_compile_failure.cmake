# Builds one layering probe (cmake -DBUILD_DIR=... -DTARGET=... -DHEADER=... -P this file) and
# passes only when it fails to compile on the header it includes.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET}: a game file including ${HEADER} compiled")
endif()
# The failure must be the probe's own compile, on the include (a header not found, or a name
# poisoned for game code in what it pulled in), not some other broken file.
if(NOT out MATCHES "FAILED: [^\n]*forbidden_include\\.cpp\\.o"
   OR NOT out MATCHES "(No such file or directory|file not found|poisoned)")
  message(FATAL_ERROR "${TARGET} failed, but not on ${HEADER}:\n${out}")
endif()
message(STATUS "${TARGET}: ${HEADER} is out of reach")
