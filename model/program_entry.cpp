// Entry point of one build.  The build's MAXMAT is its only difference from
// the other builds.
#include "model/run_deck.hpp"
#include "shared/dims.hpp"
#include "shared/runtime.hpp"
#include "shared/signals.hpp"

int main() {
  install_signal_handlers();
  // Memory, a thread or another resource that cannot be had ends the run
  // with a message and status 1, never in terminate.
  try {
    init_build(KAV2D_MAXMAT);
    RUNDECK();
  } catch (...) {
    stop_on_exhaustion(std::current_exception());
  }
  return 0;
}
