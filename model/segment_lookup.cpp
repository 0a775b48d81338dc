// Segment lookup by (tag, position) and the angle helpers.
#include "model/segment_lookup.hpp"

#include <cmath>

#include "shared/fmt.hpp"
#include "shared/records.hpp"
#include "shared/runtime.hpp"

int TAGSEG(int ITAG, int IPOS) {
  if (IPOS <= 0) {
    WRITE(REPORT, FMT("(4X,91HCHECK DATA, PARAMETER SPECIFYING SEGMENT POSITION IN A GROUP OF EQUAL TAGS MUST NOT BE ZERO)"));
    stop_run(STATUS_FAILED);
  }
  if (ITAG == 0) {
    // Absolute numbering: the callers index per-segment arrays with the
    // result, so a number past the last segment never leaves here.
    if (IPOS > STRCNT.NSEG) {
      WRITE(REPORT, FMT("(/,/,/,10X,'SEGMENT NUMBER',I6,' EXCEEDS THE NUMBER OF SEGMENTS',I6)"),
            IPOS, STRCNT.NSEG);
      stop_run(STATUS_FAILED);
    }
    return IPOS;
  }
  int count = 0;
  for (int i = 1; i <= STRCNT.NSEG; ++i) {
    if (SEGGEO.ITAG(i) == ITAG && ++count == IPOS) return i;
  }
  WRITE(REPORT, FMT("(/,/,/,10X,26HNO SEGMENT HAS AN ITAG OF ,I5)"), ITAG);
  stop_run(STATUS_FAILED);
}

// Angle of the point (XVAL, YVAL) from the +x axis in radians, in (-pi, pi];
// 0 at the origin where atan2 has no defined value.
double SATAN2(double YVAL, double XVAL) {
  if (YVAL == 0.0 && XVAL == 0.0) return 0.0;
  return std::atan2(YVAL, XVAL);
}

// Phase of a complex number in degrees, 0 for (0, 0).
double ZPHASE(cplx ZVAL) { return SATAN2(ZVAL.imag(), ZVAL.real()) * 57.29577951; }
