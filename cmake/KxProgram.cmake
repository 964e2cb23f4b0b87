# kx_add_program(NAME source...): a CGI program linked with the runtime. The
# binary is NAME.exe in <build>/cgi-bin, the name the web server serves.
set(KX_CGI_DIR ${CMAKE_BINARY_DIR}/cgi-bin)
file(MAKE_DIRECTORY ${KX_CGI_DIR})
function(kx_add_program name)
  add_executable(${name} ${ARGN})
  if(TARGET KX_Global)
    target_link_libraries(${name} PRIVATE KX_Global)
  else()
    target_link_libraries(${name} PRIVATE GlobalLib)
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.exe SUFFIX ""
                        RUNTIME_OUTPUT_DIRECTORY ${KX_CGI_DIR})
  set_property(GLOBAL APPEND PROPERTY KX_PROGRAMS ${name})
endfunction()
