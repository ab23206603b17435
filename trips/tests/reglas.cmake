# Trip rules over real databases: valuation, line and header rules, composition, distances.
velmora_test(trips_reglas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReglasViajeTest.cpp
  DEPS velmora_trips velmora_core_testing)
# Printout fields, container numbers, currency and date rules: plain values.
velmora_test(trips_reglas_valores_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReglasValoresTest.cpp
  DEPS velmora_trips)
# The tariff pickers and the port distance window.
velmora_test(trips_reglas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasReglasTest.cpp
  DEPS velmora_trips_ui velmora_core_testing Qt6::Test)
# Header rules on customer, contact, references and places; plates, list and printout columns,
# display texts.
velmora_test(trips_cabecera_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CabeceraViajeTest.cpp
  DEPS velmora_trips velmora_core_testing)
