list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasTarifas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasGruposKilometraje.cpp)
