// flackershow-record's run: the program over the headless host, with every
// frame handed to the outputs the options ask for.
#pragma once

#include <cstdio>
#include <string_view>

#include "recorder/record_options.h"

namespace flackershow {

// Exit statuses of a recording.
enum RecordStatus : int {
  record_ok = 0,
  record_run_error = 1,
  record_usage_error = 2,
  record_no_key = 3,
  record_output_failed = 4,
  record_frames_missed = 5,  // Esc ended the run before a frame of --frames
  record_signalled = 128,    // + the signal's number
};

// Runs the recording; messages go to `errors`. Returns the exit status. Out
// of memory (std::bad_alloc), the outputs are abandoned, the one line below
// is written and the status is record_output_failed.
int record(const RecordOptions& options, std::FILE* errors);
inline constexpr const char* out_of_memory_line =
    "flackershow-record: out of memory; unfinished outputs removed\n";

// One line "flackershow-record: MESSAGE", control characters shown escaped.
void report(std::FILE* errors, std::string_view message);
// The same, with a pointer to --help below it.
void report_usage(std::FILE* errors, std::string_view message);

}  // namespace flackershow
