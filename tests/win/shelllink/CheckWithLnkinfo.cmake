# Writes a shortcut through TShellLink under Wine, then reads it with lnkinfo, a reader that shares
# no code with Windows. Arguments: WRITER (the program), EMULATOR, LNKINFO, DIR (posix) and
# WIN_DIR (the same folder as Wine sees it).
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND ${EMULATOR} "${WRITER}" "${WIN_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err INPUT_FILE /dev/null)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "WriteSample failed (${status}): ${out}${err}")
endif()
if(NOT EXISTS "${DIR}/Fenwisp.lnk")
  message(FATAL_ERROR "no shortcut was written: ${out}${err}")
endif()
execute_process(COMMAND ${LNKINFO} "${DIR}/Fenwisp.lnk" RESULT_VARIABLE status OUTPUT_VARIABLE info ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lnkinfo could not read the shortcut (${status}): ${err}")
endif()
# Each expected line is looked up as it stands (the field name, a colon, the value).
set(failures "")
function(expect what field value)
  if(NOT info MATCHES "\n\t${field}[\t ]*: ([^\n]*)\n")
    set(failures "${failures}\n  ${what}: no \"${field}\" line" PARENT_SCOPE)
  elseif(NOT CMAKE_MATCH_1 STREQUAL value)
    set(failures "${failures}\n  ${what}: \"${CMAKE_MATCH_1}\", expected \"${value}\"" PARENT_SCOPE)
  endif()
endfunction()
expect("target" "Local path" "${WIN_DIR}\\Target Folder\\Fenwisp.exe")
expect("description" "Description" "Uninstall Tarnwick Fenwisp 2000 Pro")
expect("arguments" "Command line arguments" "/about \"two words\"")
expect("working folder, with its trailing backslash" "Working directory" "${WIN_DIR}\\Target Folder\\")
expect("icon location" "Icon location" "${WIN_DIR}\\Target Folder\\Fenwisp.exe")
expect("icon index" "Icon index" "2")
# This lnkinfo reports 0 for the show command and the hot key whatever the file holds; the unit
# tests read those two header fields from the file's bytes instead.
if(failures)
  message(FATAL_ERROR "lnkinfo disagrees with what was written:${failures}\n\n${info}")
endif()
