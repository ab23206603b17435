# Movement kinds and margins: plain values.
velmora_test(trips_valores_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ValoresTest.cpp
  DEPS velmora_trips)

# A commission plug-in for the tests (C ABI of ViajeComisionAbi.h).
add_library(trips_comision_prueba MODULE ${CMAKE_CURRENT_LIST_DIR}/ComisionPrueba.c)
target_include_directories(trips_comision_prueba PRIVATE ${CMAKE_SOURCE_DIR})
add_library(trips_comision_sin_funcion MODULE ${CMAKE_CURRENT_LIST_DIR}/ComisionSinFuncion.c)

# The trips data module over real databases.
velmora_test(trips_viajes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViajesTest.cpp
  DEPS velmora_trips velmora_core_testing)
add_dependencies(trips_viajes_tests trips_comision_prueba trips_comision_sin_funcion)
target_compile_definitions(trips_viajes_tests PRIVATE
  COMISION_PRUEBA="$<TARGET_FILE:trips_comision_prueba>"
  COMISION_SIN_FUNCION="$<TARGET_FILE:trips_comision_sin_funcion>")

# Carrier and driver changes, lookups, printing datasets and the batch recalculation.
velmora_test(trips_viajes_reglas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViajesCambiosTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ViajesDatosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViajesRecalculoTest.cpp
  DEPS velmora_trips velmora_core_testing)

# Trip copies over real databases.
velmora_test(trips_copia_viaje_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaViajeTest.cpp
  DEPS velmora_trips velmora_core_testing)

# Trip listings, transport orders and Valencia port documents over real databases: PDF read back, mail to a local SMTP
# server.
velmora_test(trips_listados_impresion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListadosViajesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImpresionOrdenesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImpresionValenciaportTest.cpp
    ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp ${CMAKE_SOURCE_DIR}/output/tests/MailTestServers.cpp
  DEPS velmora_trips velmora_trips_ui velmora_output velmora_core_testing)

# The copy options window and the listings window.
velmora_test(trips_copia_listados_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasCopiaListadosTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_trips_ui velmora_core_testing Qt6::Test)

# The trip list options in the user hive and the row colour order.
velmora_test(trips_opciones_lista_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OpcionesListaViajesTest.cpp
  DEPS velmora_trips)
