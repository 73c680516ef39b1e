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
servalo_add_gtest(maintenance_ProjectTextsTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ProjectTextsTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_ProjectTextsTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests ${PROJECT_SOURCE_DIR}/core/tests)
servalo_add_gtest(maintenance_AddressSyncTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/AddressSyncTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance)
target_include_directories(maintenance_AddressSyncTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests ${PROJECT_SOURCE_DIR}/core/tests)
servalo_add_gtest(maintenance_WartProjekteCustomersTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/WartProjekteCustomersTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_maintenance Qt6::Test)
target_include_directories(maintenance_WartProjekteCustomersTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests ${PROJECT_SOURCE_DIR}/core/tests)
