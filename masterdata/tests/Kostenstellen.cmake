servalo_add_gtest(masterdata_KostenstellenTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/KostenstellenTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata)
