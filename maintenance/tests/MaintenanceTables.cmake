servalo_add_gtest(maintenance_MaintenanceTablesTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MaintenanceTablesTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_MaintenanceTablesTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
