#pragma once
// Sends a company turn's lines to the log of the turn in progress; lines written while no turn
// runs go nowhere.
#include "servicehost/IRegistroTurno.h"
#include "servicehost/RegistroServicio.h"

namespace servicehost {

class RegistroTurno : public IRegistroTurno {
public:
    void Traza(const QString& texto) override { if (destino_) destino_->LogTraza(texto); }
    void Informacion(const QString& texto) override { if (destino_) destino_->LogInformacion(texto); }
    void Advertencia(const QString& texto) override { if (destino_) destino_->LogAdvertencia(texto); }
    void Error(const QString& texto) override { if (destino_) destino_->LogError(texto); }

    // Points the lines at `destino` for as long as it lives.
    class Durante {
    public:
        Durante(RegistroTurno& registro, RegistroServicio& destino) : registro_(registro) { registro_.destino_ = &destino; }
        ~Durante() { registro_.destino_ = nullptr; }
        Durante(const Durante&) = delete;
        Durante& operator=(const Durante&) = delete;

    private:
        RegistroTurno& registro_;
    };

private:
    RegistroServicio* destino_ = nullptr;
};

} // namespace servicehost
