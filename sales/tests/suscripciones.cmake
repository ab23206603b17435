# Subscriptions over real databases: renewal dates, concept tags, renewal into invoices (one
# transaction with the new dates), renewing together and the management list.
velmora_test(sales_suscripciones_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SuscripcionesTest.cpp
  DEPS velmora_sales velmora_core_testing)

# The service, subscription and renewal management windows on the offscreen platform; the
# picture of the management window needs the demo company's generator.
velmora_test(sales_suscripciones_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SuscripcionesVentanasTest.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)

# Subscriptions and services shown read only, and the search buttons of their lookups.
velmora_test(sales_suscripciones_consulta_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SuscripcionesConsultaTest.cpp
  DEPS velmora_sales_ui velmora_core_testing Qt6::Test)
