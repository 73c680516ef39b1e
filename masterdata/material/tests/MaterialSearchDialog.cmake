# "Material suchen": panel and VAT lines of the highlighted article, amounts whole when small.
servalo_add_gtest(masterdata_MaterialSearchDialogTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MaterialSearchDialogTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata Qt6::Test TIMEOUT 120)
target_include_directories(masterdata_MaterialSearchDialogTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
