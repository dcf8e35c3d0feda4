#!/bin/sh
# CopyInsteadOfLink.sh FROM LINK-COMMAND...: the link launcher of a program
# taken from another build (suite_take_unsanitized_programs in
# SuiteHelpers.cmake): copies FROM to the output the link command names.
set -eu
from=$1
shift
out=""
while [ $# -gt 0 ]; do
  if [ "$1" = "-o" ] && [ $# -gt 1 ]; then out=$2; fi
  shift
done
if [ -z "$out" ]; then
  echo "CopyInsteadOfLink.sh: the link command names no output (-o)" >&2
  exit 1
fi
cp -f "$from" "$out.copying"
mv -f "$out.copying" "$out"
