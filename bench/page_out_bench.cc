// The console's own cost of showing message lines: PageOut with paging off, through the
// screen writer into video memory, with no display attached. The cost per line should not
// grow with the number of lines already shown.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "console/pager.h"
#include "console/screen_writer.h"
#include "engine/run_settings.h"
#include "pc/display_device.h"
#include "pc/video.h"

namespace larkspur {
namespace {

void ShowLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  UseDisplay(nullptr);
  for (auto _ : state) {
    runSettings = RunSettings{};
    videoState = VideoState{};
    BiosCursorWord() = 0;
    for (int line = 0; line < lines; ++line) {
      std::snprintf(runSettings.MessageBuffer, sizeof runSettings.MessageBuffer,
                    "   [ BCDRS ]  CN=Trustee%d.OU=Sales.O=Acme\n", line);
      PageOut(runSettings.MessageBuffer, 11, runSettings.lineCount, runSettings.pagingOn,
              runSettings.debug);
    }
    benchmark::DoNotOptimize(ScreenMemory().bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ShowLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkspur

BENCHMARK_MAIN();
