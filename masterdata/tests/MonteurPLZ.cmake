servalo_add_gtest(masterdata_MonteurPLZTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MonteurPLZTest.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MasterToolsTestMain.cpp
                  LIBS servalo_masterdata)
