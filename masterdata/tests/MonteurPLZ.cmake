servalo_add_gtest(masterdata_MonteurPLZTest
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MonteurPLZTest.cpp
                          ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
                  LIBS servalo_masterdata)
