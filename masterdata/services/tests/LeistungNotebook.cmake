# The services window, its bill-of-materials grid and the profit/risk form.
servalo_add_gtest(masterdata_LeistungNotebookTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LeistungNotebookTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata Qt6::Test TIMEOUT 300)
target_include_directories(masterdata_LeistungNotebookTest PRIVATE ${PROJECT_SOURCE_DIR}/masterdata/tests)
