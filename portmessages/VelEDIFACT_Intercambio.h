#pragma once
// One EDIFACT interchange (UNB .. UNZ) and the base of the messages it carries.
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class TEDIFACT_Mensaje {
public:
    TEDIFACT_Mensaje() = default;
    virtual ~TEDIFACT_Mensaje();

    QString NumeroControl; // message reference of UNH / UNT
    QString Tipo;          // message type, e.g. "IFCSUM"
    QString Version;
    QString Publicacion;   // release
    QString Agencia;       // controlling agency

protected:
    // Copies only through a concrete message type, never sliced through the base.
    TEDIFACT_Mensaje(const TEDIFACT_Mensaje&) = default;
    TEDIFACT_Mensaje& operator=(const TEDIFACT_Mensaje&) = default;
};

class TEDIFACT_Intercambio {
public:
    TEDIFACT_Intercambio() = default;
    TEDIFACT_Intercambio(TEDIFACT_Intercambio&&) noexcept = default;
    TEDIFACT_Intercambio& operator=(TEDIFACT_Intercambio&&) noexcept = default;
    TEDIFACT_Intercambio(const TEDIFACT_Intercambio&) = delete;
    TEDIFACT_Intercambio& operator=(const TEDIFACT_Intercambio&) = delete;
    ~TEDIFACT_Intercambio();

    // Takes ownership and returns the message for filling in.
    template <class M>
    M& Anade(std::unique_ptr<M> mensaje)
    {
        M& ref = *mensaje;
        Mensajes.push_back(std::move(mensaje));
        return ref;
    }
    template <class M>
    M& Anade() { return Anade(std::make_unique<M>()); }

    QString Procedencia; // sender identification
    QString Destino;     // recipient identification
    QDateTime FechaHora; // date and time of preparation
    QString ICR;         // interchange control reference
    std::vector<std::unique_ptr<TEDIFACT_Mensaje>> Mensajes; // owned, in order
};
