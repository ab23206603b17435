/*
 * Runs a callback on its own thread: inicia() stores the settings and launches the loop, which
 * sleeps on a condition variable until the next due time or a stop, and detiene() raises the flag,
 * wakes the sleeper and joins.
 */
#include "servicehost/Planificador.h"

namespace servicehost {

Planificador::~Planificador()
{
    detiene();
}

void Planificador::inicia(std::chrono::milliseconds intervalo, std::function<void()> ciclo, bool inmediato)
{
    detiene();
    {
        std::lock_guard l(mutex_);
        parar_ = false;
    }
    // Set without the lock because the previous thread is joined and the new one has not started.
    intervalo_ = intervalo;
    inmediato_ = inmediato;
    ciclo_ = std::move(ciclo);
    hilo_ = std::thread([this] { bucle(); });
}

void Planificador::detiene()
{
    {
        std::lock_guard l(mutex_);
        parar_ = true;
    }
    aviso_.notify_all();
    if (hilo_.joinable())
        hilo_.join();
}

bool Planificador::activo() const
{
    std::lock_guard l(mutex_);
    return hilo_.joinable() && !parar_;
}

void Planificador::bucle()
{
    using reloj = std::chrono::steady_clock;
    auto siguiente = inmediato_ ? reloj::now() : reloj::now() + intervalo_;
    for (;;) {
        {
            std::unique_lock l(mutex_);
            if (aviso_.wait_until(l, siguiente, [this] { return parar_; }))
                return;
        }
        // Taken before the cycle runs: with a 60 s interval, a 20 s cycle leaves a 40 s wait and a
        // 90 s cycle none.
        const auto inicio = reloj::now();
        ciclo_();
        siguiente = inicio + intervalo_;
    }
}

} // namespace servicehost
