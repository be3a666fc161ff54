#pragma once
// Converting many files at once: the sources are read and rendered on worker threads while the
// calling thread writes the finished files one after the other, in input order.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/converter.h"

namespace fakturon {

// Called on the calling thread for each file, in input order, once its PDF is durably in place
// (or its failure is known). An exception thrown by it ends the batch: no further file is
// written, the files already written are still reported (the report is called for them even
// after it threw), then the first exception is passed on.
using TBatchReport = std::function<void(std::size_t index, TConvertResult&& result)>;

// The number of worker threads for jobs: jobs itself when positive, else the number of cores.
int BatchJobs(int jobs);

// Converts files with BatchJobs(jobs) worker threads, or as many as the system can start (none:
// on the calling thread). A lack of memory or threads fails the file concerned with a German
// message; no exception leaves a worker. The results, the file names and their
// numbers (" (2)", ...) are exactly those of ConvertFile called for one file after the other.
// When cancel becomes true no further file is started; the files already started are written
// and reported. Returns the number of files reported.
std::size_t ConvertBatch(const std::vector<std::string>& files, const TConvertOptions& options,
                         int jobs, const TBatchReport& report,
                         const std::atomic<bool>* cancel = nullptr);

} // namespace fakturon
