#!/usr/bin/env bash
# A stand-in for the program, for the tests of the fuzzer's verdicts: it
# answers the two prompts and misbehaves as FAKE_MODE says.
#   ok          a clean report, status 0
#   hang        never ends
#   error-exit0 an error message in a report of status 0
#   nan-plot    NaN in the plot file, status 0
#   xfsz        sends itself SIGXFSZ (ends it unless the signal is ignored)
#   silent      status 1 with nothing on standard error
#   memory      the same, but only when an address-space limit is set
read -r deck
read -r report
echo " A REPORT" > "$report"
case "${FAKE_MODE:-ok}" in
  hang) while :; do sleep 1; done ;;
  error-exit0) echo " ERROR - SOMETHING WENT WRONG" >> "$report" ;;
  nan-plot) echo " 1. NaN 2." > PLTDAT.KAV ;;
  xfsz) kill -XFSZ $$ ;;
  silent) exit 1 ;;
  memory) [ "$(ulimit -v)" != unlimited ] && exit 1 ;;
esac
exit 0
