/*
 * Checks the timing of a periodic runner with real sleeps and clocks, then the arithmetic that
 * spaces out retries after failed turns. The timing tests start a lambda with inicia, let the test
 * thread sleep, and read what was recorded after detiene. The limits leave a few milliseconds of
 * slack, so a loaded machine matters here.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "servicehost/ConexionEmpresa.h"
#include "servicehost/Planificador.h"

using namespace servicehost;
using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Planificador, SlowCyclesNeverOverlapAndTheNextStartsRightAfter)
{
    std::mutex m;
    std::vector<std::pair<steady_clock::time_point, steady_clock::time_point>> ciclos;
    std::atomic<int> dentro{0}, solapes{0};
    Planificador p;
    const auto inicio = steady_clock::now();
    // With 200 ms intervals and 300 ms cycles, starts fall near 200, 500, 800 and 1100 ms, so at
    // least three cycles are complete when detiene returns.
    p.inicia(200ms, [&] {
        if (++dentro > 1) ++solapes;
        const auto a = steady_clock::now();
        std::this_thread::sleep_for(300ms);
        --dentro;
        std::lock_guard l(m);
        ciclos.emplace_back(a, steady_clock::now());
    });
    std::this_thread::sleep_for(1200ms);
    p.detiene();
    EXPECT_EQ(solapes, 0);
    ASSERT_GE(ciclos.size(), 3u);
    EXPECT_GE(ciclos[0].first - inicio, 195ms);
    for (std::size_t i = 1; i < ciclos.size(); ++i) {
        EXPECT_GE(ciclos[i].first, ciclos[i - 1].second);
        // Right after, not a whole interval after the end.
        EXPECT_LT(ciclos[i].first - ciclos[i - 1].second, 150ms) << "ciclo " << i;
    }
}

TEST(Planificador, StopLetsTheCycleInProgressFinishAndStartsNoOther)
{
    std::atomic<int> empezados{0}, terminados{0};
    Planificador p;
    p.inicia(20ms, [&] {
        ++empezados;
        std::this_thread::sleep_for(200ms);
        ++terminados;
    });
    while (empezados == 0) std::this_thread::sleep_for(5ms);
    // detiene must wait for the running cycle: the lambda uses locals of this test by reference.
    p.detiene();
    EXPECT_EQ(terminados.load(), empezados.load());
    const int tras = empezados;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(empezados.load(), tras);
    EXPECT_FALSE(p.activo());
}

TEST(Planificador, FastCyclesKeepTheirInterval)
{
    std::vector<steady_clock::time_point> inicios;
    Planificador p;
    // The vector has no lock; it is read only after detiene. In 330 ms about six starts fit.
    p.inicia(50ms, [&] { inicios.push_back(steady_clock::now()); });
    std::this_thread::sleep_for(330ms);
    p.detiene();
    ASSERT_GE(inicios.size(), 3u);
    ASSERT_LE(inicios.size(), 7u);
    for (std::size_t i = 1; i < inicios.size(); ++i)
        EXPECT_GE(inicios[i] - inicios[i - 1], 45ms);
}

TEST(ConexionEmpresa, TurnsSkippedDoubleAfterEachFailureUpToTheLimit)
{
    // Four failures give 2*2*2 - 1 = 7 skipped turns; five would give 15, cut to 10. Forty checks
    // that the doubling does not overflow, and a limit of 0 skips none.
    const struct { int fallos, maximo, aplazados; } casos[] = {
        {0, 10, 0}, {1, 10, 0}, {2, 10, 1}, {3, 10, 3}, {4, 10, 7}, {5, 10, 10}, {40, 10, 10}, {4, 0, 0}, {3, 2, 2},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TurnosAplazados(c.fallos, c.maximo), c.aplazados) << c.fallos << " fallos, máximo " << c.maximo;
}
