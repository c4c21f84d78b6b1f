// flackershow-record's run: the program over the headless host, writing the
// pictures, the GIF, the trace and the title page the options ask for.
#pragma once

#include <cstdio>

#include "tools/record_options.h"

namespace flackershow {

// Exit statuses of a recording.
enum RecordStatus : int {
  record_ok = 0,
  record_run_error = 1,
  record_usage_error = 2,
  record_no_key = 3,
  record_output_failed = 4,
};

// Runs the recording; messages go to `errors`. Returns the exit status.
int record(const RecordOptions& options, std::FILE* errors);

}  // namespace flackershow
