# Money, formatting, check digits, amounts in words and the tax-bracket accumulator.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesRedondeo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesFormato.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesSQL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesTextos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesImporteImpuestos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesImporteImpuestosTotales.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesDigitosControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilidadesImporteEnLetras.cpp)
