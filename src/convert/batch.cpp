#include "convert/batch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "base/error.h"
#include "base/files.h"
#include "base/resources.h"
#include "model/xml_check.h"
#include "pdf/font_lookup.h"
#include "pdf/pdf_document.h"

namespace fakturon {
namespace {

// The shared state of a batch: the prepared conversions waiting to be written, by input index.
class TBatch {
public:
  TBatch(const std::vector<std::string>& files, const TConvertOptions& options, int jobs,
         const std::atomic<bool>* cancel)
      : FFiles(files), FOptions(options), FCancel(cancel), FSlots(files.size()),
        // Rendered files wait in memory for the writer; a few per worker keep every thread busy
        // without holding a whole batch of PDFs.
        FWindow(static_cast<std::size_t>(jobs) + 1) {}

  void Work() {
    PrepareXmlParser();
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(FMutex);
        FReady.wait(lock,
                    [&] { return FStop || FNext >= FSlots.size() || FNext < FWritten + FWindow; });
        if (FStop || FNext >= FSlots.size() || Cancelled()) {
          FTaking = false;
          FReady.notify_all();
          return;
        }
        index = FNext++;
      }
      TPreparedConversion prepared = Prepare(index);
      {
        std::lock_guard lock(FMutex);
        FSlots[index] = std::move(prepared);
      }
      FReady.notify_all();
    }
  }

  // The prepared conversion of index when it is ready, without waiting.
  std::optional<TPreparedConversion> TryTake(std::size_t index) {
    std::unique_lock lock(FMutex);
    if (!FSlots[index].has_value())
      return std::nullopt;
    return TakeLocked(index);
  }

  // The prepared conversion of index, waiting for it; empty when it was never started.
  std::optional<TPreparedConversion> Take(std::size_t index) {
    std::unique_lock lock(FMutex);
    FReady.wait(lock, [&] { return FSlots[index].has_value() || (!FTaking && index >= FNext); });
    return TakeLocked(index);
  }

  void Stop() {
    std::lock_guard lock(FMutex);
    FStop = true;
    FReady.notify_all();
  }

  // Fewer workers than planned could be started: fewer rendered files wait for the writer.
  void SetWorkers(std::size_t workers) {
    std::lock_guard lock(FMutex);
    FWindow = workers + 1;
  }

private:
  // PrepareConversion reports every failure in its result; should anything escape it all the
  // same, the file fails with the message of a lack of memory, the one cause left, and the
  // worker goes on: no exception may leave a worker thread.
  TPreparedConversion Prepare(std::size_t index) noexcept {
    try {
      return PrepareConversion(FFiles[index], FOptions);
    } catch (...) {
      TPreparedConversion failed;
      try {
        failed.Result.Source = FFiles[index];
        failed.Result.Message = kOutOfMemoryMessage;
      } catch (...) {
      }
      return failed;
    }
  }

  std::optional<TPreparedConversion> TakeLocked(std::size_t index) {
    std::optional<TPreparedConversion> prepared = std::move(FSlots[index]);
    FSlots[index].reset();
    FWritten = index + 1;
    FReady.notify_all();
    return prepared;
  }

  bool Cancelled() const { return FCancel && FCancel->load(); }

  const std::vector<std::string>& FFiles;
  const TConvertOptions& FOptions;
  const std::atomic<bool>* FCancel;
  std::mutex FMutex;
  std::condition_variable FReady;
  std::vector<std::optional<TPreparedConversion>> FSlots;
  std::size_t FWindow;
  std::size_t FNext = 0;    // the next index a worker takes
  std::size_t FWritten = 0; // the indices below are written
  bool FTaking = true;      // some worker may still take an index
  bool FStop = false;
};

} // namespace

int BatchJobs(int jobs) {
  if (jobs > 0)
    return jobs;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

namespace {

// Sets up what the libraries of the conversion set up once per process on first use: the
// font configuration with the chosen face, the digest of the PDF file ID, the XML parser. Done
// on the calling thread before the workers start, while the most memory is free: fontconfig,
// libcrypto and libxml2 do not survive running out of memory in the middle of that. Best
// effort: a failure shows in the files.
void PrepareLibraries(const TConvertOptions& options) noexcept {
  PrepareXmlParser();
  try {
    const std::string face = options.FontName.empty() ? kDefaultFontName : options.FontName;
    FindInstalledFont(face, 400);
    FindInstalledFont(face, 700);
    TPdfDocument().SaveToBytes("");
  } catch (...) {
  }
}

// The address space one worker needs besides its stack: the documents, the rendered PDF and the
// fonts of a typical invoice, with room to spare.
constexpr std::size_t kWorkerBytes = std::size_t{64} << 20;

// How many of the wanted workers fit into the address space the process may still take: under
// a limit (ulimit -v) more workers than that only make every file fail for want of memory.
// Zero when not even one fits: the files are then converted on the calling thread.
std::size_t WorkersThatFit(std::size_t wanted) {
  const std::optional<std::size_t> left = AddressSpaceLeft();
  if (!left)
    return wanted;
  // The calling thread keeps room for one file of its own (writing and reporting).
  const std::size_t perWorker = kWorkerBytes + ThreadStackBytes();
  if (*left < kWorkerBytes + perWorker)
    return 0;
  return std::min(wanted, (*left - kWorkerBytes) / perWorker);
}

// One file after the other on the calling thread.
std::size_t ConvertSequentially(const std::vector<std::string>& files,
                                const TConvertOptions& options, const TBatchReport& report,
                                const std::atomic<bool>* cancel) {
  std::size_t done = 0;
  for (; done < files.size() && !(cancel && cancel->load()); ++done)
    report(done, ConvertFile(files[done], options));
  return done;
}

} // namespace

std::size_t ConvertBatch(const std::vector<std::string>& files, const TConvertOptions& options,
                         int jobs, const TBatchReport& report, const std::atomic<bool>* cancel) {
  // One file gains nothing from threads of the batch; its PDF writer may take the others -j
  // allows.
  if (files.size() <= 1) {
    const SpareThreadsScope spare(BatchJobs(jobs) - 1);
    return ConvertSequentially(files, options, report, cancel);
  }
  PrepareLibraries(options);
  const std::size_t wanted = WorkersThatFit(std::min<std::size_t>(BatchJobs(jobs), files.size()));
  if (wanted == 0)
    return ConvertSequentially(files, options, report, cancel);
  // What -j leaves beside the workers is spare for the PDF writers' second threads; set before
  // the workers start and put back after they are joined.
  const SpareThreadsScope spare(BatchJobs(jobs) - static_cast<int>(wanted));
  TBatch batch(files, options, static_cast<int>(wanted), cancel);
  std::vector<std::jthread> threads;
  // Stops and joins the workers however the loop below ends.
  struct TJoin {
    TBatch& Batch;
    std::vector<std::jthread>& Threads;
    ~TJoin() {
      Batch.Stop();
      Threads.clear();
    }
  } join{batch, threads};
  // As many workers as the system gives: when it has no memory or threads for more, the batch
  // runs with fewer, and without any it runs on this thread.
  try {
    threads.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i)
      threads.emplace_back([&batch] { batch.Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (threads.empty()) {
    batch.Stop();
    return ConvertSequentially(files, options, report, cancel);
  }
  const int workers = static_cast<int>(threads.size());
  batch.SetWorkers(threads.size());

  // The files are written in groups: the files that are ready (up to one per worker and one
  // more, so that reports and a cancel keep pace) are written, the output folder is synced
  // once for all of them, then they are reported. A report that throws ends the batch: the
  // files of its group are written already and are still reported, then the exception is passed
  // on.
  const std::size_t maxGroup = static_cast<std::size_t>(workers) + 1;
  std::size_t next = 0;
  std::vector<TConvertResult> group;
  group.reserve(maxGroup);
  while (next < files.size()) {
    std::optional<TPreparedConversion> prepared = batch.Take(next);
    if (!prepared)
      break; // cancelled before this file was started
    const std::size_t first = next;
    {
      DeferredFolderSync folderSync;
      do {
        group.push_back(FinishConversion(std::move(*prepared), options));
        ++next;
      } while (next < files.size() && group.size() < maxGroup && (prepared = batch.TryTake(next)));
    }
    std::exception_ptr failure;
    for (std::size_t i = 0; i < group.size(); ++i) {
      try {
        report(first + i, std::move(group[i]));
      } catch (...) {
        if (!failure)
          failure = std::current_exception();
      }
    }
    group.clear();
    if (failure)
      std::rethrow_exception(failure);
  }
  return next;
}

} // namespace fakturon
