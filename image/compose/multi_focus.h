#pragma once
// A multi-focus run over the Field Group on a worker thread: the job shared
// by the dialog (user-interface thread) and the worker, and the worker's
// procedure.
//
// Threads: the dialog writes stepDisplacement before the start and abort at
// any time; the worker writes lastDx, lastDy, lastMs before each progress
// event and publishes the composite after each slice under resultLock. The
// view takes the composite with TakeResult on its own thread, so it never sees
// a half-written frame. The events are called on the worker thread and must
// return before the worker goes on (the dialog turns them into sent
// messages).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "image/planar_image.h"

namespace kp {

struct MultiFocusJob {
  // Largest shift searched per slice, each way (0: no registration).
  std::atomic<int> stepDisplacement{0};
  std::atomic<int> lastDx{0};
  std::atomic<int> lastDy{0};
  std::atomic<int> lastMs{0};
  // Set by the user-interface thread; read by the worker after each slice.
  std::atomic<bool> abort{false};

  // The fields to compose: their number and a new copy of field i. Called
  // only on the worker thread while the run's modal dialog keeps the group
  // unchanged.
  int fieldCount = 0;
  std::function<std::unique_ptr<CPlanarImage>(int)> field;

  // The latest composite and the slice it includes (-1: none yet).
  std::mutex resultLock;
  std::unique_ptr<CPlanarImage> result;  // guarded by resultLock
  int resultSlice = -1;                  // guarded by resultLock
};

struct MultiFocusEvents {
  std::function<void(int slice, int count)> progress;  // slice i (1..N-1) merged
  std::function<void()> done;
  std::function<void(int slice, bool aborted)> stopped;  // aborted false: invalid input
};

// The worker's procedure: field 0 initialises a stacker (steps = the job's
// step displacement, depth 4, window 64, margin 32); every further field is
// registered and merged, the composite published and progress reported;
// the abort flag is checked after each slice.
void RunMultiFocus(MultiFocusJob& job, const MultiFocusEvents& events);

// Copies the colour planes of the latest composite into target under the
// job's lock: true when there was one of target's format.
bool TakeMultiFocusResult(MultiFocusJob& job, CPlanarImage& target);

}  // namespace kp
