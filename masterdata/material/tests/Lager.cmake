# Stock: the store-list module and booking with the moving average price.
servalo_add_gtest(masterdata_LagerTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LagerTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata TIMEOUT 120)
target_include_directories(masterdata_LagerTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
