servalo_add_gtest(masterdata_KostenstellenTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/KostenstellenTest.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MasterToolsTestMain.cpp
                  LIBS servalo_masterdata)
