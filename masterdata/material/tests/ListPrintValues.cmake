# The shipped article and customer list forms printed to the page store from their dialogs.
servalo_add_gtest(masterdata_ListPrintValuesTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListPrintValuesTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata servalo_printforms_defaults Qt6::Test TIMEOUT 120)
target_include_directories(masterdata_ListPrintValuesTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
