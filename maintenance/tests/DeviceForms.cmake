# The device forms: the device-form module, the device-data window and the device list.
servalo_add_gtest(maintenance_DeviceFormsTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DMGeraetTest.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/tests/WFormGERTest.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/tests/GERFormTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_DeviceFormsTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
