# The fuzz entry points (fuzz_entries.h), compiled into the libFuzzer targets and
# into the corpus replay test of the normal suite.
set(ZV_FUZZ_ENTRIES_DIR ${CMAKE_SOURCE_DIR}/fuzz/entries)
set(ZV_FUZZ_LABEL_ENTRIES
  ${ZV_FUZZ_ENTRIES_DIR}/label_file_entry.cpp
  ${ZV_FUZZ_ENTRIES_DIR}/presentation_entry.cpp)
set(ZV_FUZZ_DIB_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/dib_entry.cpp)
set(ZV_FUZZ_SETTINGS_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/settings_text_entry.cpp)
set(ZV_FUZZ_CSV_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/csv_line_entry.cpp)
set(ZV_FUZZ_DELIMITED_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/delimited_text_entry.cpp)
set(ZV_FUZZ_BARCODE_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/barcode_record_entry.cpp)
set(ZV_FUZZ_PATCHER_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/patcher_data_entry.cpp)
set(ZV_FUZZ_MONITOR_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/status_monitor_entry.cpp)
set(ZV_FUZZ_PORTMON_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/portmon_entry.cpp)
