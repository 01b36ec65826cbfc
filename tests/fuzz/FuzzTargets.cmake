# The fuzz targets, for the two builds that make them: the clang build of this folder with
# libFuzzer (run-fuzz.sh), and the project's own sanitizer build with the blind mutation driver
# (the test command's short run). The library, the product and <link> (the libFuzzer option or
# the driver's object library) come from the including build.
include_guard(GLOBAL)
set(ZEL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# Each target runs the library's process start-up itself, from LLVMFuzzerInitialize.
function(zel_add_fuzz_target name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE zel ${ARGN})
endfunction()

# zel_add_fuzz_targets(<link>...)
function(zel_add_fuzz_targets)
  # The zlib and Quelz blocks, the string and raw block readers and the Quelz codec.
  zel_add_fuzz_target(fuzz_stream_blocks ${ZEL_FUZZ_DIR}/FuzzStreamBlocks.cpp ${ARGN})
  # Parameter records: data item tables, value and change records, parameter info.
  zel_add_fuzz_target(fuzz_param_records ${ZEL_FUZZ_DIR}/FuzzParamRecords.cpp ${ARGN})
  target_sources(fuzz_param_records PRIVATE ${ZEL_FUZZ_DIR}/../support/Conversions.cpp)
  target_include_directories(fuzz_param_records PRIVATE ${ZEL_FUZZ_DIR}/..)
  # Presets and banks, bare and inside the compressed blocks of their files.
  zel_add_fuzz_target(fuzz_presets ${ZEL_FUZZ_DIR}/FuzzPresets.cpp ${ARGN})

  # Through the plug-in instance: the host state it restores, and the settings files it reads.
  add_library(zelfuzzproduct STATIC ${ZEL_FUZZ_DIR}/FuzzProduct.cpp)
  target_link_libraries(zelfuzzproduct PUBLIC zelproduct)
  zel_add_fuzz_target(fuzz_host_state ${ZEL_FUZZ_DIR}/FuzzHostState.cpp zelfuzzproduct ${ARGN})
  zel_add_fuzz_target(fuzz_settings_files ${ZEL_FUZZ_DIR}/FuzzSettingsFiles.cpp zelfuzzproduct ${ARGN})
endfunction()
