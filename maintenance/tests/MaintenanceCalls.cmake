servalo_add_gtest(maintenance_MaintenanceCallsTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MaintenanceCallsTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_MaintenanceCallsTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
