servalo_add_gtest(masterdata_KostenstellenTest
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KostenstellenTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata)
target_include_directories(masterdata_KostenstellenTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
