# The material list output: the range choice and what it hands to the report-form finder.
servalo_add_gtest(masterdata_MATListSelTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MATListSelTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata TIMEOUT 120)
target_include_directories(masterdata_MATListSelTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
