# Portic messages: utilities, message classes, the XML binding layer and the
# transport-instruction bindings generated from bindings/IFTMIN.tree.
find_package(pugixml REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELMORA_BINDING_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/bindings/generate_binding.py CACHE INTERNAL "")
set(VELMORA_BINDING_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(VELMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated CACHE INTERNAL "")

# velmora_xml_binding(<sources var> <tree> <variant> <module> <folder> [extra tree files])
# Generates <folder>/<module>.h and .cpp under the generated include root.
function(velmora_xml_binding out tree variant module folder)
  set(dir ${VELMORA_GENERATED_DIR}/${folder})
  set(h ${dir}/${module}.h)
  set(c ${dir}/${module}.cpp)
  add_custom_command(OUTPUT ${h} ${c}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VELMORA_BINDING_PYTHON} ${VELMORA_BINDING_GENERATOR} ${tree} ${variant} ${h} ${c} ${folder}/${module}.h
    DEPENDS ${tree} ${ARGN} ${VELMORA_BINDING_GENERATOR}
    COMMENT "Generating XML binding ${module}"
    VERBATIM)
  set_source_files_properties(${h} ${c} PROPERTIES GENERATED TRUE SKIP_AUTOMOC TRUE SKIP_AUTOUIC TRUE)
  set(${out} ${${out}} ${h} ${c} PARENT_SCOPE)
endfunction()

if(NOT TARGET velmora_generated_bindings)
  add_library(velmora_generated_bindings INTERFACE)
  target_include_directories(velmora_generated_bindings INTERFACE ${VELMORA_GENERATED_DIR})
endif()

set(portic_bindings)
foreach(pair IFTMINT03:IFTMINT0325 IFTMINE03:IFTMINE03 IFTMIN2I05:IFTMIN2I05)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 variant)
  list(GET pair 1 module)
  velmora_xml_binding(portic_bindings ${CMAKE_CURRENT_LIST_DIR}/bindings/IFTMIN.tree ${variant} ${module} portmessages)
endforeach()

list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/xmlbind/Document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmlbind/Node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmlbind/NodeList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PorticUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PorticMensaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PorticACK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PorticITD.cpp
  ${portic_bindings})
list(APPEND FOLDER_DEPS pugixml velmora_generated_bindings)
