#!/usr/bin/env bash
# The compiled solver must contain no fused multiply-add instruction: a
# fused a*b+c rounds once where the separate multiply and add round twice,
# and the kernels dispatched per instruction set (and everything else) must
# give the same bits on every processor.  Usage: $0 OBJDUMP LIBRARY
set -euo pipefail
objdump=$1
lib=$2
code=$("$objdump" -d --no-show-raw-insn "$lib")
found=$(grep -Ei '\bv?f(n)?m(add|sub|addsub|subadd)[0-9]*[ps][sd]\b' <<<"$code" || true)
if [ -n "$found" ]; then
  echo "fused multiply-add instructions in $lib:"
  echo "$found" | head -20
  exit 1
fi
# The dispatched kernels must be there to be checked.
grep -q zmm <<<"$code" || { echo "no AVX-512 code in $lib"; exit 1; }
echo "no fused multiply-add in $lib"
