servalo_add_gtest(maintenance_PlanCaptureTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/PlanCaptureTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_PlanCaptureTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
