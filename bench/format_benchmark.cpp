// Block formatting alone, in image bytes per second: the tool's inner loop
// without the disk, for the list form and the string form. The block's
// bytes are patternless, as a compiled program's mostly are: a string form
// block of them is mostly escapes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "emitter/SourceEmitter.h"
#include "emitter/StringForm.h"

namespace {

pelkaforge::Block SampleBlock() {
  pelkaforge::Block block{};
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  return block;
}

void BM_FormatBlock(benchmark::State& state) {
  const pelkaforge::Block block = SampleBlock();
  std::array<char, pelkaforge::BlockTextCapacity> text;
  std::int32_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pelkaforge::FormatBlock(index++, block, text));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * pelkaforge::BlockSize);
}
BENCHMARK(BM_FormatBlock);

void BM_FormatStringBlock(benchmark::State& state) {
  const pelkaforge::Block block = SampleBlock();
  std::array<char, pelkaforge::StringBlockTextCapacity> text;
  std::int32_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pelkaforge::FormatStringBlock(index++, block, text));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * pelkaforge::BlockSize);
}
BENCHMARK(BM_FormatStringBlock);

}  // namespace

BENCHMARK_MAIN();
