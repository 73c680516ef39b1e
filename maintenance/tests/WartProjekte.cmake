servalo_add_gtest(maintenance_WartProjekteLogicTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/WartProjekteLogicTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_WartProjekteLogicTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
servalo_add_gtest(maintenance_WartProjekteWindowTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/WartProjekteWindowTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_WartProjekteWindowTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
