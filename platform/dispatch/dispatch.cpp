// One pool of persistent threads serves every dispatch_apply. Each call posts a job; workers
// and the caller claim indices from it under the pool lock until none is left, and the caller
// waits until every claimed index has finished before the job (on its stack) goes away.
#include "platform/dispatch/dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct dispatch_queue_s {
  int unused;
};

namespace {

struct Job {
  void* context;
  void (*work)(void*, size_t);
  size_t iterations;
  size_t next = 0;  // guarded by the pool lock
  size_t done = 0;  // guarded by done_lock
  std::mutex done_lock;
  std::condition_variable all_done;
};

class Pool {
 public:
  Pool() {
    unsigned n = std::max(2u, std::thread::hardware_concurrency()) - 1;
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { run_worker(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void apply(Job& job) {
    {
      std::lock_guard<std::mutex> g(lock_);
      jobs_.push_back(&job);
    }
    wake_.notify_all();
    size_t index;
    while (claim(job, index)) run_index(job, index);
    std::unique_lock<std::mutex> g(job.done_lock);
    job.all_done.wait(g, [&] { return job.done == job.iterations; });
  }

 private:
  // Takes the next index of the job, or removes an exhausted job from the queue.
  bool claim(Job& job, size_t& index) {
    std::lock_guard<std::mutex> g(lock_);
    if (job.next < job.iterations) {
      index = job.next++;
      return true;
    }
    retire(&job);
    return false;
  }

  void retire(Job* job) {
    auto it = std::find(jobs_.begin(), jobs_.end(), job);
    if (it != jobs_.end()) jobs_.erase(it);
  }

  static void run_index(Job& job, size_t index) {
    job.work(job.context, index);
    std::lock_guard<std::mutex> g(job.done_lock);
    if (++job.done == job.iterations) job.all_done.notify_all();
  }

  void run_worker() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      wake_.wait(g, [&] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job* job = jobs_.front();
      if (job->next >= job->iterations) {
        retire(job);
        continue;
      }
      size_t index = job->next++;
      g.unlock();
      run_index(*job, index);
      g.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job*> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

Pool& global_pool() {
  static Pool pool;
  return pool;
}

dispatch_queue_s global_queue{0};

}  // namespace

dispatch_queue_t dispatch_get_global_queue(long, unsigned long) { return &global_queue; }

void dispatch_apply_f(size_t iterations, dispatch_queue_t, void* context,
                      void (*work)(void*, size_t)) {
  if (iterations == 0) return;
  if (iterations == 1) {
    work(context, 0);
    return;
  }
  Job job;
  job.context = context;
  job.work = work;
  job.iterations = iterations;
  global_pool().apply(job);
}

void dispatch_apply(size_t iterations, dispatch_queue_t queue,
                    const std::function<void(size_t)>& work) {
  auto call = [](void* ctx, size_t i) { (*static_cast<const std::function<void(size_t)>*>(ctx))(i); };
  dispatch_apply_f(iterations, queue, const_cast<std::function<void(size_t)>*>(&work), call);
}
