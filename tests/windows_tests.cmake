# The test programs the Windows build runs: GUI-free units that need no POSIX helper, the
# batch program itself, and window tests that need no active window (Qt's offscreen platform
# on Windows never activates one).
# test_encoding and test_list_format are left out: they convert GB18030's four-byte
# sequences, for which wine has no code page 54936 (Windows itself has).
set(ZARKEL_WINDOWS_TESTS
  test_text
  test_byte_budget
  test_file_io_windows
  test_percent_encoding
  test_figure_origin
  test_run_plan
  test_hmac_sha256
  test_command_line
  test_tcp_query
  test_user_folders_windows
  test_converter_threads_windows
  test_child_process_windows
  test_skin_loader_windows
  test_system_keyring_windows
  test_program_path_windows
  test_socket_waker_windows
  test_setting_fields
  test_egress_list
  test_address_text
  test_run_pace
  test_alert_rules
  test_alert_evaluation
  test_alert_message
  test_page_charset
  test_page_text
  test_page_links
  test_engine_reply
  test_page_rank_reply
  test_site_address
  test_redis_address
  test_shared_answer
  test_memory_pace_book
  test_reach_backoff
  test_egress_pool
  test_batch_arguments
  test_failed_cells
  test_progress_report
  test_trend_axes
  test_trend_window
  test_result_view_model
  test_batch_run_windows
)
