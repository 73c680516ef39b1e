# The bill of materials of a service: reading, writing, filling rows, roll-up and row operations.
servalo_add_gtest(masterdata_ZRLMA_RWKTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZRLMA_RWKTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata TIMEOUT 300)
target_include_directories(masterdata_ZRLMA_RWKTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
