servalo_add_gtest(maintenance_StoerPlanLogicTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/StoerPlanLogicTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_StoerPlanLogicTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
servalo_add_gtest(maintenance_StoerPlanWindowTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/StoerPlanWindowTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_StoerPlanWindowTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
servalo_add_gtest(maintenance_DemoFaultServiceTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DemoFaultServiceTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_compile_definitions(maintenance_DemoFaultServiceTest PRIVATE MKDATAROOT_PROGRAM="$<TARGET_FILE:mkdataroot>")
add_dependencies(maintenance_DemoFaultServiceTest mkdataroot)
