#!/usr/bin/env bash
# Compiles the Windows backend of the platform layer, and every interface
# header on its own, with the MinGW-w64 cross compiler, so that the half of
# the layer this machine cannot run at least compiles. Exit 77 = skipped.
set -uo pipefail

source_dir=${1:?usage: check_windows_platform.sh SOURCE_DIR}
compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
if ! command -v "$compiler" >/dev/null; then
  echo "skipped: $compiler is not installed (scripts/install-deps installs it)"
  exit 77
fi

flags=(-std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror
       -I "$source_dir" -fsyntax-only)
failed=0
cd "$source_dir" || exit 1
for file in platform/*.h platform/*.cpp platform/windows/*.h platform/windows/*.cpp; do
  [[ -e $file ]] || continue
  if [[ $file == *.h ]]; then
    # A header must compile on its own, included first.
    printf '#include "%s"\n' "$file" | "$compiler" "${flags[@]}" -x c++ -
  else
    "$compiler" "${flags[@]}" "$file"
  fi
  if (($? != 0)); then
    echo "FAILED: $file"
    failed=1
  fi
done
exit $failed
