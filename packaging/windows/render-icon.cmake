# Renders the icon's SVG to one PNG per size (SIZES) in OUT, with RSVG (rsvg-convert).
foreach(size IN LISTS SIZES)
  execute_process(COMMAND ${RSVG} -w ${size} -h ${size} -o ${OUT}/${size}.png ${SVG} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "rsvg-convert could not render ${SVG} at ${size} px")
  endif()
endforeach()
