// The point loops of the results (near-field grids, pattern directions)
// walk their grid one point at a time and work it in batches of bounded
// size: a batch is filled in grid order, computed on the threads and its
// records written in order before the next one is filled, so that memory
// does not grow with the number of points and the report grows as the run
// goes.
#pragma once
#include <cstddef>
#include <vector>

// One loop of a grid: `count` values, the first `first`, each next one the
// previous one plus `step` (the sum formed as the serial loop forms it).
// The counter is 64 bits wide, so that a count of the largest integer ends.
struct GridAxis {
  long long count = 0;
  double first = 0, step = 0;
  long long index = 0;  // 1 .. count: the value's place; 0 before the first
  double value = 0;
  GridAxis(long long n, double first_value, double step_value)
      : count(n), first(first_value), step(step_value) {
    restart();
  }
  void restart() {
    index = 0;
    value = first - step;
  }
  // Move to the next value; false (and nothing changed) after the last.
  bool advance() {
    if (index >= count) return false;
    ++index;
    value += step;
    return true;
  }
  bool at_last() const { return index >= count; }
};

// Points per batch: enough to keep every thread busy, few enough that the
// batch's inputs, results and held records stay small (a few MiB).
constexpr std::size_t POINT_BATCH = 4096;

// Fill batches of up to POINT_BATCH items from walk.next(item) (false at
// the end of the walk) and hand each to work(batch), in order.
template <class Item, class Walk, class Work>
void for_each_batch(Walk& walk, Work&& work) {
  std::vector<Item> batch;
  batch.reserve(POINT_BATCH);
  for (bool more = true; more;) {
    batch.clear();
    Item item;
    while (batch.size() < POINT_BATCH && (more = walk.next(item))) batch.push_back(item);
    if (!batch.empty()) work(batch);
  }
}
