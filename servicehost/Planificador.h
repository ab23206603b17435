#pragma once
// The cycle timer of a service: a thread of its own that runs the cycle every interval. The
// next cycle is due one interval after the start of the previous one, or at once when that
// cycle took longer; cycles never overlap. detiene() lets the cycle in progress finish and
// starts no other.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace servicehost {

class Planificador {
public:
    Planificador() = default;
    ~Planificador();
    Planificador(const Planificador&) = delete;
    Planificador& operator=(const Planificador&) = delete;

    // The first cycle comes one interval after the start, or at once when `inmediato`.
    void inicia(std::chrono::milliseconds intervalo, std::function<void()> ciclo, bool inmediato = false);
    // Waits for the cycle in progress; no cycle starts afterwards. Safe to call twice.
    void detiene();
    bool activo() const;

private:
    void bucle();

    std::chrono::milliseconds intervalo_{0};
    bool inmediato_ = false;
    std::function<void()> ciclo_;
    mutable std::mutex mutex_;
    std::condition_variable aviso_;
    bool parar_ = false;
    std::thread hilo_;
};

} // namespace servicehost
