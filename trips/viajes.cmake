# The trips data module and the rules it runs.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ViajeMovimiento.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViajeTotales.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViajeComision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreciosLinea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModViajes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModViajesListas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModViajesCambios.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModViajesDatos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModViajesRecalculo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpcionesListaViajes.cpp)
list(APPEND FOLDER_DEPS ${CMAKE_DL_LIBS})
# Trip copies and the copy window's pick lists.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaViaje.cpp)
# Trip listings on the report engine.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViajesListados.cpp)
# Transport orders printed and e-mailed per carrier.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImpresionOrdenes.cpp ${CMAKE_CURRENT_LIST_DIR}/ImpresionValenciaport.cpp)
