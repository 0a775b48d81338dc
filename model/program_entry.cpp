// Entry point of one build.  The build's MAXMAT is its only difference from
// the other builds.
#include "model/run_deck.hpp"
#include "shared/dims.hpp"
#include "shared/signals.hpp"

int main() {
  install_signal_handlers();
  init_build(KAV2D_MAXMAT);
  RUNDECK();
  return 0;
}
