// report_on_each_table (check_program.hpp): the tables one after another,
// or side by side on the machine's cores, each table's report made whole in
// memory by a small pool of threads and handed to the run's report in the
// order of the tables as soon as those before it are out. No more than
// eight tables a thread are ahead of the report at any time, so that a run
// over ten thousand tables holds the reports of some hundred at most.
#include "programs/check/check_program.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hextab::check_program {
namespace {

// Tables a thread may be ahead of the report.
constexpr std::size_t ahead_per_thread = 8;

// One table's report while it is made and until it is out.
struct TableRun {
  std::unique_ptr<ReportWriter> writer;
  std::unique_ptr<ReportStream> lines;  // held for the run's report
  int status = status_clean;
  std::exception_ptr thrown;
  std::atomic<bool> done{false};  // the rest is the report's once this is set
};

constexpr std::size_t none = static_cast<std::size_t>(-1);

// `one_table` for each table of `options` on `threads` threads. A table is
// taken, and said to be done, without a lock; the lock is for waiting only:
// the report for a table not done, a thread for the report to catch up.
class Pool {
 public:
  Pool(ReportStream& out, const Options& options, TableMode one_table, std::size_t threads)
      : out_(out),
        options_(options),
        one_table_(one_table),
        runs_(options.tables.size()),
        ahead_(threads * ahead_per_thread),
        batch_(threads) {
    // The options of every table but its name and its own choices, copied
    // once: not the list of ten thousand names for each.
    shared_ = without_tables(options);
    for (std::size_t at = 0; at < threads; ++at) threads_.emplace_back([this] { work(); });
  }

  ~Pool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  int report() {
    int status = status_clean;
    for (std::size_t at = 0; at < runs_.size(); ++at) {
      TableRun& run = runs_[at];
      if (!run.done) wait_for(at);
      table_in_hand = &options_.tables[at];
      if (run.thrown) std::rethrow_exception(run.thrown);
      options_.style.writer->take_table(out_, *run.writer, *run.lines);
      // Where one table's report ends: the total counts it.
      count_table(out_, run.status == status_trouble);
      status = std::max(status, run.status);
      run.lines.reset();
      run.writer.reset();
      reported_ = at + 1;
      // The threads that wait for room are woken a batch of tables at a
      // time, as the report is.
      if ((at + 1) % batch_ == 0 && blocked_ > 0) {
        // Taken and let go, so that no thread is between its look at
        // reported_ and its wait.
        { const std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
      }
    }
    return status;
  }

 private:
  // Until the table `at` is done. Woken for a batch of tables, not for
  // each: a thread's wake takes longer than the check of a small table,
  // and the tables end nearly in order.
  void wait_for(std::size_t at) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!runs_[at].done) {
      std::size_t awaited = std::min(at + batch_, runs_.size()) - 1;
      if (runs_[awaited].done) awaited = at;
      awaited_ = awaited;
      done_.wait(lock, [&] { return runs_[awaited].done.load(); });
    }
    awaited_ = none;
  }

  void work() {
    for (;;) {
      if (stopping_) return;
      const std::size_t at = next_++;
      if (at >= runs_.size()) return;
      if (at >= reported_ + ahead_) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++blocked_;
        wake_.wait(lock, [&] { return stopping_ || at < reported_ + ahead_; });
        --blocked_;
        if (stopping_) return;
      }
      TableRun& run = runs_[at];
      try {
        check(run, at);
      } catch (...) {
        run.thrown = std::current_exception();
      }
      complaints_held = nullptr;
      run.done = true;
      if (awaited_ == at) {
        // As above: the report is in its wait, or sees the table done.
        { const std::lock_guard<std::mutex> lock(mutex_); }
        done_.notify_one();
      }
    }
  }

  void check(TableRun& run, std::size_t at) {
    run.writer = options_.style.writer->writer_for_table();
    run.lines = std::make_unique<ReportStream>(out_);
    Options table_options = shared_;
    take_choices_of_table(table_options, at);
    table_options.style.writer = run.writer.get();
    complaints_held = run.lines.get();
    run.status = one_table_(*run.lines, options_.tables[at], table_options);
  }

  ReportStream& out_;
  const Options& options_;
  Options shared_;
  TableMode one_table_;
  std::vector<TableRun> runs_;
  std::size_t ahead_;
  std::size_t batch_;  // the tables the report waits for at once
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;            // for the threads: a table may be begun
  std::condition_variable done_;            // for the report: a table is done
  std::atomic<std::size_t> next_{0};        // the next table to begin
  std::atomic<std::size_t> reported_{0};    // the tables out
  std::atomic<std::size_t> blocked_{0};     // threads waiting for the report to catch up
  std::atomic<std::size_t> awaited_{none};  // the table the report waits for, if it waits
  std::atomic<bool> stopping_{false};       // set under mutex_
};

// The threads for `tables` tables: 1 when the machine has one core or
// there is one table.
std::size_t threads_for(std::size_t tables) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(cores, tables);
}

}  // namespace

int report_on_each_table(const Options& options, TableMode one_table, bool side_by_side) {
  ReportStream out(stdout);
  out.totals().fixing = options.fix;
  int status = status_clean;
  const std::size_t threads = side_by_side ? threads_for(options.tables.size()) : 1;
  if (threads > 1) {
    // Each table with a writer of its own and its lines held, those it
    // says on standard error too, until they go to `out` in order; what a
    // table's thread throws is thrown here, when its report is next.
    Pool pool(out, options, one_table, threads);
    status = pool.report();
  } else {
    const Options shared = options.per_table ? without_tables(options) : Options();
    for (std::size_t at = 0; at < options.tables.size(); ++at) {
      const std::string& table = options.tables[at];
      table_in_hand = &table;
      Options room;
      const int table_status =
          one_table(out, table, options_of_table(options.per_table ? shared : options, at, room));
      // Where one table's report ends: the total counts it.
      count_table(out, table_status == status_trouble);
      if (table_status > status) status = table_status;
    }
  }
  finish_report(out, options);
  if (const int error = out.close()) return report_not_written(error);
  return status;
}

}  // namespace hextab::check_program
