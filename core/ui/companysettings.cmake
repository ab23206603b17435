# The company settings window and its table of fields.
list(APPEND CORE_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfiguracionEmpresa.cpp ${CMAKE_CURRENT_LIST_DIR}/EditoresEmpresa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorreoPrueba.cpp)
