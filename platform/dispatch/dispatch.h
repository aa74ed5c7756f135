// The platform's parallel loop on a global queue: libdispatch's own on Apple systems, and
// elsewhere a stand-in, dispatch_apply over a global queue run by one small process-wide pool of
// persistent threads.
#pragma once

#ifdef __APPLE__
#include <dispatch/dispatch.h>
#else

#include <cstddef>
#include <functional>

struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;

enum : long { DISPATCH_QUEUE_PRIORITY_DEFAULT = 0 };

// The global queue; every priority is served by the same pool.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);

// Runs work(context, i) for every i in [0, iterations), concurrently, and returns when all have
// run. The calling thread takes part, so calls may nest and may come from several threads at
// once.
void dispatch_apply_f(size_t iterations, dispatch_queue_t queue, void* context,
                      void (*work)(void* context, size_t index));

// The same with a callable in place of the block the platform takes.
void dispatch_apply(size_t iterations, dispatch_queue_t queue,
                    const std::function<void(size_t)>& work);

#endif
