servalo_add_gtest(maintenance_DeviceDocumentsTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DeviceDocumentsTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_DeviceDocumentsTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
