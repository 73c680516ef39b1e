servalo_add_gtest(maintenance_WartPlanLogicTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/WartPlanLogicTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_WartPlanLogicTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
