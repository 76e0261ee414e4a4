# The fuzz entry points (fuzz_entries.h), compiled into the libFuzzer targets and
# into the corpus replay test of the normal suite.
set(ZV_FUZZ_ENTRIES_DIR ${CMAKE_SOURCE_DIR}/fuzz/entries)
set(ZV_FUZZ_LABEL_ENTRIES
  ${ZV_FUZZ_ENTRIES_DIR}/label_file_entry.cpp
  ${ZV_FUZZ_ENTRIES_DIR}/native_payload_entry.cpp
  ${ZV_FUZZ_ENTRIES_DIR}/presentation_entry.cpp)
set(ZV_FUZZ_DIB_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/dib_entry.cpp)
set(ZV_FUZZ_SETTINGS_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/settings_text_entry.cpp)
set(ZV_FUZZ_CSV_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/csv_line_entry.cpp)
set(ZV_FUZZ_DELIMITED_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/delimited_text_entry.cpp)
set(ZV_FUZZ_BARCODE_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/barcode_record_entry.cpp)
set(ZV_FUZZ_PATCHER_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/patcher_data_entry.cpp)
set(ZV_FUZZ_MONITOR_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/status_monitor_entry.cpp)
set(ZV_FUZZ_PORTMON_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/portmon_entry.cpp)
set(ZV_FUZZ_TEXT_STRING_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/text_string_entry.cpp)
set(ZV_FUZZ_TEXT_OBJECT_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/text_object_entry.cpp)
set(ZV_FUZZ_NATIVE_TEXT_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/native_text_entry.cpp)
set(ZV_FUZZ_MERGE_PAYLOAD_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/merge_payload_entry.cpp)
set(ZV_FUZZ_CUPS_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/cups_answer_entry.cpp)
set(ZV_FUZZ_COMPOUND_FILE_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/compound_file_entry.cpp)
set(ZV_FUZZ_IMAGE_RECORD_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/image_record_entry.cpp)
set(ZV_FUZZ_PACKED_PICTURE_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/packed_picture_entry.cpp)
set(ZV_FUZZ_METAFILE_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/metafile_entry.cpp)
set(ZV_FUZZ_COMPRESSED_FORM_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/compressed_form_entry.cpp)
set(ZV_FUZZ_MDB_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/mdb_entry.cpp)
set(ZV_FUZZ_PROPERTY_SET_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/property_set_entry.cpp)
set(ZV_FUZZ_DEVMODE_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/devmode_entry.cpp)
set(ZV_FUZZ_LEGACY_TEXT_ENTRIES ${ZV_FUZZ_ENTRIES_DIR}/legacy_text_entry.cpp)
