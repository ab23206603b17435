velmora_test(servicehost_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigServicioTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistroServicioTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PlanificadorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConexionEmpresaTest.cpp
  DEPS velmora_servicehost)
