# cmake -DBIN=DIR [-DSUFFIX=.exe] -DEXAMPLES=DIR -DDEMO=DIR -P demo.cmake
#
# Walks the README's typical road with the tools in BIN on a fresh copy of
# the examples in DEMO, printing each command and what the tool prints. The
# old copy goes first, so that every run starts from the bundled models and
# finds none of its earlier outputs in the way.
file(REMOVE_RECURSE ${DEMO})
file(COPY ${EXAMPLES}/ DESTINATION ${DEMO})

function(run tool)
  string(JOIN " " shown ${tool} ${ARGN})
  message("$ ${shown}")
  execute_process(COMMAND ${BIN}/${tool}${SUFFIX} ${ARGN}
    WORKING_DIRECTORY ${DEMO}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} exited with ${status}")
  endif()
endfunction()

message("In ${DEMO}:")
run(huecarry cube.wrl tessary-frame.wrl)
run(skinwrap -f Gold -c Chrome -v Ruby tessary-frame.color.wrl)
run(facetblend tessary-frame.color.texture.wrl)
run(meshport -o tessary-frame.wrl)
run(apexgauge tessary-frame.wrl.off 0 1 2)
