# Compiles one source that includes a header of every folder a layer may not use, with
# the layer's own include path, and checks that each of those includes is refused by name.
# A layer that sees more of src/ than its row in the layer table fails here, although
# its own build would still pass.
#   cmake -DLAYER=<folder> -DCOMPILER=<c++> -DINCLUDES=<dirs> -DHEADERS=<headers>
#         -DSOURCE=<file> -P this
set(text "")
foreach(header ${HEADERS})
  string(APPEND text "#include \"${header}\"\n")
endforeach()
file(WRITE ${SOURCE} "${text}")

list(TRANSFORM INCLUDES PREPEND -I)
execute_process(COMMAND ${COMPILER} -fsyntax-only ${INCLUDES} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
foreach(header ${HEADERS})
  string(FIND "${output}" "may not include ${header}:" at)
  if(at EQUAL -1)
    message(SEND_ERROR "src/${LAYER} can include ${header}: something puts more of src/ on "
      "its include path than the layer table gives it")
  endif()
endforeach()
if(result EQUAL 0)
  message(SEND_ERROR "src/${LAYER} compiled includes that the layer table refuses it")
endif()
