#!/bin/bash
# NM PROGRAM: the program holds no hook of the tests (a function named "..._for_tests"): the tests
# reach its insides through their own link instead (tests/host/render_seams.h).
nm=$1 program=$2
symbols=$("$nm" -C "$program") || exit 1
grep -q "velmo_render::run_render" <<<"$symbols" || { echo "no symbols read from $program"; exit 1; }
if grep -i "for_tests" <<<"$symbols"; then
  echo "$program holds the hooks of the tests above"
  exit 1
fi
exit 0
