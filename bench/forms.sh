#!/usr/bin/env bash
# Times compiling pelkaforge-image's three forms of one random image, -O2
# -c, as whole processes: wall time (bash's EPOCHREALTIME around the run)
# and the peak resident memory of the compiler and its children
# (/usr/bin/time %M). One compile at a time: a 16 MiB list form takes GBs.
# Each string and asm compile is paired with a list compile by the same
# compiler in the same repetition; ratios are medians of the pairs' ratios
# (below 1, the form is faster), times medians, memory the largest peak.
# Then the conversions themselves, the step writing each form of the image
# against it writing the list form (bench/time_runs).
#
#   bench/forms.sh                       64K 1M 16M, gcc clang
#                                        arm-none-eabi-gcc clang-19
#   RUNS=5 FAST_RUNS=21 SIZES="1M" CCS="gcc clang" bench/forms.sh
#
# Columns, per image size and compiler (seconds, MiB):
#   list_s string_s asm_s   medians of each form's compile
#   str/list asm/list       the paired ratios
#   list_MiB str_MiB asm_MiB  largest peaks
#   embed_s str/embed       clang-19 alone: C23 #embed of the image, and
#                           the string form's time over #embed's, paired
#   ld_s asm/ld             `ld -r -b binary` of the padded image (the
#                           compiler's own binutils), the floor for placing
#                           a file in an object, FAST_RUNS pairs with asm
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
fast_runs=${FAST_RUNS:-11}
sizes=${SIZES:-"64K 1M 16M"}
ccs=${CCS:-"gcc clang arm-none-eabi-gcc clang-19"}
dir=${BENCH_DIR:-/dev/shm/pelkaforge-forms-bench}
build=$PWD/build/bench
step=$build/pelkaforge-image
for tool in /usr/bin/time numfmt bc $ccs; do
  command -v "$tool" >/dev/null ||
    { echo "bench/forms.sh needs $tool" >&2; exit 1; }
done
cmake --workflow --preset bench >/dev/null

rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# run NAME COMMAND...: appends "seconds KiB" to NAME.times
run() {
  local name=$1 start end
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o memory.txt "$@" >/dev/null 2>error.txt ||
    { echo "failed: $*" >&2; cat error.txt >&2; exit 1; }
  end=$EPOCHREALTIME
  echo "$(bc -l <<<"$end - $start") $(tail -1 memory.txt)" >>"$name.times"
}
median() {
  sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
# ratio A B: the median of A's times over B's, run by run
ratio() {
  paste -d' ' <(cut -d' ' -f1 "$1.times") <(cut -d' ' -f1 "$2.times") |
    awk '{printf "%.6f\n", $1 / $2}' | median
}
seconds() { cut -d' ' -f1 "$1.times" | median | awk '{printf "%.3f", $1}'; }
peak() { cut -d' ' -f2 "$1.times" | sort -n | tail -1 | awk '{printf "%.0f", $1 / 1024}'; }

echo "# $(date -u +%F), $(nproc) cores, load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); RUNS=$runs FAST_RUNS=$fast_runs"
printf '%-6s %-18s %8s %8s %8s %8s %8s %8s %8s %8s %8s %9s %8s %7s\n' image \
  compiler list_s string_s asm_s str/list asm/list list_MiB str_MiB \
  asm_MiB embed_s str/embed ld_s asm/ld
for size in $sizes; do
  bytes=$(numfmt --from=iec "$size")
  # Whole blocks: the image is its own padded image, which #embed and ld read.
  ((bytes % 512 == 0)) || { echo "$size is not whole 512-byte blocks" >&2; exit 1; }
  head -c "$bytes" /dev/urandom >image.bin
  printf 'typedef unsigned char tUBYTE;\n' >Datatype.h
  for form in list string asm; do
    "$step" --form $form --name radio_image --header radio_image.h \
      image.bin $form.c 2>/dev/null
  done
  { echo '#include "radio_image.h"'
    echo "const tUBYTE radio_image[$bytes] = {"
    echo '#embed "image.bin"'
    echo '};'
    sed -n '/_blocks =/,$p' list.c; } >embed.c
  for cc in $ccs; do
    rm -f ./*.times
    flags=() ld=ld
    if [[ $cc == arm-none-eabi-* ]]; then
      flags=(-mcpu=cortex-m4 -mthumb) ld=arm-none-eabi-ld
    fi
    for ((r = 0; r < runs; ++r)); do
      for form in list string asm; do
        run $form "$cc" "${flags[@]}" -O2 -c $form.c -o $form.o
      done
      if [[ $cc == clang-19 ]]; then
        run embed "$cc" -std=c23 -O2 -c embed.c -o embed.o
        run string_by_embed "$cc" -O2 -c string.c -o string.o
      fi
    done
    for ((r = 0; r < fast_runs; ++r)); do
      run asm_by_ld "$cc" "${flags[@]}" -O2 -c asm.c -o asm.o
      run ld "$ld" -r -b binary -o ld.o image.bin
    done
    embed_s="" by_embed=""
    if [[ $cc == clang-19 ]]; then
      embed_s=$(seconds embed)
      by_embed=$(printf %.3f "$(ratio string_by_embed embed)")
    fi
    printf '%-6s %-18s %8s %8s %8s %8.3f %8.3f %8s %8s %8s %8s %9s %8s %7.2f\n' \
      "$size" "$cc" "$(seconds list)" "$(seconds string)" "$(seconds asm)" \
      "$(ratio string list)" "$(ratio asm list)" "$(peak list)" \
      "$(peak string)" "$(peak asm)" "$embed_s" "$by_embed" "$(seconds ld)" \
      "$(ratio asm_by_ld ld)"
  done
done

echo
echo "# the conversions, each form's time over the list form's (bench/time_runs)"
printf '%-6s %5s %10s %10s %10s\n' image runs list_s str/list asm/list
for size in $sizes; do
  head -c "$(numfmt --from=iec "$size")" /dev/urandom >image.bin
  n=$((fast_runs * 10))
  convert=("$step" --name radio_image --header radio_image.h image.bin)
  string=$("$build/bench/time_runs" $n /dev/null "${convert[@]}" --form string \
    string.c -- /dev/null "${convert[@]}" list.c 2>/dev/null)
  asm=$("$build/bench/time_runs" $n /dev/null "${convert[@]}" --form asm \
    asm.c -- /dev/null "${convert[@]}" list.c 2>/dev/null)
  printf '%-6s %5d %10s %10s %10s\n' "$size" $n "$(cut -d' ' -f2 <<<"$string")" \
    "$(cut -d' ' -f3 <<<"$string")" "$(cut -d' ' -f3 <<<"$asm")"
done
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
