/*
 * Drives a focus stacker over a job's fields on the calling thread and hands out the growing
 * composite. Each pass merges one field, swaps the new composite in under resultLock and then
 * reports; a reader copies it out under the same lock.
 */
#include "image/compose/multi_focus.h"

#include <cstring>

#include "image/compose/focus_stacker.h"

namespace kp {

namespace {

void Run(MultiFocusJob& job, const MultiFocusEvents& events, int& reached) {
  auto stopped = [&](int slice, bool aborted) {
    if (events.stopped) events.stopped(slice, aborted);
  };
  CFocusStacker stacker;
  std::unique_ptr<CPlanarImage> first = job.fieldCount > 0 && job.field ? job.field(0) : nullptr;
  const int step = job.stepDisplacement.load();
  // The stacker needs sides of at least 2 * (step + 64 / 2 + 32): 168 pixels for a step of 20.
  if (!first || !stacker.Init(*first, step, step, 4, 64, 32)) {
    stopped(0, false);
    return;
  }
  first.reset();
  const int count = job.fieldCount;
  for (int i = 1; i < count; ++i) {
    // Set before the field is fetched, so an exception is reported against the slice being worked
    // on.
    reached = i;
    std::unique_ptr<CPlanarImage> slice = job.field(i);
    int dx = 0, dy = 0, ms = 0;
    if (!slice || !stacker.AddSlice(*slice, 0, 0, &dx, &dy, &ms)) {
      stopped(i, false);
      return;
    }
    job.lastDx = dx;
    job.lastDy = dy;
    job.lastMs = ms;
    // Built before the lock is taken, so a reader never waits for the collapse.
    std::unique_ptr<CPlanarImage> composite = stacker.Result();
    {
      std::lock_guard<std::mutex> lock(job.resultLock);
      job.result = std::move(composite);
      job.resultSlice = i;
    }
    if (events.progress) events.progress(i, count);
    // Checked after publishing, so an aborted run's result includes slice i.
    if (job.abort.load()) {
      stopped(i, true);
      return;
    }
  }
  if (events.done) events.done();
}

}  // namespace

void RunMultiFocus(MultiFocusJob& job, const MultiFocusEvents& events) {
  int reached = 0;
  try {
    Run(job, events, reached);
  } catch (const std::exception&) {
    // Out of memory: the composite so far stays.
    if (events.stopped) events.stopped(reached, false);
  }
}

bool TakeMultiFocusResult(MultiFocusJob& job, CPlanarImage& target) {
  std::lock_guard<std::mutex> lock(job.resultLock);
  const CPlanarImage* r = job.result.get();
  if (!r || r->GetWidth() != target.GetWidth() || r->GetHeight() != target.GetHeight() ||
      r->GetChannels() != target.GetChannels() || !target.GetData()) {
    return false;
  }
  std::memcpy(target.GetData(), r->GetData(), r->GetPlaneSize() * static_cast<std::size_t>(r->GetChannels()));
  return true;
}

}  // namespace kp
