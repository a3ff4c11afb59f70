#!/usr/bin/env bash
# Paired runs (bench/time_runs: interleaved, medians) of pelkaforge-image
# reading one random image at 0x08000000 from each file that places it by
# address, against reading it from Intel HEX, in a tmpfs folder:
#   titxt  TI-TXT as TI's tools write it: 16 bytes a line, a blank after
#          each, CR LF;
#   uf2    UF2 as the Pico SDK and MakeCode write it: 256-byte payloads, a
#          family ID;
# each against the Intel HEX file objcopy writes of the same image (16
# bytes a record, CR LF). The ratio is the first's time over the HEX
# run's (below 1, the first is faster); hex_s is the HEX run's median, and
# the peaks are each run's resident memory in KiB.
#
#   bench/formats.sh
#   RUNS=21 SIZES="64K 16M" BENCH_DIR=/dev/shm/x bench/formats.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
small_runs=${SMALL_RUNS:-201} # below 1 MiB, where a run takes milliseconds
sizes=${SIZES:-"64K 16M"}
dir=${BENCH_DIR:-/dev/shm/pelkaforge-formats-bench}
build=$PWD/build/bench
cmake --workflow --preset bench >/dev/null

rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
step=$build/pelkaforge-image
named=(--name image --header image.h)

printf '%6s %5s  %-6s %10s %10s %6s %9s %9s\n' image runs format first_s hex_s ratio peak_KiB hex_KiB
for size in $sizes; do
  bytes=$(numfmt --from=iec "$size")
  n=$runs
  ((bytes >= 1 << 20)) || n=$small_runs
  head -c "$bytes" /dev/urandom >image.bin
  objcopy -I binary -O ihex --change-addresses 0x08000000 image.bin image.hex \
    2>/dev/null
  python3 - <<'PYTHON'
import struct
image = open("image.bin", "rb").read()
with open("image.txt", "w", newline="\r\n") as text:
    text.write("@08000000\n")
    for at in range(0, len(image), 16):
        text.write(image[at:at + 16].hex(" ").upper() + " \n")
    text.write("q\n")
with open("image.uf2", "wb") as uf2:
    count = (len(image) + 255) // 256
    for number in range(count):
        payload = image[number * 256:number * 256 + 256]
        uf2.write(struct.pack("<8I", 0x0A324655, 0x9E5D5157, 0x2000,
                              0x08000000 + number * 256, len(payload), number,
                              count, 0xE48BFF59)
                  + payload.ljust(476, b"\0") + struct.pack("<I", 0x0AB16F30))
PYTHON
  for format in titxt uf2; do
    read -r a b ratio kib_a kib_b <<<"$("$build/bench/time_runs" "$n" \
      /dev/null "$step" "${named[@]}" "image.${format/titxt/txt}" out.c -- \
      /dev/null "$step" "${named[@]}" image.hex out.c)"
    printf '%6s %5d  %-6s %10.6f %10.6f %6.2f %9d %9d\n' "$size" "$n" "$format" \
      "$a" "$b" "$ratio" "$kib_a" "$kib_b"
  done
  rm -f image.* out.c
done
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); $(uptime)"
