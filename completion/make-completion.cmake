# cmake -DNAMES=FILE -DTOOLS="NAME ..." -DTEMPLATE=FILE -DOUTPUT=FILE -P make-completion.cmake
#
# Fills the completion script's @MATERIAL_NAMES@ with the names in NAMES, six
# to a line, and its @TOOLS@ with the tools' names.
file(STRINGS ${NAMES} names)
set(MATERIAL_NAMES "")
set(line "")
set(on_line 0)
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  string(APPEND line " ${name}")
  math(EXPR on_line "${on_line} + 1")
  if(on_line EQUAL 6)
    string(APPEND MATERIAL_NAMES "\n   ${line}")
    set(line "")
    set(on_line 0)
  endif()
endforeach()
if(NOT line STREQUAL "")
  string(APPEND MATERIAL_NAMES "\n   ${line}")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
