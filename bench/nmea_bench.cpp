// Decoding the captures' GP sentences, beside the least work, and the line
// assembler per byte. Instruction counts come from nmea_callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/capture_sentences.h"
#include "nmea/fix_state.h"

namespace {

std::filesystem::path dir = VANDREL_BENCH_CAPTURES_DIR;

void decode(benchmark::State& state) {
    std::vector<SentenceBuffer> sentences = bench::gp_sentences(dir);
    std::size_t i = 0;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(nmea_decode(sentences[i]));
        benchmark::ClobberMemory();
        if (++i == sentences.size()) {
            i = 0;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["sentences"] = static_cast<double>(sentences.size());
}
BENCHMARK(decode);

void least_work(benchmark::State& state) {
    std::vector<SentenceBuffer> sentences = bench::gp_sentences(dir);
    std::size_t i = 0;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(bench::least_work(sentences[i]));
        benchmark::ClobberMemory();
        if (++i == sentences.size()) {
            i = 0;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(least_work);

void assembler_per_byte(benchmark::State& state) {
    const std::string bytes = bench::capture_bytes(dir);
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores)
        for (char c : bytes) {
            rx_accept_byte(static_cast<std::uint8_t>(c));
            if (line_ready.load(std::memory_order_relaxed) != 0) {
                line_ready.store(0, std::memory_order_relaxed);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(assembler_per_byte);

} // namespace

int main(int argc, char** argv) {
    dir = bench::captures_dir(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
