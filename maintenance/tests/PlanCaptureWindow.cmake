servalo_add_gtest(maintenance_PlanCaptureWindowTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/PlanCaptureWindowTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test TIMEOUT 300)
target_include_directories(maintenance_PlanCaptureWindowTest PRIVATE ${PROJECT_SOURCE_DIR}/document/editor/tests)
target_compile_definitions(maintenance_PlanCaptureWindowTest PRIVATE MKDATAROOT_PROGRAM="$<TARGET_FILE:mkdataroot>")
add_dependencies(maintenance_PlanCaptureWindowTest mkdataroot)
