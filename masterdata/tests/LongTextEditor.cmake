# The long-text editor in the material and services windows as a user edits a text.
servalo_add_gtest(masterdata_LongTextEditorTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LongTextEditorTest.cpp ${PROJECT_SOURCE_DIR}/core/tests/CoreTestMain.cpp
  LIBS servalo_masterdata Qt6::Test TIMEOUT 120)
