# The company parameters window, its printer rows and the per-form printer settings.
servalo_add_gtest(masterdata_FirmTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GetFormularPrinterTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FirmWindowTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata servalo_os_testing Qt6::Test TIMEOUT 120)
target_include_directories(masterdata_FirmTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
