#include "cli/check_command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "check/check.h"
#include "check/report.h"
#include "convert/batch.h"
#include "convert/source_input.h"
#include "hybrid/hybrid_pdf.h"

namespace fakturon {
namespace {

// The outcome for one file: its report, or why it could not be read.
struct Checked {
  std::optional<check::Report> Report;
  std::string Unreadable;
  std::string Embedded; // for a hybrid PDF: the name its invoice XML is embedded under
};

// A file, or standard input for "-"; of a hybrid PDF its embedded invoice XML.
Checked CheckOneFile(const std::string& path) {
  Checked c;
  try {
    const bool stdinInput = path == "-";
    if (!stdinInput && !FileExists(path))
      throw Error(SpecialFileExists(path) ? "Keine reguläre Datei." : "Datei nicht gefunden.");
    Bytes bytes = stdinInput ? ReadInputBytes() : ReadFileBytes(path);
    if (IsPdfData(bytes)) {
      TSourceXml source = SourceXmlFromBytes(std::move(bytes));
      c.Embedded = std::move(source.EmbeddedName);
      bytes = std::move(source.Xml);
    }
    c.Report = check::CheckInvoiceXml(std::as_bytes(std::span(bytes.data(), bytes.size())));
  } catch (const std::bad_alloc&) {
    c.Unreadable = "Nicht genügend Arbeitsspeicher.";
  } catch (const std::exception& e) {
    c.Unreadable = e.what();
  }
  return c;
}

// Checks the files on worker threads and hands the outcomes to report on the calling thread,
// in input order, each as soon as it and all before it are done.
template <typename Report>
void CheckInOrder(const std::vector<std::string>& files, int jobs, const Report& report) {
  const std::size_t workers = std::min<std::size_t>(BatchJobs(jobs), files.size());
  if (workers <= 1) {
    for (std::size_t i = 0; i < files.size(); ++i)
      report(i, CheckOneFile(files[i]));
    return;
  }
  std::vector<std::optional<Checked>> slots(files.size());
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> stop = false;
  std::vector<std::jthread> threads;
  // Stops and joins the workers however the loop below ends.
  struct Join {
    std::atomic<bool>& Stop;
    std::vector<std::jthread>& Threads;
    ~Join() {
      Stop = true;
      Threads.clear();
    }
  } join{stop, threads};
  for (std::size_t t = 0; t < workers; ++t)
    threads.emplace_back([&] {
      for (std::size_t i; !stop && (i = next++) < files.size();) {
        Checked c = CheckOneFile(files[i]);
        std::lock_guard lock(mutex);
        slots[i] = std::move(c);
        done.notify_all();
      }
    });
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return slots[i].has_value(); });
    Checked c = std::move(*slots[i]);
    slots[i].reset();
    lock.unlock();
    report(i, c);
  }
}

} // namespace

int RunCheckCommand(const std::vector<std::string>& files, const std::vector<std::string>& shown,
                    bool json, int jobs, std::ostream& out, std::ostream& err) {
  int accepted = 0, rejected = 0, incomplete = 0, unreadable = 0;
  CheckInOrder(files, jobs, [&](std::size_t i, const Checked& c) {
    const std::string& name = shown[i];
    if (!c.Report) {
      ++unreadable;
      err << "FEHLER " << name << ": " << c.Unreadable << "\n" << std::flush;
      if (json)
        out << check::UnreadableJson(name, c.Unreadable) << "\n" << std::flush;
      return;
    }
    switch (check::VerdictOf(*c.Report)) {
    case check::Verdict::Accept:
      ++accepted;
      break;
    case check::Verdict::Reject:
      ++rejected;
      break;
    case check::Verdict::Incomplete:
      ++incomplete;
      break;
    }
    if (json)
      out << check::ReportJson(*c.Report, name, c.Embedded) << "\n";
    else if (c.Embedded.empty())
      out << check::ReportText(*c.Report, name);
    else
      out << check::ReportText(*c.Report, fmt::format("{} (eingebettet: {})", name, c.Embedded));
    out << std::flush;
  });
  if (files.size() > 1) {
    err << fmt::format("{} geprüft: {} annehmen, {} zurückweisen", files.size(), accepted,
                       rejected);
    if (incomplete > 0)
      err << ", " << incomplete << " unvollständig";
    if (unreadable > 0)
      err << ", " << unreadable << " nicht lesbar";
    err << "\n" << std::flush;
  }
  if (unreadable > 0 || incomplete > 0)
    return 2;
  return rejected > 0 ? 3 : 0;
}

} // namespace fakturon
