# The material window, its long texts and prices, and the material files' layouts.
servalo_add_gtest(masterdata_MaterialTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MaterialTablesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LongTextStoreTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MaterialPricesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MaterialWindowTest.cpp
          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata TIMEOUT 300)
target_include_directories(masterdata_MaterialTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
